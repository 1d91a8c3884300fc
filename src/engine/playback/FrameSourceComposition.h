#pragma once
// A compositing source bound to one composition: its slides play through the slide queue, each of
// its overlay layers through a layer source of its own, and the source follows the composition's
// slide and overlay lists. Main thread only.

#include "engine/playback/FrameSourceCompositing.h"

namespace tandrel {

class Composition;

class FrameSourceComposition : public FrameSourceCompositing {
public:
    // On `start` when the composition lists it, else on its first slide.
    static std::shared_ptr<FrameSourceComposition> make(std::shared_ptr<Composition> composition,
                                                        const CanvasInfo& canvasInfo,
                                                        const std::shared_ptr<Slide>& start = nullptr);

    const std::shared_ptr<Composition>& composition() const { return composition_; }
    // A slide of another composition is refused (logged) and taken as a request without a slide.
    void goToSlide(const std::shared_ptr<Slide>& slide, std::optional<double> time);
    // Keeps the sources of the overlay layers that remain and makes new ones for new layers.
    void updateOverlays();
    void updateSlides();

protected:
    FrameSourceComposition(std::shared_ptr<Composition> composition, const std::shared_ptr<Slide>& start);
    void start(const CanvasInfo& canvasInfo);

private:
    std::shared_ptr<Composition> composition_;
    ScopedObserver slideListObserver_;
    ScopedObserver layerListObserver_;
};

} // namespace tandrel

#pragma once
// Plays the slides of a composition one after another on one canvas: a layer source whose layer is
// always the base layer the current slide shows on the canvas's player. Moving to another slide
// replaces that layer, and the layer source's rules rebuild or keep the base. A slide whose media
// ends with "go to the next slide" hands over to the slide after it. Main thread only.

#include "engine/playback/FrameSourceLayer.h"

#include <string_view>
#include <vector>

namespace tandrel {

class Slide;

class FrameSourceSlideQueue : public FrameSourceLayer {
public:
    // Posted with the queue as object whenever the current slide changes.
    static constexpr std::string_view currentSlideDidChangeNotification = "currentSlideDidChange";

    using Slides = std::vector<std::shared_ptr<Slide>>;

    // The first slide becomes current.
    static std::shared_ptr<FrameSourceSlideQueue> make(Slides slides, const CanvasInfo& canvasInfo);

    const Slides& slides() const { return slides_; }
    // The current slide stays when the new list holds it; otherwise the first one becomes current.
    void setSlides(Slides slides);
    const std::shared_ptr<Slide>& slide() const { return slide_; }
    // The slide after `slide` in the list; none for the last one (the list does not wrap).
    std::shared_ptr<Slide> slideAfter(const std::shared_ptr<Slide>& slide) const;
    // Enters `slide` (where its base stands) and seeks to `time` when one is given; the current
    // slide with a time seeks within it. A slide that is not listed only fills an empty position
    // with the first slide.
    void goToSlide(const std::shared_ptr<Slide>& slide, std::optional<double> time);

    // Follows the canvas's player to the base layer it shows.
    void setCanvasInfo(const CanvasInfo& info) override;

protected:
    FrameSourceSlideQueue(Slides slides, std::shared_ptr<Layer> layer);
    // The layer the first slide shows on the canvas's player.
    static std::shared_ptr<Layer> firstBaseLayer(const Slides& slides, const CanvasInfo& canvasInfo);
    // Finishes the making: the base, the canvas and the first slide.
    void setUp(const CanvasInfo& canvasInfo);
    void setSlide(std::shared_ptr<Slide> slide);
    void itemDidReachEnd() override;
    // The layer becomes the one the current slide shows on the canvas's player.
    void updateLayer();

private:
    bool lists(const std::shared_ptr<Slide>& slide) const;

    Slides slides_;
    std::shared_ptr<Slide> slide_;
    ScopedObserver slideObserver_;
};

} // namespace tandrel

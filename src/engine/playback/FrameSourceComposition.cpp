/*
 * Plays a composition. A slide queue built from its slides, starting at a given slide, sits at the
 * bottom, with one overlay source per overlay layer above it. Both are kept in step with the
 * composition's slide and layer lists through notifications.
 */
#include "engine/playback/FrameSourceComposition.h"

#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Slide.h"
#include "model/foundation/Topic.h"

namespace tandrel {

std::shared_ptr<FrameSourceComposition> FrameSourceComposition::make(std::shared_ptr<Composition> composition,
                                                                     const CanvasInfo& canvasInfo,
                                                                     const std::shared_ptr<Slide>& start) {
    // Constructs and starts the source in one step, so the base has its canvas and the overlays
    // exist before any caller holds it.
    std::shared_ptr<FrameSourceComposition> source(new FrameSourceComposition(std::move(composition), start));
    source->start(canvasInfo);
    return source;
}

FrameSourceComposition::FrameSourceComposition(std::shared_ptr<Composition> composition,
                                               const std::shared_ptr<Slide>& start)
    : FrameSourceCompositing(FrameSourceSlideQueue::make(composition->slides(), {}, start)),
      composition_(std::move(composition)) {}

void FrameSourceComposition::start(const CanvasInfo& canvasInfo) {
    FrameSourceCompositing::start(canvasInfo);
    // Overlays are made once the base has its canvas; only then are the list observers registered.
    updateOverlays();
    slideListObserver_ = ScopedObserver(std::string(Composition::slideListDidChangeNotification),
                                        composition_.get(), [this](const Notification&) { updateSlides(); });
    layerListObserver_ =
        ScopedObserver(std::string(Composition::layerListDidChangeNotification), composition_.get(),
                       [this](const Notification&) { updateOverlays(); });
}

void FrameSourceComposition::updateSlides() {
    if (base())
        base()->setSlides(composition_->slides());
}

void FrameSourceComposition::goToSlide(const std::shared_ptr<Slide>& slide, std::optional<double> time) {
    std::shared_ptr<Slide> target = slide;
    // A slide of another composition is refused, and the queue is sent to no slide instead.
    if (target && target->composition() != composition_) {
        logTopic(Topic::playback, "Cannot go to a slide that does not belong to the played composition");
        target = nullptr;
    }
    if (base())
        base()->goToSlide(target, time);
}

void FrameSourceComposition::updateOverlays() {
    // Layers already being played keep their sources; each new layer gets a fresh FrameSourceLayer
    // made from that layer.
    reuseOverlays(composition_->overlayLayers(),
                  [](const std::shared_ptr<Layer>& layer) { return FrameSourceLayer::make(nullptr, layer); });
}

} // namespace tandrel

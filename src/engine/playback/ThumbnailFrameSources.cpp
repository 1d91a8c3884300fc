/*
 * Builds the frame sources behind layer and slide thumbnails. Every variant takes its media from
 * thumbnailMedia, which falls back to a blank source. A slide thumbnail wraps a one-slide queue as
 * its base and composites the composition's overlay layers, each as its own layer thumbnail, over
 * it. It flattens the result onto black and runs it through a FrameProcessor set from the canvas's
 * player info. Observers on the slide's composition rebuild the overlays when its state or layer
 * list changes.
 */
#include "engine/playback/ThumbnailFrameSources.h"

#include "engine/FrameSourceBlank.h"
#include "engine/playback/LayerMedia.h"
#include "engine/playback/ScreenProcessorSettings.h"
#include "model/Composition.h"
#include "model/Slide.h"
#include "model/foundation/StateChange.h"

namespace tandrel {

namespace {

std::shared_ptr<FrameSource> thumbnailMedia(Layer* layer) {
    // A null layer, or a layer with no thumbnail media, gets a blank source, so callers never
    // receive null.
    std::shared_ptr<FrameSource> source = layer ? LayerMedia::thumbnailSource(*layer) : nullptr;
    return source ? source : std::make_shared<FrameSourceBlank>();
}

} // namespace

std::shared_ptr<FrameSourceLayerThumbnail> FrameSourceLayerThumbnail::make(std::shared_ptr<Layer> layer) {
    std::shared_ptr<FrameSourceLayerThumbnail> source(
        new FrameSourceLayerThumbnail(nullptr, std::move(layer)));
    source->start();
    return source;
}

std::shared_ptr<FrameSource> FrameSourceLayerThumbnail::buildMedia(Layer* layer) {
    return thumbnailMedia(layer);
}

std::shared_ptr<FrameSourceSlideLayerThumbnail>
FrameSourceSlideLayerThumbnail::make(std::shared_ptr<Layer> layer) {
    std::shared_ptr<FrameSourceSlideLayerThumbnail> source(
        new FrameSourceSlideLayerThumbnail(nullptr, std::move(layer)));
    source->start();
    return source;
}

std::shared_ptr<FrameSource> FrameSourceSlideLayerThumbnail::buildMedia(Layer* layer) {
    return thumbnailMedia(layer);
}

std::shared_ptr<FrameSourceSlideQueueThumbnail>
FrameSourceSlideQueueThumbnail::make(Slides slides, const CanvasInfo& canvasInfo) {
    // The first base layer is computed from the slides before construction; the canvas is applied
    // afterwards by setUp.
    std::shared_ptr<FrameSourceSlideQueueThumbnail> queue(
        new FrameSourceSlideQueueThumbnail(slides, firstBaseLayer(slides, canvasInfo)));
    queue->setUp(canvasInfo);
    return queue;
}

std::shared_ptr<FrameSource> FrameSourceSlideQueueThumbnail::buildMedia(Layer* layer) {
    return thumbnailMedia(layer);
}

std::shared_ptr<FrameSourceSlideThumbnail> FrameSourceSlideThumbnail::make(std::shared_ptr<Slide> slide,
                                                                           const CanvasInfo& canvasInfo) {
    FrameSourceSlideQueue::Slides slides;
    // A null slide gives an empty queue rather than a null entry.
    if (slide)
        slides.push_back(slide);
    auto queue = FrameSourceSlideQueueThumbnail::make(std::move(slides), canvasInfo);
    std::shared_ptr<FrameSourceSlideThumbnail> source(new FrameSourceSlideThumbnail(std::move(slide), queue));
    source->start(canvasInfo);
    // Observers are only attached when the slide has a composition; otherwise overlays are set
    // once, just below.
    if (auto composition = source->slide_ ? source->slide_->composition() : nullptr) {
        // A raw pointer is captured, not the shared_ptr, so the observers stored in the source do
        // not keep it alive.
        auto update = [raw = source.get()](const Notification&) { raw->updateOverlaysNow(); };
        source->stateObserver_ =
            ScopedObserver(std::string(stateDidChangeNotification), composition.get(), update);
        source->layerListObserver_ = ScopedObserver(std::string(Composition::layerListDidChangeNotification),
                                                    composition.get(), update);
    }
    // Overlays are built at once rather than waiting for the first notification.
    source->updateOverlaysNow();
    return source;
}

FrameSourceSlideThumbnail::FrameSourceSlideThumbnail(std::shared_ptr<Slide> slide,
                                                     std::shared_ptr<FrameSourceSlideQueue> base)
    : FrameSourceCompositing(std::move(base)), slide_(std::move(slide)) {}

void FrameSourceSlideThumbnail::setSlide(std::shared_ptr<Slide> slide) {
    // Setting the same slide pointer again does nothing.
    if (slide == slide_)
        return;
    slide_ = std::move(slide);
    // Without a base queue only the overlays are updated.
    if (base()) {
        FrameSourceSlideQueue::Slides slides;
        if (slide_)
            slides.push_back(slide_);
        base()->setSlides(std::move(slides));
    }
    updateOverlaysNow();
}

void FrameSourceSlideThumbnail::updateOverlaysNow() {
    // A static empty list stands in when there is no composition, so every previous overlay is
    // given up.
    static const Composition::OverlayLayers none;
    auto composition = slide_ ? slide_->composition() : nullptr;
    reuseOverlays(composition ? composition->overlayLayers() : none, [](const std::shared_ptr<Layer>& layer) {
        return FrameSourceSlideLayerThumbnail::make(layer);
    });
}

FrameProcessorSettings FrameSourceSlideThumbnail::processorSettings() const {
    return screenProcessorSettings(canvasInfo().playerInfo, FrameProcessorRole::slideThumbnail);
}

std::optional<Frame> FrameSourceSlideThumbnail::aquireNextFrame(double hostTime) {
    std::optional<Frame> composite = FrameSourceCompositing::aquireNextFrame(hostTime);
    // The composite is flattened onto the black frame's image, so transparent areas show as black.
    if (composite && composite->image)
        composite->image = composite->image->composited(*Frame::black().image);
    // The processor is created on the first frame and kept for later ones.
    if (!processor_)
        processor_ = std::make_unique<FrameProcessor>(*this);
    // Rect and refresh rate are set on every frame, so changes to the canvas info take effect
    // without rebuilding the processor.
    processor_->parentRect = canvasInfo().rect;
    processor_->measuredRefreshRate = canvasInfo().measuredRefreshRate;
    return processor_->run(std::move(composite));
}

} // namespace tandrel

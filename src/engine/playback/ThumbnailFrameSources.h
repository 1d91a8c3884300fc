#pragma once
// Live previews in the layer and slide list rows. They reuse the layer and compositing sources but
// never play a row's real media: file media shows the container's still thumbnail, a live input its
// shared input, and blank layers and anything else stay blank. Main thread only.

#include "engine/FrameProcessor.h"
#include "engine/playback/FrameSourceCompositing.h"
#include "engine/playback/FrameSourceLayer.h"
#include "engine/playback/FrameSourceSlideQueue.h"

namespace tandrel {

// The source of one layer row: the layer's thumbnail, always shown, filling the whole row.
class FrameSourceLayerThumbnail final : public FrameSourceLayer {
public:
    static std::shared_ptr<FrameSourceLayerThumbnail> make(std::shared_ptr<Layer> layer);

    std::shared_ptr<FrameSource> buildMedia(Layer* layer) override;
    bool isVisible() override { return true; }
    Rect layoutRect() const override { return canvasInfo().rect; }
    FrameProcessorLayout processorLayout() const override { return FrameProcessorLayout::fillSpace(); }

private:
    using FrameSourceLayer::FrameSourceLayer;
};

// An overlay layer inside a slide preview: the layer's own rules over its thumbnail.
class FrameSourceSlideLayerThumbnail final : public FrameSourceLayer {
public:
    static std::shared_ptr<FrameSourceSlideLayerThumbnail> make(std::shared_ptr<Layer> layer);
    std::shared_ptr<FrameSource> buildMedia(Layer* layer) override;

private:
    using FrameSourceLayer::FrameSourceLayer;
};

// The slide queue inside a slide preview, over thumbnails.
class FrameSourceSlideQueueThumbnail final : public FrameSourceSlideQueue {
public:
    static std::shared_ptr<FrameSourceSlideQueueThumbnail> make(Slides slides, const CanvasInfo& canvasInfo);
    std::shared_ptr<FrameSource> buildMedia(Layer* layer) override;

private:
    using FrameSourceSlideQueue::FrameSourceSlideQueue;
};

// The source of one slide row: the slide's base and the composition's overlays over black,
// processed for the row's canvas as the screen would show them.
class FrameSourceSlideThumbnail final : public FrameSourceCompositing, public FrameProcessorConfiguration {
public:
    static std::shared_ptr<FrameSourceSlideThumbnail> make(std::shared_ptr<Slide> slide,
                                                           const CanvasInfo& canvasInfo);

    const std::shared_ptr<Slide>& slide() const { return slide_; }
    // The same slide again rebuilds nothing.
    void setSlide(std::shared_ptr<Slide> slide);
    void updateOverlaysNow();
    FrameProcessorSettings processorSettings() const override;

protected:
    std::optional<Frame> aquireNextFrame(double hostTime) override;

private:
    FrameSourceSlideThumbnail(std::shared_ptr<Slide> slide, std::shared_ptr<FrameSourceSlideQueue> base);

    std::shared_ptr<Slide> slide_;
    std::unique_ptr<FrameProcessor> processor_;
    ScopedObserver stateObserver_;
    ScopedObserver layerListObserver_;
};

} // namespace tandrel

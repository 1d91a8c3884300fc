#include "engine/playback/FrameSourceSlideQueue.h"

#include "model/Layer.h"
#include "model/Slide.h"

#include <algorithm>

namespace tandrel {

namespace {

std::shared_ptr<Layer> baseLayerOf(const std::shared_ptr<Slide>& slide, const CanvasInfo& canvas) {
    return slide ? slide->baseLayerForPlayer(canvas.playerID) : nullptr;
}

} // namespace

std::shared_ptr<FrameSourceSlideQueue> FrameSourceSlideQueue::make(Slides slides,
                                                                   const CanvasInfo& canvasInfo) {
    std::shared_ptr<FrameSourceSlideQueue> queue(
        new FrameSourceSlideQueue(slides, firstBaseLayer(slides, canvasInfo)));
    queue->setUp(canvasInfo);
    return queue;
}

std::shared_ptr<Layer> FrameSourceSlideQueue::firstBaseLayer(const Slides& slides,
                                                             const CanvasInfo& canvasInfo) {
    return slides.empty() ? nullptr : baseLayerOf(slides.front(), canvasInfo);
}

void FrameSourceSlideQueue::setUp(const CanvasInfo& canvasInfo) {
    start();
    setCanvasInfo(canvasInfo);
    setSlide(slides_.empty() ? nullptr : slides_.front());
}

FrameSourceSlideQueue::FrameSourceSlideQueue(Slides slides, std::shared_ptr<Layer> layer)
    : FrameSourceLayer(nullptr, std::move(layer)), slides_(std::move(slides)) {}

bool FrameSourceSlideQueue::lists(const std::shared_ptr<Slide>& slide) const {
    return slide && std::find(slides_.begin(), slides_.end(), slide) != slides_.end();
}

void FrameSourceSlideQueue::setSlides(Slides slides) {
    slides_ = std::move(slides);
    updateQueue(true);
    if (!lists(slide_))
        setSlide(slides_.empty() ? nullptr : slides_.front());
}

void FrameSourceSlideQueue::setSlide(std::shared_ptr<Slide> slide) {
    if (slide == slide_)
        return;
    slide_ = std::move(slide);
    slideObserver_ = {};
    if (slide_)
        slideObserver_ = ScopedObserver(std::string(stateDidChangeNotification), slide_.get(),
                                        [this](const Notification&) { updateLayer(); });
    updateLayer();
    NotificationCenter::defaultCenter().post(currentSlideDidChangeNotification, this);
}

void FrameSourceSlideQueue::updateLayer() {
    setLayer(baseLayerOf(slide_, canvasInfo()));
}

std::shared_ptr<Slide> FrameSourceSlideQueue::slideAfter(const std::shared_ptr<Slide>& slide) const {
    auto found = slide ? std::find(slides_.begin(), slides_.end(), slide) : slides_.end();
    if (found == slides_.end() || std::next(found) == slides_.end())
        return nullptr;
    return *std::next(found);
}

void FrameSourceSlideQueue::goToSlide(const std::shared_ptr<Slide>& slide, std::optional<double> time) {
    if (lists(slide)) {
        if (slide != slide_) {
            setSlide(slide);
            if (!time)
                return;
        }
    } else {
        if (slide)
            time.reset();
        if (!slide_ && !slides_.empty()) {
            setSlide(slides_.front());
            if (!time)
                return;
        }
    }
    if (time)
        seek(*time);
}

void FrameSourceSlideQueue::setCanvasInfo(const CanvasInfo& info) {
    const bool playerChanged = info.playerID != canvasInfo().playerID;
    FrameSourceLayer::setCanvasInfo(info);
    if (playerChanged)
        updateLayer();
}

void FrameSourceSlideQueue::itemDidReachEnd() {
    FrameSourceLayer::itemDidReachEnd();
    if (stoppedAtEnd() && layer() && layer()->end() == LayerEnding::goNextSlide)
        if (auto next = slideAfter(slide_))
            setSlide(std::move(next));
}

} // namespace tandrel

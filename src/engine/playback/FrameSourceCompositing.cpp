/*
 * Builds each canvas frame from a stack of partial composites. Entry 0 is the slide queue's frame
 * over black. Each overlay, taken from the bottom one up, adds an entry that blends its frame onto
 * the entry below. Each pull asks every source for a frame, and only the lowest changed entry and
 * those above it are rebuilt; a pull that rebuilds nothing returns nothing. Canvas and overlay
 * changes clear the stack through invalidate, so the next pull rebuilds it whole.
 */
#include "engine/playback/FrameSourceCompositing.h"

#include "model/Slide.h"

#include <algorithm>
#include <map>

namespace tandrel {

namespace {

// `above` blended onto `below`, as the overlays of a stack are; a layer without a picture keeps
// its place (`place`, the shape of its picture) hidden.
std::optional<Frame> blendedOnto(const std::optional<Frame>& above, const std::optional<Frame>& below,
                                 const std::optional<Frame>& place) {
    // With nothing below, the layer's frame stands alone, and that frame may be none.
    if (!below)
        return above;
    if (!above && !place)
        return below;
    // Both pictures blend when both exist. A layer with no picture but with a place hides that
    // shape over what lies below. Otherwise whichever picture exists passes through. The result is
    // dimmed only when the frame below is dimmed and the layer is absent or dimmed too.
    const bool shows = above && above->image;
    Frame result;
    if (shows && below->image)
        result.image = above->image->blended(above->blending, *below->image);
    else if (below->image && place)
        result.image = place->image->hiddenOver(place->blending, *below->image);
    else
        result.image = shows ? above->image : below->image;
    result.wantsExtendedDynamicRange =
        (above && above->wantsExtendedDynamicRange) || below->wantsExtendedDynamicRange;
    result.dimmed = (!above || above->dimmed) && below->dimmed;
    return result;
}

} // namespace

void FrameSourceCompositing::start(const CanvasInfo& canvasInfo) {
    canvasInfo_ = checkedCanvasInfo(canvasInfo);
    canvasInfoDidChange();
    // Watches the base's slide changes so that the canvas's slide identifier follows the slide
    // being shown.
    if (base_)
        slideObserver_ = ScopedObserver(std::string(FrameSourceSlideQueue::currentSlideDidChangeNotification),
                                        base_.get(), [this](const Notification&) { updateSlideID(); });
    updateSlideID();
}

void FrameSourceCompositing::setCanvasInfo(const CanvasInfo& info) {
    CanvasInfo checked = checkedCanvasInfo(info);
    // The comparison comes after checking, so an input that checking turns into the present canvas
    // recomposes nothing.
    if (checked == canvasInfo_)
        return;
    canvasInfo_ = std::move(checked);
    canvasInfoDidChange();
}

void FrameSourceCompositing::modifyCanvasInfo(const std::function<void(CanvasInfo&)>& change) {
    CanvasInfo info = canvasInfo_;
    change(info);
    setCanvasInfo(info);
}

void FrameSourceCompositing::canvasInfoDidChange() {
    // The content canvas is derived by the overridable makeContentCanvasInfo before it is handed
    // to every source.
    contentCanvasInfo_ = makeContentCanvasInfo();
    if (base_)
        base_->setCanvasInfo(contentCanvasInfo_);
    for (const auto& overlay : overlays_)
        overlay->setCanvasInfo(contentCanvasInfo_);
    invalidate();
}

void FrameSourceCompositing::invalidate() {
    // An empty stack and a cleared flag make the next pull rebuild everything and return a frame.
    compositingStack_.clear();
    compositedFrameAquired_ = false;
}

void FrameSourceCompositing::updateSlideID() {
    std::optional<std::string> slideID;
    if (base_ && base_->slide())
        slideID = base_->slide()->identifier();
    modifyCanvasInfo([&](CanvasInfo& info) { info.slideID = slideID; });
}

void FrameSourceCompositing::replaceOverlays(Overlays overlays) {
    if (overlays == overlays_)
        return;
    for (const auto& old : overlays_) {
        // Overlays kept (same pointer) go on playing; the rest are silenced and stopped.
        if (std::find(overlays.begin(), overlays.end(), old) != overlays.end())
            continue;
        old->setVolume(0);
        old->setRate(0);
    }
    overlays_ = std::move(overlays);
    // Remembered pictures of sources that left are forgotten, while the base's entry stays.
    std::erase_if(shownPictures_, [&](const auto& item) {
        return item.first != base_.get() &&
               std::none_of(overlays_.begin(), overlays_.end(),
                            [&](const auto& overlay) { return overlay.get() == item.first; });
    });
    for (const auto& overlay : overlays_) {
        overlay->setCanvasInfo(contentCanvasInfo_);
        overlay->setVolume(volume());
        overlay->setRate(rate());
    }
    invalidate();
}

void FrameSourceCompositing::reuseOverlays(
    const tsl::ordered_map<std::string, std::shared_ptr<Layer>>& layers,
    const std::function<std::shared_ptr<FrameSourceLayer>(const std::shared_ptr<Layer>&)>& make) {
    // Sources are matched by layer pointer, so one is reused only while it plays the very same
    // layer object. The new order follows `layers`.
    std::map<const Layer*, std::shared_ptr<FrameSourceLayer>> existing;
    for (const auto& overlay : overlays_)
        if (overlay->layer())
            existing.emplace(overlay->layer().get(), overlay);
    Overlays next;
    for (const auto& [identifier, layer] : layers) {
        auto found = existing.find(layer.get());
        next.push_back(found != existing.end() ? found->second : make(layer));
    }
    replaceOverlays(std::move(next));
}

bool FrameSourceCompositing::isReady() const {
    if (base_ && !base_->base()->isReady())
        return false;
    return std::all_of(overlays_.begin(), overlays_.end(),
                       [](const auto& overlay) { return overlay->isReady() || !overlay->isVisible(); });
}

void FrameSourceCompositing::setVolume(float volume) {
    FrameSource::setVolume(volume);
    if (base_)
        base_->setVolume(volume);
    for (const auto& overlay : overlays_)
        overlay->setVolume(volume);
}

void FrameSourceCompositing::setRate(float rate) {
    FrameSource::setRate(rate);
    if (base_)
        base_->setRate(rate);
    for (const auto& overlay : overlays_)
        overlay->setRate(rate);
}

std::shared_ptr<FrameSourceLayer> FrameSourceCompositing::sourcePlaying(const Layer& layer) const {
    if (base_ && base_->layer().get() == &layer)
        return base_;
    for (const auto& overlay : overlays_)
        if (overlay->layer().get() == &layer)
            return overlay;
    return nullptr;
}

std::optional<double> FrameSourceCompositing::currentTime() const {
    return base_ ? base_->currentTime() : std::nullopt;
}

std::optional<double> FrameSourceCompositing::duration() const {
    return base_ ? base_->duration() : std::nullopt;
}

void FrameSourceCompositing::advance(double hostTime) {
    if (base_)
        base_->advance(hostTime);
    for (const auto& overlay : overlays_)
        overlay->advance(hostTime);
}

void FrameSourceCompositing::composite(const std::optional<Frame>& baseFrame, bool changed) {
    // An unchanged base keeps entry 0, unless the stack has been cleared.
    if (!changed && !compositingStack_.empty())
        return;
    invalidate();
    ++recomposedEntries_;
    const Frame& black = Frame::black();
    // The base's place is looked up only when its frame has no picture. With neither a frame nor a
    // place, the bottom is plain black.
    const std::optional<Frame> place = base_ ? placeOf(*base_, baseFrame) : std::nullopt;
    if (!baseFrame && !place) {
        compositingStack_.push_back(black);
        return;
    }
    Frame bottom;
    bottom.image = baseFrame && baseFrame->image
                       ? baseFrame->image->blended(baseFrame->blending, *black.image)
                   : place ? place->image->hiddenOver(place->blending, *black.image)
                           : black.image;
    bottom.wantsExtendedDynamicRange =
        (baseFrame && baseFrame->wantsExtendedDynamicRange) || black.wantsExtendedDynamicRange;
    bottom.dimmed = (!baseFrame || baseFrame->dimmed) && black.dimmed;
    compositingStack_.push_back(std::move(bottom));
}

std::optional<Frame> FrameSourceCompositing::placeOf(FrameSourceLayer& layer,
                                                     const std::optional<Frame>& frame) {
    if (frame && frame->image) {
        // A shown picture is remembered, and no place is needed.
        shownPictures_.insert_or_assign(&layer, *frame);
        return std::nullopt;
    }
    if (auto place = layer.placeWithoutPicture())
        return place;
    auto found = shownPictures_.find(&layer);
    return found != shownPictures_.end() ? std::optional<Frame>(found->second) : std::nullopt;
}

std::optional<Frame> FrameSourceCompositing::aquireNextFrame(double hostTime) {
    recomposedEntries_ = 0;
    if (base_) {
        const bool changed = base_->aquireFrame(hostTime);
        composite(base_->currentFrame(), changed);
    } else if (!compositingStack_.empty() && compositingStack_.front()) {
        composite(std::nullopt, true);
    }
    std::size_t k = 0;
    // Overlay k's composite is entry k+1. An unchanged overlay whose entry exists is kept. Once
    // one is rebuilt, the stack ends at its entry, so every overlay above it is rebuilt too. For
    // example, with three overlays and four entries, a change at k = 1 truncates the stack to two
    // entries and rebuilds entries 2 and 3.
    for (auto overlay = overlays_.rbegin(); overlay != overlays_.rend(); ++overlay, ++k) {
        const bool changed = (*overlay)->aquireFrame(hostTime);
        if (!changed && compositingStack_.size() > k + 1)
            continue;
        if (compositingStack_.size() > k + 1)
            compositingStack_.resize(k + 1);
        // Pads a short stack with copies of its top (none when it is empty) so that entry k exists
        // below the new one.
        while (compositingStack_.size() < k + 1)
            compositingStack_.push_back(compositingStack_.empty() ? std::nullopt : compositingStack_.back());
        compositedFrameAquired_ = false;
        const std::optional<Frame>& frame = (*overlay)->currentFrame();
        compositingStack_.push_back(blendedOnto(frame, compositingStack_.back(), placeOf(**overlay, frame)));
        ++recomposedEntries_;
    }
    // Nothing has been rebuilt since the last frame was handed out, so no new frame is reported.
    if (compositedFrameAquired_)
        return std::nullopt;
    compositedFrameAquired_ = true;
    return compositingStack_.empty() ? std::nullopt : compositingStack_.back();
}

} // namespace tandrel

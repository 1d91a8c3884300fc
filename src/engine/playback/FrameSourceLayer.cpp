#include "engine/playback/FrameSourceLayer.h"

#include "engine/FrameSourceBlank.h"
#include "engine/LayerGeometry.h"
#include "engine/LayerProcessing.h"
#include "engine/image/BlackPictures.h"
#include "engine/playback/LayerMedia.h"
#include "model/Layer.h"
#include "model/Slide.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/Topic.h"

#include <cmath>

namespace tandrel {

// An item's length from its range; none for a null item or one without a range, which makes the
// time-based fill in updateQueue stop.
std::optional<double> itemDuration(const VideoQueueSource::Item& item) {
    if (!item || !item->range)
        return std::nullopt;
    return item->range->duration;
}

// The shared pointer must own the object before start(), because start() hands weak_from_this() to
// the base and to the observers, and that is empty until a shared_ptr owns it.
std::shared_ptr<FrameSourceLayer> FrameSourceLayer::make(std::shared_ptr<FrameSource> base,
                                                         std::shared_ptr<Layer> layer) {
    std::shared_ptr<FrameSourceLayer> source(new FrameSourceLayer(std::move(base), std::move(layer)));
    source->start();
    return source;
}

// autoUpdateBase_ reads `base` before base_ moves it away. This holds only because members
// initialise in declaration order (layer_, autoUpdateBase_, base_); reordering those fields would
// make every source look auto-built. The media key is recorded even for a handed-in base, so
// baseAwaitsMedia can tell a blank standing in for media.
FrameSourceLayer::FrameSourceLayer(std::shared_ptr<FrameSource> base, std::shared_ptr<Layer> layer)
    : layer_(std::move(layer)), autoUpdateBase_(!base), base_(std::move(base)) {
    if (layer_)
        currentMediaKey_ = LayerMedia::mediaKey(*layer_);
}

FrameSourceLayer::~FrameSourceLayer() = default;

// The base must exist before it gets its delegate and observer, and before updateQueue, which
// reads base_.
void FrameSourceLayer::start() {
    if (!base_)
        base_ = makeBase(layer_.get());
    base_->delegate = weak_from_this();
    observeBase();
    updateQueue(false);
    observeLayer();
}

std::shared_ptr<FrameSource> FrameSourceLayer::buildMedia(Layer* layer) {
    return layer ? LayerMedia::makeFrameSource(*layer) : nullptr;
}

// A layer whose media cannot be opened yet gets a blank; with a media key recorded,
// baseAwaitsMedia treats that blank as awaiting media and rebuildBaseIfMediaChanged replaces it
// once real media can be built.
std::shared_ptr<FrameSource> FrameSourceLayer::makeBase(Layer* layer) {
    if (auto media = buildMedia(layer))
        return media;
    return std::make_shared<FrameSourceBlank>();
}

void FrameSourceLayer::observeLayer() {
    if (!layer_) {
        layerObserver_ = {};
        layerAssetObserver_ = {};
        return;
    }
    // Both layer notifications share this handler; the weak capture turns a notification for a
    // source already released into a no-op.
    auto update = [weak = weak_from_this()](const Notification&) {
        if (auto self = weak.lock())
            self->updateFromLayer();
    };
    layerObserver_ = ScopedObserver(std::string(Layer::dataDidChangeNotification), layer_.get(), update);
    // A video file's facts arrive after the base was made without them.
    layerAssetObserver_ =
        ScopedObserver(std::string(Layer::assetDidChangeNotification), layer_.get(), update);
}

// The base's item changes are not handled here but relayed through queueItemDidChange, which
// defers them.
void FrameSourceLayer::observeBase() {
    baseObserver_ = ScopedObserver(std::string(VideoQueueSource::changedItemNotification), base_.get(),
                                   [weak = weak_from_this()](const Notification&) {
                                       if (auto self = weak.lock())
                                           self->queueItemDidChange();
                                   });
}

// A new layer resets playback state and is re-observed before updateFromLayer, which for an
// auto-built base then builds a base for the new layer's media if its key differs.
void FrameSourceLayer::setLayer(std::shared_ptr<Layer> layer) {
    if (layer == layer_)
        return;
    layer_ = std::move(layer);
    restartPlayback();
    observeLayer();
    updateFromLayer();
}

// The old base's delegate is cleared so its later end reports no longer reach this source, and the
// item observer moves to the new base.
void FrameSourceLayer::setBase(std::shared_ptr<FrameSource> base) {
    if (base == base_)
        return;
    std::shared_ptr<FrameSource> old = std::exchange(base_, std::move(base));
    restartPlayback();
    old->delegate.reset();
    base_->delegate = weak_from_this();
    observeBase();
    updateQueue(false);
    // The old base may be the caller: a base that reports its end can be replaced from inside that
    // report (the next slide entered). It goes in a later turn of the main queue.
    mainQueue().post([old = std::move(old)] {});
}

// Visibility depends on the canvas's player and slide IDs, so the cached answer is dropped before
// volume and rate are recomputed from it.
void FrameSourceLayer::setCanvasInfo(const CanvasInfo& info) {
    canvasInfo_ = checkedCanvasInfo(info);
    clearVisibilityCache();
    needsProcessing_ = true;
    updateVolume();
    updateRate();
}

// stoppedAtEnd_ is cleared before updateRate, which would otherwise hold the rate at zero.
void FrameSourceLayer::restartPlayback() {
    stoppedAtEnd_ = false;
    updateVolume();
    updateRate();
    needsProcessing_ = true;
    updateQueue(false);
}

// Cached until clearVisibilityCache. A layer on a slide shows only as that slide's base layer for
// this canvas's player. A slide-less layer looks up the canvas's slide ID in its visibleOn table;
// an absent table, slide ID or entry means hidden.
bool FrameSourceLayer::isVisible() {
    if (isVisibleCache_)
        return *isVisibleCache_;
    bool visible = false;
    if (layer_) {
        if (auto slide = layer_->slide()) {
            visible = slide->baseLayerForPlayer(canvasInfo_.playerID) == layer_;
        } else if (const auto& table = layer_->state().visibleOn; table && canvasInfo_.slideID) {
            auto entry = table->find(*canvasInfo_.slideID);
            visible = entry != table->end() && entry->second;
        }
    }
    isVisibleCache_ = visible;
    return visible;
}

void FrameSourceLayer::updateVolume() {
    // The layer's volume scaled by the volume set on this source, silent while hidden or without a
    // layer; layer 0.5 and source 0.8 give 0.4.
    base_->setVolume(layer_ && isVisible() ? layer_->volume() * volume() : 0.0f);
}

// Zero rate when there is no layer, when the media stopped at its end, or when the layer is hidden
// unless its hiding rule is keepRunning. Otherwise the rate is source rate times layer rate times
// a sign: source 1, layer 2 and backward give -2; paused gives 0.
void FrameSourceLayer::updateRate() {
    const bool visible = isVisible();
    if (!layer_ || (!visible && layer_->hide() != LayerHiding::keepRunning) || stoppedAtEnd_) {
        base_->setRate(0);
    } else {
        const LayerPlaybackDirection direction = layer_->play();
        const float sign = direction == LayerPlaybackDirection::backward ? -1.0f
                           : direction == LayerPlaybackDirection::paused ? 0.0f
                                                                         : 1.0f;
        base_->setRate(rate() * layer_->rate() * sign);
    }
    // Seeks on the first call that finds the layer visible (firstShown_ then stays set). Under the
    // rewind rule it also seeks on the call that sees a change from visible to hidden, since
    // wasVisible_ holds the previous call's answer. The target is the start, or for a backward
    // layer the end (0 while the duration is unknown).
    const bool rewinds = !visible && wasVisible_ && layer_ && layer_->hide() == LayerHiding::rewind;
    if ((visible && !firstShown_) || rewinds) {
        const bool backward = layer_ && layer_->play() == LayerPlaybackDirection::backward;
        base_->seek(backward ? base_->duration().value_or(0) : 0);
        firstShown_ = true;
    }
    wasVisible_ = visible;
}

// Runs on every layer notification. A direction change, or having no layer, restarts playback; a
// change of the loop flag (the layer going away counts, recorded as none) only marks the queue for
// a rebuild. That rebuild uses reset=true, dropping items queued under the old rules, and runs
// after volume and rate have taken the new state.
void FrameSourceLayer::updateFromLayer() {
    clearVisibilityCache();
    if (autoUpdateBase_)
        rebuildBaseIfMediaChanged();
    bool rebuildQueue = false;
    const auto direction = layer_ ? layer_->play() : LayerPlaybackDirection::paused;
    if (!layer_ || direction != lastDirection_) {
        lastDirection_ = direction;
        restartPlayback();
        rebuildQueue = true;
    }
    const std::optional<bool> loops = layer_ ? std::optional<bool>(layer_->loop()) : std::nullopt;
    if ((layer_ && loops != lastIsLoop_) || (!layer_ && lastIsLoop_))
        rebuildQueue = true;
    lastIsLoop_ = loops;
    // A layer stopped at its end that now loops starts playing again.
    if (stoppedAtEnd_ && loops == true)
        restartPlayback();
    needsProcessing_ = true;
    updateVolume();
    updateRate();
    if (rebuildQueue)
        updateQueue(true);
}

// Three cases. If the media key changed, the layer gets a base for the new media. If the key is
// the same and the base is not awaiting media, only a video file whose file was let go is rebuilt.
// If the base is a blank awaiting media, it is replaced only when the new build is real media,
// since a fresh blank would gain nothing.
void FrameSourceLayer::rebuildBaseIfMediaChanged() {
    if (!layer_)
        return;
    std::optional<MediaKey> key = LayerMedia::mediaKey(*layer_);
    if (key != currentMediaKey_) {
        currentMediaKey_ = std::move(key);
        lastPicture_ = lastPicture_ ? pictureForm(*lastPicture_) : std::nullopt;
        replaceBase(makeBase(layer_.get()));
        return;
    }
    if (!baseAwaitsMedia()) {
        // A clip that gave way on a full cache is let go even on screen, as while it was on its way:
        // its room comes free only once its file is closed, and the clip needed sooner may wait for
        // it. (A still keeps its picture: its file is not held open.)
        if (layer_->kind() == LayerKind::videoFile && !dynamic_cast<const FrameSourceBlank*>(base_.get()) &&
            LayerMedia::fileGone(*layer_))
            replaceBase(makeBase(layer_.get()));
        return;
    }
    // The media arrived (a download ended, its facts were read) after the base was made without it.
    std::shared_ptr<FrameSource> media = makeBase(layer_.get());
    if (!dynamic_cast<const FrameSourceBlank*>(media.get()))
        replaceBase(std::move(media));
}

// Only for a base built from the layer. Unlike rebuildBaseIfMediaChanged it rebuilds even when the
// key is unchanged, and it re-records the key so a blank result counts as awaiting media.
void FrameSourceLayer::reloadMedia() {
    if (!autoUpdateBase_ || !layer_)
        return;
    currentMediaKey_ = LayerMedia::mediaKey(*layer_);
    replaceBase(makeBase(layer_.get()));
}

bool FrameSourceLayer::baseAwaitsMedia() const {
    return currentMediaKey_ && dynamic_cast<const FrameSourceBlank*>(base_.get());
}

// The outgoing base is stopped and silenced first, since setBase keeps it alive until a later
// main-queue turn. A backward layer's new base starts at its end, and volume and rate are then
// reapplied to it.
void FrameSourceLayer::replaceBase(std::shared_ptr<FrameSource> base) {
    base_->setRate(0);
    base_->setVolume(0);
    setBase(std::move(base));
    if (layer_->play() == LayerPlaybackDirection::backward)
        base_->seek(base_->duration().value_or(0));
    updateVolume();
    updateRate();
}

// Acts only on a video queue base built from the layer. reset drops the items after the current
// one, so the next fill follows the layer's present direction and loop.
void FrameSourceLayer::updateQueue(bool reset) {
    auto* queue = dynamic_cast<VideoQueueSource*>(base_.get());
    if (!autoUpdateBase_ || !layer_ || !queue)
        return;
    if (reset)
        queue->removeItemsAfterCurrent();
    const bool backward = layer_->play() == LayerPlaybackDirection::backward;
    // A backward layer holds exactly one item; forward or paused layers keep between minimumItems
    // and maximumItems.
    const std::size_t least = backward ? 1 : minimumItems;
    const std::size_t most = backward ? 1 : maximumItems;
    // First fill up to the minimum. Each pass stops when no item comes back (a layer that does not
    // loop), or when insert leaves the count unchanged, which would otherwise spin forever.
    while (queue->itemCount() < least) {
        VideoQueueSource::Item item = makePlayerItem(queue->lastItem());
        const std::size_t before = queue->itemCount();
        if (!item)
            break;
        // A backward item goes in with the queue stopped and is placed at its end before
        // updateRate sets the negative rate again.
        if (backward) {
            queue->setRate(0);
            queue->insert(std::move(item));
            queue->seek(queue->duration().value_or(0));
            updateRate();
        } else {
            queue->insert(std::move(item));
        }
        if (queue->itemCount() == before)
            break;
    }
    // Then fill by time up to wantedQueueSeconds. An item of unknown, zero, negative or infinite
    // length stops this fill, since it cannot count toward the target. For a backward layer `most`
    // is 1, so nothing is added once the first loop put in its item.
    while (queue->queuedDuration() < wantedQueueSeconds && queue->itemCount() < most) {
        VideoQueueSource::Item item = makePlayerItem(queue->lastItem());
        std::optional<double> seconds = itemDuration(item);
        if (!seconds || !(*seconds > 0) || !std::isfinite(*seconds))
            break;
        const std::size_t before = queue->itemCount();
        queue->insert(std::move(item));
        if (queue->itemCount() == before)
            break;
    }
}

// This version ignores `after`: a looping layer gets its own media queued again, a non-looping one
// gets nothing, so only loops keep the queue filled.
VideoQueueSource::Item FrameSourceLayer::makePlayerItem(const VideoQueueSource::Item&) {
    if (!layer_ || !layer_->loop())
        return nullptr;
    return LayerMedia::makePlayerItem(*layer_);
}

// The base reports its end as delegate; the report goes through the overridable itemDidReachEnd.
void FrameSourceLayer::frameSourceDidReachEnd(FrameSource&) {
    itemDidReachEnd();
}

// A looping backward layer restarts at the end, with the length read before restartPlayback
// touches the queue. A looping forward layer just tops up the queue so the next copy follows.
// Otherwise the source stops: the rate drops to zero, and needsProcessing_ forces one more frame
// so the end state, such as a blank, reaches the canvas.
void FrameSourceLayer::itemDidReachEnd() {
    if (layer_ && layer_->loop()) {
        if (layer_->play() == LayerPlaybackDirection::backward) {
            std::optional<double> end = base_->duration();
            restartPlayback();
            base_->seek(end.value_or(0));
        } else {
            updateQueue(false);
        }
        updateRate();
        return;
    }
    stoppedAtEnd_ = true;
    updateVolume();
    updateRate();
    needsProcessing_ = true;
    updateQueue(false);
}

// The weak capture drops the call when the source is released before the posted block runs.
void FrameSourceLayer::queueItemDidChange() {
    mainQueue().post([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->currentItemDidChange();
    });
}

void FrameSourceLayer::currentItemDidChange() {
    updateVolume();
    updateRate();
    updateQueue(false);
}

// restartPlayback first clears the end state, so a seek after the media stopped plays again.
void FrameSourceLayer::seek(double seconds) {
    restartPlayback();
    base_->seek(seconds);
}

void FrameSourceLayer::step(long count, std::function<void(double)> completion) {
    base_->step(count, std::move(completion));
}

std::optional<double> FrameSourceLayer::currentTime() const {
    return base_->currentTime();
}

std::optional<double> FrameSourceLayer::duration() const {
    return base_->duration();
}

bool FrameSourceLayer::isReady() const {
    return base_->isReady();
}

// The stored value is only this source's factor; updateVolume multiplies it with the layer's
// volume.
void FrameSourceLayer::setVolume(float volume) {
    FrameSource::setVolume(volume);
    updateVolume();
}

// The stored value is only this source's factor; updateRate combines it with the layer's rate and
// direction.
void FrameSourceLayer::setRate(float rate) {
    FrameSource::setRate(rate);
    updateRate();
}

void FrameSourceLayer::advance(double hostTime) {
    base_->advance(hostTime);
}

// Once a showBlank ending delivered its blank, every later call returns an empty frame without
// asking the base. Otherwise a frame is produced only when the base has a new one, a change set
// needsProcessing_, or the processor still holds delayed input. With none of these it returns
// none, meaning nothing changed.
std::optional<Frame> FrameSourceLayer::aquireNextFrame(double hostTime) {
    const bool showsBlankAtEnd = stoppedAtEnd_ && layer_ && layer_->end() == LayerEnding::showBlank;
    if (showsBlankAtEnd && endBlankShown_)
        return Frame::empty();
    const bool fresh = base_->aquireFrame(hostTime);
    // A delayed frame still to come out keeps the processing going without new input.
    const bool draining =
        !fresh && !needsProcessing_ && processor_ && processor_->holdsFrames(FrameProcessor::Queue::input);
    if (!fresh && !needsProcessing_ && !draining)
        return std::nullopt;
    needsProcessing_ = false;
    // The first call after stopping with showBlank ends here; it records that the blank went out
    // and skips the base's picture.
    if (showsBlankAtEnd) {
        endBlankShown_ = true;
        return Frame::empty();
    }
    endBlankShown_ = false;
    // A hidden layer still answers with an empty frame, after the flags above were cleared.
    if (!isVisible())
        return Frame::empty();
    // While draining, none is passed so the processor emits its held frames without taking a new
    // one.
    return processed(draining ? std::nullopt : base_->currentFrame());
}

// The processor is made on first use, since it reads its settings back from this source. Parent
// rect and refresh rate are copied in on every call, so canvas changes take effect.
std::optional<Frame> FrameSourceLayer::processed(const std::optional<Frame>& frame) {
    if (!processor_)
        processor_ = std::make_unique<FrameProcessor>(*this);
    processor_->parentRect = canvasInfo_.rect;
    processor_->measuredRefreshRate = canvasInfo_.measuredRefreshRate;
    if (!frame || !frame->image)
        return processor_->run(frame);
    // The black of a base standing in for media not at hand is drawn in its picture's shape.
    Frame input = *frame;
    // Only pictures from real media update lastPicture_, so a blank never becomes the remembered
    // shape; without a known shape, the blank's own image goes through.
    if (!baseAwaitsMedia())
        lastPicture_ = input.image;
    else if (auto standIn = blackStandIn())
        input.image = std::move(standIn);
    return processor_->run(std::move(input));
}

// The shape comes from the last real picture. Before one was seen, an image-file layer falls back
// to blackTexels, and other kinds get none.
std::optional<ImageRecipe> FrameSourceLayer::blackStandIn() {
    std::optional<ImageRecipe> shape = lastPicture_;
    if (!shape && layer_ && layer_->kind() == LayerKind::imageFile)
        shape = ImageRecipe::pixels(blackTexels());
    if (!shape)
        return std::nullopt;
    return tandrel::blackStandIn(*shape, processor_->checkedSettings(), canvasInfo_.rect);
}

// Uses the same lazily made processor as processed(), but calls process rather than run and leaves
// the refresh rate as it was.
std::optional<Frame> FrameSourceLayer::placeWithoutPicture() {
    if (!isVisible())
        return std::nullopt;
    if (!processor_)
        processor_ = std::make_unique<FrameProcessor>(*this);
    processor_->parentRect = canvasInfo_.rect;
    auto standIn = blackStandIn();
    if (!standIn)
        return std::nullopt;
    return processor_->process(Frame{std::move(standIn)});
}

// Without a layer only role, layout and the canvas fill mode are set; a layer's own fill mode
// overrides the canvas's when it has one.
FrameProcessorSettings FrameSourceLayer::processorSettings() const {
    FrameProcessorSettings settings;
    settings.role = FrameProcessorRole::layer;
    settings.layout = processorLayout();
    settings.fillMode = canvasInfo_.playerInfo.fillMode;
    if (!layer_)
        return settings;
    const Layer& layer = *layer_;
    settings.orientation = static_cast<ImageOrientation>(layer.orientation());
    settings.key = layer.transparent();
    settings.fillMode = layer.fillMode().value.value_or(canvasInfo_.playerInfo.fillMode);
    settings.blurType = layer.blurType();
    settings.blurBorder = layer.blurBorder();
    settings.blurRadius = layer.blurRadius();
    settings.temperatureShift = layer.temp();
    settings.tintShift = layer.tint();
    settings.saturation = layer.saturation();
    settings.brightness = layer.brightness();
    settings.contrast = layer.contrast();
    settings.vibrance = layer.vibrance();
    settings.gamma = layer.gamma();
    settings.opacity = layer.alpha();
    settings.outputBlending = layer.blend();
    settings.inputDelay = double(layer.videoDelay());
    return settings;
}

LayerRect FrameSourceLayer::rectBox() const {
    return layer_ ? layer_->rectBox() : LayerRect::defaultValue();
}

// Only a rectBox layout maps the box onto the canvas; skew and fill layouts report the whole
// canvas rectangle.
Rect FrameSourceLayer::layoutRect() const {
    if (layer_ && layer_->layout() == LayerLayout::rectBox)
        return layerBoxRect(rectBox(), canvasInfo_.rect);
    return canvasInfo_.rect;
}

Rect FrameSourceLayer::exactLayoutRect() const {
    if (layer_ && layer_->layout() == LayerLayout::rectBox)
        return exactLayerBoxRect(rectBox(), canvasInfo_.rect);
    return canvasInfo_.rect;
}

// Ignored unless the layer uses a rectBox layout. A canvas with no size yields no box, so the edit
// is logged and dropped instead of writing a box.
void FrameSourceLayer::setLayoutRect(const Rect& rect) {
    if (!layer_ || layer_->layout() != LayerLayout::rectBox)
        return;
    std::optional<LayerRect> box = normalizedBox(rect, canvasInfo_.rect);
    if (!box) {
        logTopic(Topic::playback, "Box edit refused: the canvas has no size");
        return;
    }
    layer_->setRectBox(*box);
}

// With no layer this switch takes fillSpace, so the skewBox case only runs with a layer present.
FrameProcessorLayout FrameSourceLayer::processorLayout() const {
    switch (layer_ ? layer_->layout() : LayerLayout::fillSpace) {
    case LayerLayout::rectBox:
        return FrameProcessorLayout::rectBox(rectBox());
    case LayerLayout::skewBox:
        return FrameProcessorLayout::perspective(layer_->skewBox());
    case LayerLayout::fillSpace:
        break;
    }
    return FrameProcessorLayout::fillSpace();
}

// Follows the same mapping as processorLayout: box layers are edited as a rectangle, skew layers
// by their corners, filling layers not at all.
LayoutEditing::EditingMode FrameSourceLayer::editingMode() const {
    switch (layer_ ? layer_->layout() : LayerLayout::fillSpace) {
    case LayerLayout::rectBox:
        return EditingMode::rectangle;
    case LayerLayout::skewBox:
        return EditingMode::corners;
    case LayerLayout::fillSpace:
        break;
    }
    return EditingMode::none;
}

} // namespace tandrel

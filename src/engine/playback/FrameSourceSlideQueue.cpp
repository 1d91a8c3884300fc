/*
 * Plays a list of slides one at a time as a layer source whose layer is the current slide's base
 * layer for the canvas's player. When a base layer ends with goNextSlide, the next slide's video
 * is queued on the same video queue, each copy tagged in queuedSlides_ with its slide and media
 * key. When the queue reaches a tagged item, currentItemDidChange adopts that slide without
 * rebuilding the base. Bases for slides around the current one are built ahead and kept prerolling
 * in preloadedBases_, and makeBase hands one over when a slide's media matches.
 */
#include "engine/playback/FrameSourceSlideQueue.h"

#include "engine/playback/LayerMedia.h"
#include "model/Layer.h"
#include "model/Slide.h"
#include "model/foundation/MainQueue.h"

#include <algorithm>

namespace tandrel {

namespace {

std::shared_ptr<Layer> baseLayerOf(const std::shared_ptr<Slide>& slide, const CanvasInfo& canvas) {
    return slide ? slide->baseLayerForPlayer(canvas.playerID) : nullptr;
}

// The start slide when it is in the list, else the first, or none for an empty list.
std::shared_ptr<Slide> firstSlide(const FrameSourceSlideQueue::Slides& slides,
                                  const std::shared_ptr<Slide>& start) {
    if (start && std::find(slides.begin(), slides.end(), start) != slides.end())
        return start;
    return slides.empty() ? nullptr : slides.front();
}

} // namespace

std::shared_ptr<FrameSourceSlideQueue> FrameSourceSlideQueue::make(Slides slides,
                                                                   const CanvasInfo& canvasInfo,
                                                                   const std::shared_ptr<Slide>& start) {
    // The constructor already gets the first slide's base layer, so the base that start() builds
    // is for that media.
    std::shared_ptr<FrameSourceSlideQueue> queue(
        new FrameSourceSlideQueue(slides, firstBaseLayer(slides, canvasInfo, start)));
    queue->setUp(canvasInfo, start);
    return queue;
}

std::shared_ptr<Layer> FrameSourceSlideQueue::firstBaseLayer(const Slides& slides,
                                                             const CanvasInfo& canvasInfo,
                                                             const std::shared_ptr<Slide>& start) {
    return baseLayerOf(firstSlide(slides, start), canvasInfo);
}

// preloadedBases_ is still empty when start() builds the base, so that base is built directly;
// setSlide then acts, since slide_ is still null, unless there is no first slide.
void FrameSourceSlideQueue::setUp(const CanvasInfo& canvasInfo, const std::shared_ptr<Slide>& start) {
    FrameSourceLayer::start();
    setCanvasInfo(canvasInfo);
    setSlide(firstSlide(slides_, start));
    updatePreloadedBases();
    // The first slide's followers can be queued only now that it is current.
    updateQueue(false);
}

FrameSourceSlideQueue::FrameSourceSlideQueue(Slides slides, std::shared_ptr<Layer> layer)
    : FrameSourceLayer(nullptr, std::move(layer)), slides_(std::move(slides)) {}

bool FrameSourceSlideQueue::lists(const std::shared_ptr<Slide>& slide) const {
    return slide && std::find(slides_.begin(), slides_.end(), slide) != slides_.end();
}

// Items queued for the old list are dropped first; a current slide missing from the new list gives
// way to the first one, or to none for an empty list.
void FrameSourceSlideQueue::setSlides(Slides slides) {
    slides_ = std::move(slides);
    updateQueue(true);
    if (!lists(slide_))
        setSlide(slides_.empty() ? nullptr : slides_.front());
    updatePreloadedBases();
}

// The slide observer captures `this`; it is held in slideObserver_, which the source owns and
// replaces on each change of slide.
void FrameSourceSlideQueue::setSlide(std::shared_ptr<Slide> slide, bool requeue) {
    if (slide == slide_)
        return;
    slide_ = std::move(slide);
    slideObserver_ = {};
    if (slide_)
        slideObserver_ = ScopedObserver(std::string(stateDidChangeNotification), slide_.get(),
                                        [this](const Notification&) { updateLayer(); });
    updateLayer();
    // A base kept for the same media still holds the items queued for the slide before: once they
    // played, the queue would adopt that slide again.
    if (requeue)
        updateQueue(true);
    updatePreloadedBases();
    NotificationCenter::defaultCenter().post(currentSlideDidChangeNotification, this);
}

void FrameSourceSlideQueue::updateLayer() {
    setLayer(baseLayerOf(slide_, canvasInfo()));
}

// No wrap: the last slide, an unlisted slide and null all have none after them.
std::shared_ptr<Slide> FrameSourceSlideQueue::slideAfter(const std::shared_ptr<Slide>& slide) const {
    auto found = slide ? std::find(slides_.begin(), slides_.end(), slide) : slides_.end();
    if (found == slides_.end() || std::next(found) == slides_.end())
        return nullptr;
    return *std::next(found);
}

// A listed slide other than the current one is entered, and seeked only when a time came with it;
// the current slide is just seeked. An unlisted slide loses its time, so goToSlide(unlisted, 5)
// does nothing while a slide is current, while a null slide with a time seeks the current one.
// With no current slide, the first slide is entered in either case.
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

// The player ID is compared before the base class stores the new info, since the base layer is
// chosen per player.
void FrameSourceSlideQueue::setCanvasInfo(const CanvasInfo& info) {
    const bool playerChanged = info.playerID != canvasInfo().playerID;
    FrameSourceLayer::setCanvasInfo(info);
    if (playerChanged)
        updateLayer();
}

// After the base handling, a layer that stopped with goNextSlide enters the next slide; the last
// slide stays stopped.
void FrameSourceSlideQueue::itemDidReachEnd() {
    FrameSourceLayer::itemDidReachEnd();
    if (stoppedAtEnd() && layer() && layer()->end() == LayerEnding::goNextSlide)
        if (auto next = slideAfter(slide_))
            setSlide(std::move(next));
}

// A looping current layer queues its own media again, tagged with the current slide; if that copy
// fails, the chain rules below still apply.
VideoQueueSource::Item FrameSourceSlideQueue::makePlayerItem(const VideoQueueSource::Item& after) {
    const std::shared_ptr<Layer>& current = layer();
    if (!current)
        return nullptr;
    if (current->loop())
        if (auto item = queueCopy(*current, QueuedSlide{{}, slide_, LayerMedia::mediaKey(*current), {}}))
            return item;
    // The slide to follow is the one tagged on the item being queued after, or the current slide
    // for an untagged item. Example: A and B go on, C stops, A is current. After A's item comes
    // B's copy, after that C's, and after C's none.
    std::shared_ptr<Slide> reference;
    if (QueuedSlide* found = queuedSlide(after))
        reference = found->slide.lock();
    if (!reference)
        reference = slide_;
    // The ending of the slide before decides, so a chain stops where a slide does not go on.
    std::shared_ptr<Layer> ending = reference == slide_ ? current : baseLayerOf(reference, canvasInfo());
    std::shared_ptr<Slide> next = slideAfter(reference);
    if (!ending || ending->end() != LayerEnding::goNextSlide || !next)
        return nullptr;
    std::shared_ptr<Layer> nextLayer = baseLayerOf(next, canvasInfo());
    if (!nextLayer)
        return nullptr;
    // Any change to the next slide's state or to its base layer rebuilds the queue after the
    // current item, so the queued copy is made again under the new settings.
    std::weak_ptr<FrameSourceSlideQueue> weak =
        std::static_pointer_cast<FrameSourceSlideQueue>(shared_from_this());
    auto rebuild = [weak](const Notification&) {
        if (auto self = weak.lock())
            self->updateQueue(true);
    };
    QueuedSlide queued{{}, next, LayerMedia::mediaKey(*nextLayer), {}};
    queued.observers.emplace_back(std::string(stateDidChangeNotification), next.get(), rebuild);
    queued.observers.emplace_back(std::string(Layer::dataDidChangeNotification), nextLayer.get(), rebuild);
    return queueCopy(*nextLayer, std::move(queued));
}

// Each queued entry is a fresh copy of the asset, so the same media queued twice still gets two
// addresses, and that address keys queuedSlides_. Entries whose copy was released are pruned
// first, and insert_or_assign replaces an entry left on a reused address.
VideoQueueSource::Item FrameSourceSlideQueue::queueCopy(Layer& layer, QueuedSlide queued) {
    VideoQueueSource::Item asset = LayerMedia::makePlayerItem(layer);
    if (!asset)
        return nullptr;
    std::erase_if(queuedSlides_, [](const auto& entry) { return entry.second.item.expired(); });
    auto copy = std::make_shared<const VideoAsset>(*asset);
    queued.item = copy;
    queuedSlides_.insert_or_assign(copy.get(), std::move(queued));
    return copy;
}

FrameSourceSlideQueue::QueuedSlide* FrameSourceSlideQueue::queuedSlide(const VideoQueueSource::Item& item) {
    auto found = item ? queuedSlides_.find(item.get()) : queuedSlides_.end();
    // An entry whose item is gone may share the address of a newer item it never tagged.
    if (found == queuedSlides_.end() || found->second.item.lock() != item)
        return nullptr;
    return &found->second;
}

// The key is adopted before setSlide so updateFromLayer keeps the base. The entry's observers go
// because the slide becomes current and its own observer takes over. requeue is off so the
// followers queued behind it stay, and tags for earlier slides are forgotten.
void FrameSourceSlideQueue::currentItemDidChange() {
    auto* queue = dynamic_cast<VideoQueueSource*>(base().get());
    QueuedSlide* found = queuedSlide(queue ? queue->currentItem() : nullptr);
    std::shared_ptr<Slide> slide = found ? found->slide.lock() : nullptr;
    if (slide && found->mediaKey && lists(slide)) {
        // The base already plays the slide's media: the new layer must not rebuild it.
        adoptMediaKey(found->mediaKey);
        found->observers.clear();
        setSlide(slide, false);
        forgetQueuedSlidesBefore(*slide);
    }
    FrameSourceLayer::currentItemDidChange();
}

// Drops entries whose slide is gone or lies before the given slide in the list; entries for slides
// not in the list find end() and are kept.
void FrameSourceSlideQueue::forgetQueuedSlidesBefore(const Slide& slide) {
    auto position = [this](const Slide* s) {
        return std::find_if(slides_.begin(), slides_.end(),
                            [s](const auto& each) { return each.get() == s; });
    };
    auto current = position(&slide);
    std::erase_if(queuedSlides_, [&](const auto& entry) {
        auto queued = entry.second.slide.lock();
        return !queued || position(queued.get()) < current;
    });
}

// The current slide, the one before it and up to preloadReach after it. With five slides and the
// first current, the previous is the fifth: (0 + 5 - 1) % 5 = 4. With one slide it appears twice,
// and updatePreloadedBases skips the repeat by its media key.
FrameSourceSlideQueue::Slides FrameSourceSlideQueue::slidesNearCurrent() const {
    auto current = std::find(slides_.begin(), slides_.end(), slide_);
    if (current == slides_.end())
        return {};
    const std::size_t count = slides_.size();
    const std::size_t index = std::size_t(current - slides_.begin());
    // The slide before wraps round as the operator's "previous" does; those after do not.
    Slides near{slides_[(index + count - 1) % count], slide_};
    for (std::size_t step = 1; step <= preloadReach && index + step < count; ++step)
        near.push_back(slides_[index + step]);
    return near;
}

// Rebuilt from scratch on each call. Sources for media still near the current slide are carried
// over from `previous`; the rest go when `previous` is released. There is one source per media
// key, and each is asked to preroll.
void FrameSourceSlideQueue::updatePreloadedBases() {
    PreloadedBases previous = std::move(preloadedBases_);
    preloadedBases_.clear();
    for (const auto& slide : slidesNearCurrent()) {
        for (const auto& [identifier, layer] : slide->baseLayers()) {
            std::optional<MediaKey> key = LayerMedia::mediaKey(*layer);
            if (!key || preloadedBases_.contains(*key))
                continue;
            // A stream the base plays is not opened a second time beside it: its source may take
            // one client, and a reload would ask it twice.
            if (layer->kind() == LayerKind::videoStream && key == currentMediaKey())
                continue;
            std::shared_ptr<FrameSource> source;
            // A source whose file gave way on a full cache is let go: its room comes free once closed.
            if (auto kept = previous.find(*key); kept != previous.end() && !LayerMedia::fileGone(*layer))
                source = kept->second;
            else
                source = buildMedia(layer.get());
            if (!source)
                continue;
            source->setWantsPrerolling(true);
            preloadedBases_.emplace(std::move(*key), std::move(source));
        }
    }
}

// A preloaded source for the same media key is taken over and leaves the map; the refill is posted
// for a later turn rather than run here.
std::shared_ptr<FrameSource> FrameSourceSlideQueue::makeBase(Layer* layer) {
    std::optional<MediaKey> key = layer ? LayerMedia::mediaKey(*layer) : std::nullopt;
    auto found = key ? preloadedBases_.find(*key) : preloadedBases_.end();
    if (found == preloadedBases_.end())
        return FrameSourceLayer::makeBase(layer);
    std::shared_ptr<FrameSource> base = std::move(found->second);
    preloadedBases_.erase(found);
    // The next entry into this media finds a prerolled source again.
    mainQueue().post(
        [weak = std::weak_ptr(std::static_pointer_cast<FrameSourceSlideQueue>(shared_from_this()))] {
            if (auto self = weak.lock())
                self->updatePreloadedBases();
        });
    return base;
}

// Preloads are brought up to date first, so the base rebuild that follows can take over a fresh
// one.
void FrameSourceSlideQueue::refreshMedia() {
    updatePreloadedBases();
    FrameSourceLayer::refreshMedia();
    // The next slide's video may be ready now to follow the current one without a gap.
    updateQueue(false);
}

// Preloaded sources that failed on the arrived file are dropped, so the refill builds them again
// from it.
void FrameSourceSlideQueue::fileDidArrive(const MediaResolver::Location& location) {
    bool dropped = false;
    for (const auto& slide : slidesNearCurrent())
        for (const auto& [identifier, layer] : slide->baseLayers()) {
            const std::optional<MediaKey> key = LayerMedia::mediaKey(*layer);
            auto found = key ? preloadedBases_.find(*key) : preloadedBases_.end();
            if (found != preloadedBases_.end() && LayerMedia::failedOn(*found->second, *layer, location)) {
                preloadedBases_.erase(found);
                dropped = true;
            }
        }
    if (dropped)
        updatePreloadedBases();
}

// The current media's preloaded source is dropped first; otherwise makeBase would hand that same
// source back instead of a new one.
void FrameSourceSlideQueue::reloadMedia() {
    if (const std::optional<MediaKey> key = layer() ? LayerMedia::mediaKey(*layer()) : std::nullopt)
        preloadedBases_.erase(*key);
    FrameSourceLayer::reloadMedia();
    updatePreloadedBases();
}

// Preloaded sources are advanced on the same host time as the base while they wait.
void FrameSourceSlideQueue::advance(double hostTime) {
    FrameSourceLayer::advance(hostTime);
    for (const auto& [key, source] : preloadedBases_)
        source->advance(hostTime);
}

} // namespace tandrel

/*
 * Plays queued video assets through one queue player and, for each host time, hands out the
 * picture that the playing item's video output has for that moment. Each asset becomes a player
 * item with its own output and is recorded in assets_ by item address; entries are dropped once
 * their items leave the queue. With two or more items the player moves on by itself. With one
 * item, a periodic observer stops it at either end and tells the delegate. Player callbacks re-arm
 * that watch, preroll a paused ready queue and post the notifications.
 */
#include "engine/playback/FrameSourceAVQueue.h"

#include "engine/LayerGeometry.h"
#include "engine/av/VideoOutput.h"
#include "model/foundation/NotificationCenter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tandrel {

namespace {

constexpr double minimumTimescale = 600;

std::string urlOf(const MediaResolver::Location& location) {
    if (const auto* path = std::get_if<std::filesystem::path>(&location))
        return path->string();
    return std::get<std::string>(location);
}

} // namespace

FrameSourceAVQueue::FrameSourceAVQueue() {
    // The player starts where the source does: silent until its owner gives it a volume.
    player_.setVolume(volume());
    player_.onStatusChange = [this] { statusDidChange(); };
    player_.onCurrentItemChange = [this] { currentItemDidChange(); };
    // The end is watched from the length the item's pictures give, once its decoding finds it.
    player_.onCurrentItemLengthChange = [this] { updateEndBehaviour(); };
}

// Preroll completions hold only a weak reference to alive_, so one that arrives after destruction
// returns before touching members; pending prerolls are also cancelled.
FrameSourceAVQueue::~FrameSourceAVQueue() {
    *alive_ = false;
    player_.cancelPendingPrerolls();
}

std::shared_ptr<FrameSourceAVQueue> FrameSourceAVQueue::make(Item first) {
    auto source = std::make_shared<FrameSourceAVQueue>();
    if (first)
        source->insert(std::move(first));
    return source;
}

std::shared_ptr<av::PlayerItem> FrameSourceAVQueue::makeItem(const VideoAsset& asset) {
    // With a range, the item plays only that start and duration. The orientation is copied so that
    // aquireNextFrame can turn the pictures upright.
    std::shared_ptr<av::PlayerItem> item =
        asset.range ? std::make_shared<av::PlayerItem>(urlOf(asset.location), asset.range->start,
                                                       asset.range->duration)
                    : std::make_shared<av::PlayerItem>(urlOf(asset.location));
    item->orientation = asset.orientation;
    return item;
}

void FrameSourceAVQueue::insert(std::shared_ptr<av::PlayerItem> item, const av::PlayerItem* after) {
    // Every item gets its own output before it is queued, because aquireNextFrame reads the first
    // output of whichever item is playing.
    item->addOutput(std::make_shared<av::VideoOutput>(*item));
    // This is checked before inserting, since inserting makes the queue non-empty. A first item
    // resets the preroll state so that it can be prerolled in its own right.
    const bool intoEmptyQueue = after == nullptr && player_.items().empty();
    player_.insert(std::move(item), after);
    if (intoEmptyQueue) {
        isPrerolling_ = false;
        isPrerolled = false;
        preroll();
    }
    updateEndBehaviour();
}

VideoQueueSource::Item FrameSourceAVQueue::lastItem() const {
    if (player_.items().empty())
        return nullptr;
    auto found = assets_.find(player_.items().back().get());
    return found == assets_.end() ? nullptr : found->second;
}

bool FrameSourceAVQueue::failedOn(const MediaResolver::Location& location) const {
    const Item item = currentItem();
    return item && item->location == location && player_.status() == av::QueuePlayer::Status::failed;
}

VideoQueueSource::Item FrameSourceAVQueue::currentItem() const {
    auto found = assets_.find(player_.currentItem());
    return found == assets_.end() ? nullptr : found->second;
}

void FrameSourceAVQueue::insert(Item item) {
    if (!item)
        return;
    std::shared_ptr<av::PlayerItem> playerItem = makeItem(*item);
    assets_.emplace(playerItem.get(), std::move(item));
    const av::PlayerItem* last = player_.items().empty() ? nullptr : player_.items().back().get();
    insert(std::move(playerItem), last);
}

void FrameSourceAVQueue::removeItemsAfterCurrent() {
    // Removes items from the back until only the front item is left. It then forgets the removed
    // items' assets, and with one item the end watch takes over.
    while (player_.items().size() > 1)
        player_.remove(*player_.items().back());
    forgetDepartedItems();
    updateEndBehaviour();
}

void FrameSourceAVQueue::forgetDepartedItems() {
    std::erase_if(assets_, [this](const auto& entry) {
        const auto& items = player_.items();
        return std::none_of(items.begin(), items.end(),
                            [&](const auto& i) { return i.get() == entry.first; });
    });
}

double FrameSourceAVQueue::queuedDuration() const {
    double total = 0;
    const auto& items = player_.items();
    // Starts at index 1 to skip the current item. Unknown (NaN) durations are left out, while an
    // infinite one makes the total infinite. For example, items of 10 s, unknown and 5 s after the
    // current one give 15.
    for (std::size_t i = 1; i < items.size(); ++i)
        if (!std::isnan(items[i]->duration()))
            total += items[i]->duration();
    return total;
}

void FrameSourceAVQueue::setRate(float rate) {
    FrameSource::setRate(rate);
    applyRate();
}

void FrameSourceAVQueue::setVolume(float volume) {
    FrameSource::setVolume(volume);
    player_.setVolume(volume);
}

void FrameSourceAVQueue::setWantsPrerolling(bool wants) {
    FrameSource::setWantsPrerolling(wants);
    preroll();
}

std::optional<double> FrameSourceAVQueue::currentTime() const {
    return player_.currentTime();
}

std::optional<double> FrameSourceAVQueue::duration() const {
    const av::PlayerItem* item = player_.currentItem();
    if (!item)
        return std::nullopt;
    return item->duration();
}

double FrameSourceAVQueue::seekTolerance() const {
    const av::PlayerItem* item = player_.currentItem();
    // Timescales below 600 are raised to 600. A 25-tick item therefore gets 2/600 ≈ 3.3 ms, and a
    // 30000-tick item gets 2/30000 ≈ 0.067 ms.
    const double timescale =
        item && item->timescale() > minimumTimescale ? item->timescale() : minimumTimescale;
    return 2 / timescale;
}

void FrameSourceAVQueue::seek(double seconds) {
    player_.seek(seconds, seekTolerance(), seekTolerance());
}

void FrameSourceAVQueue::step(long count, std::function<void(double)> completion) {
    const av::PlayerItem* item = player_.currentItem();
    if (!item)
        return;
    if (completion) {
        // The completion runs from an observer that ticks once per timescale unit. It reports the
        // time reached, then resets its own token so that it reports once.
        stepObserver_ = player_.addPeriodicTimeObserver(1.0 / item->timescale(),
                                                        [this, completion = std::move(completion)](double) {
                                                            completion(player_.currentTime());
                                                            stepObserver_.reset();
                                                        });
    }
    player_.step(count);
}

void FrameSourceAVQueue::applyRate() {
    if (player_.rate() == rate())
        return;
    player_.setRate(rate());
    // The delay shrinks as speed grows: rate 2 gives 0.505 s, rate −0.5 gives 2.02 s, and a paused
    // source has none.
    stallingDelay = rate() != 0 ? std::optional(1.01 / std::abs(rate())) : std::nullopt;
    updateEndBehaviour();
}

void FrameSourceAVQueue::updateEndBehaviour() {
    const auto& items = player_.items();
    if (items.size() >= 2) {
        player_.setActionAtItemEnd(av::QueuePlayer::ActionAtItemEnd::advance);
        endBoundaryObserver_.reset();
        return;
    }
    player_.setActionAtItemEnd(av::QueuePlayer::ActionAtItemEnd::none);
    const double end = items.empty() ? 0 : items.front()->duration();
    // An empty queue gets no end watch. Neither does a single item whose length is zero, unknown
    // (NaN fails end > 0) or infinite, as an endless stream's is.
    if (items.empty() || !(end > 0) || !std::isfinite(end)) {
        endBoundaryObserver_.reset();
        return;
    }
    endBoundaryObserver_ = player_.addPeriodicTimeObserver(end, [this, end](double) { checkBoundary(end); });
}

void FrameSourceAVQueue::checkBoundary(double end) {
    const double now = player_.currentTime();
    const double rate = player_.rate();
    // Only the end the play head moves toward counts: at or before 0 while reversing, or at or
    // past the end while playing forward. The player is stopped and pinned exactly on that end.
    if (now <= 0 && rate < 0) {
        player_.setRate(0);
        player_.seek(0, seekTolerance(), seekTolerance());
    } else if (now >= end && rate > 0) {
        player_.setRate(0);
        player_.seek(end, seekTolerance(), seekTolerance());
    } else {
        return;
    }
    stallingDelay = std::nullopt;
    if (auto owner = delegate.lock())
        owner->frameSourceDidReachEnd(*this);
}

void FrameSourceAVQueue::preroll() {
    // Prerolls only a paused, ready, non-empty queue that wants it and is neither prerolling nor
    // prerolled. A failed preroll blocks later attempts for as long as prerollFailed stays set.
    if (isPrerolling_ || isPrerolled || prerollFailed || !wantsPrerolling() ||
        player_.status() != av::QueuePlayer::Status::readyToPlay || player_.items().empty() || rate() != 0)
        return;
    isPrerolling_ = true;
    player_.preroll(1.0, [this, alive = std::weak_ptr(alive_)](bool finished) {
        if (!alive.lock())
            return;
        isPrerolling_ = false;
        isPrerolled = finished;
        if (!finished)
            prerollFailed = true;
    });
}

void FrameSourceAVQueue::statusDidChange() {
    if (player_.status() == av::QueuePlayer::Status::failed) {
        toldShown_ = false;
        NotificationCenter::defaultCenter().post(pipelineStalledNotification, this);
        return;
    }
    // The item's length is known once it is open: the end can be watched from now on.
    updateEndBehaviour();
    preroll();
}

void FrameSourceAVQueue::currentItemDidChange() {
    // The flag is cleared so that the new item's first picture is announced. The assets of items
    // that left are dropped before listeners ask for the current one.
    toldShown_ = false;
    forgetDepartedItems();
    updateEndBehaviour();
    NotificationCenter::defaultCenter().post(changedItemNotification, this);
}

std::optional<Frame> FrameSourceAVQueue::aquireNextFrame(double hostTime) {
    const av::QueuePlayer::ItemTime at = player_.itemTimeForHostTime(hostTime);
    if (!at.item || at.item->outputs().empty())
        return std::nullopt;
    av::VideoOutput& output = *at.item->outputs().front();
    if (!output.hasNewPicture(at.time))
        return std::nullopt;
    av::VideoPicturePointer picture = output.copyPicture(at.time);
    if (!picture)
        return std::nullopt;
    // didShowMedia is posted once per item: the first picture sets the flag, and a change of item
    // or a failure clears it.
    if (!std::exchange(toldShown_, true))
        NotificationCenter::defaultCenter().post(didShowMediaNotification, this);
    ImageRecipe image = ImageRecipe::video(picture);
    const auto orientation = ImageOrientation(at.item->orientation);
    if (orientation != ImageOrientation::up)
        image = image.transformed(orientationTransform(orientation, image.extent()));
    return Frame{std::move(image), at.item->highDynamicRange() || picture->highDynamicRange, false};
}

} // namespace tandrel

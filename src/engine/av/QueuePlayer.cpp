/*
 * Plays a queue of PlayerItems, with the current item at the head and the item after it opened
 * early so the join is seamless. Item time is kept as an anchor pair and a rate: time =
 * timeAnchor_ + effectiveRate() * (host seconds - hostAnchor_), re-anchored at every seek, rate
 * change or join. A main-queue timer at the current item's computed end advances the queue, and
 * the audio sink pulls sound through pullSound, splicing in the next item's sound at the join.
 * Periodic time observers live in a registry shared with their tokens, and preroll completions are
 * delivered a main-queue turn later, only while the player lives.
 */
#include "engine/av/QueuePlayer.h"

#include "engine/av/AudioTrack.h"
#include "engine/av/FFmpegInput.h"
#include "engine/av/SameInstant.h"
#include "model/foundation/HostClock.h"
#include "model/foundation/MainQueue.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tandrel::av {

namespace {

// Timers fire a hair after the instant they wait for, so that the time read in them has reached it.
constexpr double timerMargin = 2e-9;

// False for NaN (a length not yet known) and for infinity (a stream without end), so neither is
// used to clamp or to schedule an end.
bool isNumber(double value) {
    return std::isfinite(value);
}

} // namespace

// Held by the player through a shared_ptr and by tokens through a weak_ptr, so a token that
// outlives the player removes nothing.
struct TimeObserverToken::Registry {
    struct Entry {
        std::uint64_t id;
        double interval;
        std::function<void(double)> callback;
        TimerHandle timer;
    };

    // Linear search by id; null once the observer was removed, for example by its own callback.
    Entry* find(std::uint64_t id) {
        auto found =
            std::find_if(entries.begin(), entries.end(), [id](const auto& e) { return e->id == id; });
        return found == entries.end() ? nullptr : found->get();
    }
    void remove(std::uint64_t id) {
        std::erase_if(entries, [id](const auto& e) { return e->id == id; });
    }
    // A copy of the ids, so that firing or rescheduling may remove entries without disturbing the
    // loop.
    std::vector<std::uint64_t> ids() const {
        std::vector<std::uint64_t> all;
        for (const auto& e : entries)
            all.push_back(e->id);
        return all;
    }

    std::vector<std::unique_ptr<Entry>> entries;
    // Starts at 1 and only grows, so an id is never handed out twice.
    std::uint64_t nextId = 1;
};

// Drops this token's own observer first, then takes the other's; clearing the other's owner keeps
// it from removing the moved observer later.
TimeObserverToken& TimeObserverToken::operator=(TimeObserverToken&& other) noexcept {
    if (this != &other) {
        reset();
        owner_ = std::move(other.owner_);
        id_ = other.id_;
        other.owner_.reset();
    }
    return *this;
}

// Does nothing for the registry once the player that owned it is gone.
void TimeObserverToken::reset() {
    if (auto registry = owner_.lock())
        registry->remove(id_);
    owner_.reset();
}

QueuePlayer::QueuePlayer(std::unique_ptr<AudioSink> sink)
    : observers_(std::make_shared<TimeObserverToken::Registry>()), sink_(std::move(sink)) {}

QueuePlayer::~QueuePlayer() {
    *alive_ = false;
    // The sink's callback captures this player, so it is stopped here, but only if setRate ever
    // started it.
    if (sinkStarted_)
        sink_->stop();
}

double QueuePlayer::hostSeconds() {
    return std::chrono::duration<double>(hostClock().now()).count();
}

// Time runs only once the item is open and holds its first few pictures (or all there are).
bool QueuePlayer::canRun(const PlayerItem& item) {
    return item.status() == PlayerItem::Status::readyToPlay && item.isDecodedAhead();
}

double QueuePlayer::effectiveRate() const {
    // Zero until the current item can run, so the clock holds still while it opens; restarting at
    // its anchor avoids a jump.
    return currentReady_ ? rate_ : 0;
}

// Example: timeAnchor_ 2, hostAnchor_ 100, rate 2 and host time 101.5 give item time 5; negative
// rates run it backward.
double QueuePlayer::unclampedTimeAt(double hostTime) const {
    return timeAnchor_ + effectiveRate() * (hostTime - hostAnchor_);
}

double QueuePlayer::currentTime() const {
    const PlayerItem* item = currentItem();
    if (!item)
        return 0;
    const double time = std::max(0.0, unclampedTimeAt(hostSeconds()));
    // Only clamped from below when the length is unknown or infinite.
    return isNumber(item->duration()) ? std::min(time, item->duration()) : time;
}

QueuePlayer::ItemTime QueuePlayer::itemTimeForHostTime(double hostTime) const {
    PlayerItem* item = currentItem();
    if (!item)
        return {};
    const double time = unclampedTimeAt(hostTime);
    const double duration = item->duration();
    // Past the end, when the player advances and a next item exists, the host time maps into that
    // item: length 10 and time 10.3 give the next item at 0.3, before the end timer has run.
    if (isNumber(duration) && time >= duration - sameInstant && effectiveRate() > 0 &&
        actionAtItemEnd_ == ActionAtItemEnd::advance && items_.size() >= 2)
        return {items_[1].get(), std::max(0.0, time - duration)};
    return {item, std::clamp(time, 0.0, isNumber(duration) ? duration : time)};
}

void QueuePlayer::reanchor(double time) {
    // Later reads continue from `time` at the current host instant, so the clock stays continuous
    // when the rate changes.
    hostAnchor_ = hostSeconds();
    timeAnchor_ = time;
}

void QueuePlayer::insert(std::shared_ptr<PlayerItem> item, const PlayerItem* after) {
    // An `after` not in the queue (or null) appends the item at the end.
    auto at = std::find_if(items_.begin(), items_.end(), [after](const auto& i) { return i.get() == after; });
    const bool becomesCurrent = items_.empty();
    PlayerItem* raw = item.get();
    // The item reports its news through this player; the callback captures both pointers.
    raw->onChange = [this, raw] { itemDidChange(*raw); };
    items_.insert(at == items_.end() ? items_.end() : at + 1, std::move(item));
    activateHead();
    if (becomesCurrent) {
        reanchor(0);
        // NaN so the first length the item learns is always told.
        toldLength_ = std::numeric_limits<double>::quiet_NaN();
        currentReady_ = canRun(*raw);
        // Workers decode forward by default, so a reverse rate must ask for backward decoding.
        if (rate_ < 0)
            raw->restart(0, PlayerItem::Direction::backward);
        updateStatus();
        if (onCurrentItemChange)
            onCurrentItemChange();
        timeDidJump();
    }
    scheduleItemEnd();
}

void QueuePlayer::remove(const PlayerItem& item) {
    auto at = std::find_if(items_.begin(), items_.end(), [&](const auto& i) { return i.get() == &item; });
    if (at == items_.end())
        return;
    // Any item but the current one simply leaves; the head may become openable differently, so
    // activation and the end timer are redone.
    if (at != items_.begin()) {
        items_.erase(at);
        activateHead();
        scheduleItemEnd();
        return;
    }
    // Removing the current item is a join at this instant: the next item starts at 0 now.
    advanceToNextItem(hostSeconds());
}

void QueuePlayer::removeAllItems() {
    if (items_.empty())
        return;
    items_.clear();
    itemEndTimer_.cancel();
    reanchor(0);
    currentReady_ = false;
    // With no current item, pending prerolls are delivered (as not finished).
    finishPrerolls();
    if (onCurrentItemChange)
        onCurrentItemChange();
}

// The item after `current` is opened ahead only when `current` is local media or has a known
// finite length.
bool QueuePlayer::opensAfter(const PlayerItem& current) {
    return namesLocalMedia(current.url()) ||
           (current.status() == PlayerItem::Status::readyToPlay && isNumber(current.duration()));
}

void QueuePlayer::activateHead() {
    // At most the current item and the one after it decode at a time.
    for (std::size_t i = 0; i < std::min<std::size_t>(2, items_.size()); ++i) {
        if (i == 1 && !opensAfter(*items_[0]))
            break;
        items_[i]->activate();
        // Sound tempo follows a forward rate; backward or stopped it stays at 1.
        items_[i]->activateSound(sink_->format(), rate_ > 0 ? rate_ : 1);
    }
}

void QueuePlayer::restartSound(double time) {
    PlayerItem* item = currentItem();
    if (!item || !item->sound())
        return;
    // Stopped or backward, the sound keeps the tempo it has.
    const double tempo = rate_ > 0 ? rate_ : item->sound()->tempo();
    item->sound()->restart(time, tempo);
}

void QueuePlayer::pullSound(float* samples, std::size_t frames, double hostTime) {
    // Sound plays forward only; backwards and stopped are silent.
    const double rate = effectiveRate();
    const ItemTime at = itemTimeForHostTime(hostTime);
    if (rate <= 0 || !at.item || !at.item->sound())
        return;
    // Example at 48000 Hz, rate 1, length 10 and at.time 9.99: own = round(0.01 * 48000) = 480
    // frames from this item, and the rest from the next item starting at 9.99 + 480/48000 - 10 =
    // 0.
    const double frameSeconds = rate / sink_->format().sampleRate;
    const double duration = at.item->duration();
    std::size_t own = frames;
    // Across the end of an item the player advances from, the rest comes from the next item.
    PlayerItem* next =
        at.item == currentItem() && actionAtItemEnd_ == ActionAtItemEnd::advance && items_.size() >= 2
            ? items_[1].get()
            : nullptr;
    if (next && next->sound() && isNumber(duration))
        own = std::min(frames, std::size_t(std::max(0.0, std::round((duration - at.time) / frameSeconds))));
    at.item->sound()->read(samples, own, at.time, volume_);
    if (own < frames && next && next->sound())
        next->sound()->read(samples + own * std::size_t(sink_->format().channels), frames - own,
                            at.time + double(own) * frameSeconds - duration, volume_);
}

void QueuePlayer::setRate(double rate) {
    if (rate == rate_)
        return;
    // Anchored at the current time under the old rate before it changes, so the time does not
    // jump.
    reanchor(currentTime());
    rate_ = rate;
    const auto wanted = rate < 0 ? PlayerItem::Direction::backward : PlayerItem::Direction::forward;
    // A rate of 0 keeps whatever direction was decoding.
    if (PlayerItem* item = currentItem(); item && rate != 0 && item->direction() != wanted)
        item->restart(timeAnchor_, wanted);
    if (rate > 0) {
        if (PlayerItem* item = currentItem(); item && item->sound() && item->sound()->tempo() != rate)
            restartSound(timeAnchor_);
        // The next item's sound is ready at the new tempo when the join comes.
        if (items_.size() >= 2 && items_[1]->sound() && items_[1]->sound()->tempo() != rate)
            items_[1]->sound()->restart(0, rate);
        // The sink starts once, on the first forward rate, and runs until the player is destroyed.
        if (!std::exchange(sinkStarted_, true))
            sink_->start([this](float* samples, std::size_t frames, double hostTime) {
                pullSound(samples, frames, hostTime);
            });
    }
    timeDidJump();
    scheduleItemEnd();
}

void QueuePlayer::setActionAtItemEnd(ActionAtItemEnd action) {
    actionAtItemEnd_ = action;
    scheduleItemEnd();
}

void QueuePlayer::seek(double time, double, double) {
    PlayerItem* item = currentItem();
    if (!item)
        return;
    // The tolerance arguments are not used; the target is clamped to [0, length] when the length
    // is known.
    time = std::max(0.0, time);
    if (isNumber(item->duration()))
        time = std::min(time, item->duration());
    reanchor(time);
    item->restart(time, rate_ < 0 ? PlayerItem::Direction::backward : PlayerItem::Direction::forward);
    restartSound(time);
    timeDidJump();
    scheduleItemEnd();
}

void QueuePlayer::step(long count) {
    PlayerItem* item = currentItem();
    if (!item)
        return;
    // Stepping pauses first. Example with frames of 1/30 s at time 1.0: index floor(30 + 1e-6) =
    // 30, so a step of 1 targets 31/30; the 1e-6 absorbs rounding.
    setRate(0);
    const double frame = item->frameDuration();
    const double index = std::floor(currentTime() / frame + 1e-6);
    double target = std::max(0.0, (index + double(count)) * frame);
    if (isNumber(item->duration()))
        target = std::min(target, std::max(0.0, std::floor(item->duration() / frame - 1e-6) * frame));
    seek(target, 0, 0);
}

void QueuePlayer::scheduleItemEnd() {
    itemEndTimer_.cancel();
    const PlayerItem* item = currentItem();
    if (!item || actionAtItemEnd_ != ActionAtItemEnd::advance || effectiveRate() <= 0 ||
        !isNumber(item->duration()))
        return;
    // The host instant the item time reaches the length: hostAnchor_ 100, timeAnchor_ 4, length 10
    // and rate 2 give 103.
    const double endHost = hostAnchor_ + (item->duration() - timeAnchor_) / effectiveRate();
    itemEndTimer_ = mainQueue().scheduleTimer(Seconds(std::max(0.0, endHost - hostSeconds()) + timerMargin),
                                              [this, endHost] { advanceToNextItem(endHost); });
}

void QueuePlayer::advanceToNextItem(double endHostTime) {
    // The finished item leaves the queue; its worker ends with it.
    items_.erase(items_.begin());
    // Anchored at the end's host time rather than now, so a late timer does not shift the next
    // item's time or the sound.
    hostAnchor_ = endHostTime;
    timeAnchor_ = 0;
    toldLength_ = std::numeric_limits<double>::quiet_NaN();
    PlayerItem* item = currentItem();
    // A join keeps time running once the next item is open: it has decoded ahead while the
    // finished one played, and holding the time there would break the sound.
    currentReady_ = item && item->status() == PlayerItem::Status::readyToPlay;
    // The new current item plays forward from 0, whatever direction it was left in.
    if (item && item->direction() != PlayerItem::Direction::forward)
        item->restart(0, PlayerItem::Direction::forward);
    activateHead();
    if (item && item->sound() && rate_ > 0 && item->sound()->tempo() != rate_)
        restartSound(0);
    updateStatus();
    if (onCurrentItemChange)
        onCurrentItemChange();
    timeDidJump();
    scheduleItemEnd();
}

void QueuePlayer::itemDidChange(PlayerItem& item) {
    if (&item != currentItem())
        return;
    // News may make the head's length known, letting the next item open.
    activateHead();
    if (!currentReady_ && canRun(item)) {
        // Time starts running now that there is enough to play (see the header).
        hostAnchor_ = hostSeconds();
        currentReady_ = true;
        const std::optional<double> earliest = item.earliestPictureTime();
        // An endless stream whose first picture comes after the anchor starts its time there, with
        // the sound restarted to match.
        if (std::isinf(item.duration()) && item.direction() == PlayerItem::Direction::forward && earliest &&
            *earliest > timeAnchor_) {
            timeAnchor_ = *earliest;
            restartSound(timeAnchor_);
        }
        scheduleObservers();
    }
    // The item's length may have moved with what its worker found (a last picture that ends after
    // the header's length, pictures that end before it, or before a length the header left out).
    scheduleItemEnd();
    updateStatus();
    finishPrerolls();
    const double length = item.duration();
    // Told only when a finite length differs from the last one told.
    if (isNumber(length) && length != std::exchange(toldLength_, length) && onCurrentItemLengthChange)
        onCurrentItemLengthChange();
}

void QueuePlayer::updateStatus() {
    const PlayerItem* item = currentItem();
    if (!item)
        return;
    // A failure always wins; ready is reached only from unknown.
    Status status = status_;
    if (item->status() == PlayerItem::Status::failed) {
        status = Status::failed;
        error_ = item->error();
    } else if (canRun(*item) && status_ == Status::unknown) {
        status = Status::readyToPlay;
    }
    if (status == status_)
        return;
    status_ = status;
    if (onStatusChange)
        onStatusChange();
}

// The rate argument is not used.
void QueuePlayer::preroll(double, std::function<void(bool)> completion) {
    prerolls_.push_back(std::move(completion));
    finishPrerolls();
}

void QueuePlayer::finishPrerolls() {
    const PlayerItem* item = currentItem();
    // Held while the current item has no picture for the play position; one delivery is pending at
    // a time and takes every completion queued by then.
    if (prerolls_.empty() || (item && !item->isPrimed()) || prerollDeliveryPending_)
        return;
    // Delivered a turn later, unless cancelled in between.
    prerollDeliveryPending_ = true;
    deliverAfterTurn([this] {
        prerollDeliveryPending_ = false;
        const PlayerItem* current = currentItem();
        const bool finished = current && current->status() != PlayerItem::Status::failed;
        for (const auto& completion : std::exchange(prerolls_, {}))
            completion(finished);
    });
}

void QueuePlayer::cancelPendingPrerolls() {
    if (prerolls_.empty())
        return;
    // Cancelled completions are told false a turn later, never within this call.
    deliverAfterTurn([completions = std::exchange(prerolls_, {})] {
        for (const auto& completion : completions)
            completion(false);
    });
}

void QueuePlayer::deliverAfterTurn(std::function<void()> task) {
    // Tasks posted before the player was destroyed do nothing once alive_ is gone.
    mainQueue().post([alive = std::weak_ptr(alive_), task = std::move(task)] {
        if (alive.lock())
            task();
    });
}

TimeObserverToken QueuePlayer::addPeriodicTimeObserver(double interval,
                                                       std::function<void(double)> callback) {
    const std::uint64_t id = observers_->nextId++;
    observers_->entries.push_back(std::make_unique<TimeObserverToken::Registry::Entry>(
        TimeObserverToken::Registry::Entry{id, interval, std::move(callback), {}}));
    scheduleObserver(id);
    return TimeObserverToken(observers_, id);
}

void QueuePlayer::timeDidJump() {
    scheduleObservers();
    // Observers are rescheduled for the new time, then each fires once a turn later with it.
    deliverAfterTurn([this] {
        for (std::uint64_t id : observers_->ids())
            fireObserver(id);
    });
}

void QueuePlayer::scheduleObservers() {
    for (std::uint64_t id : observers_->ids())
        scheduleObserver(id);
}

void QueuePlayer::scheduleObserver(std::uint64_t id) {
    auto* entry = observers_->find(id);
    if (!entry)
        return;
    entry->timer.cancel();
    const double rate = effectiveRate();
    if (rate == 0 || !currentItem() || !(entry->interval > 0))
        return;
    const double time = unclampedTimeAt(hostSeconds());
    const double interval = entry->interval;
    // The next multiple of the interval in the direction of play: interval 0.5 at time 1.2 gives
    // 1.5 forward and 1.0 backward; at exactly 1.0 forward the 1e-9 skips to 1.5. The delay (next
    // - time) / rate is positive either way.
    const double next = rate > 0 ? (std::floor(time / interval + 1e-9) + 1) * interval
                                 : (std::ceil(time / interval - 1e-9) - 1) * interval;
    // Playing backward, no boundary lies below 0.
    if (rate < 0 && next < 0)
        return;
    entry->timer = mainQueue().scheduleTimer(Seconds((next - time) / rate + timerMargin), [this, id] {
        fireObserver(id);
        scheduleObserver(id);
    });
}

void QueuePlayer::fireObserver(std::uint64_t id) {
    // A copy: the callback may remove its own observer.
    if (auto* entry = observers_->find(id)) {
        auto callback = entry->callback;
        callback(currentTime());
    }
}

} // namespace tandrel::av

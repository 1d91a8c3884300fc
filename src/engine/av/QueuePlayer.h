#pragma once
// A player of an ordered queue of items, paced by the host clock. Its time runs from an anchor at
// its rate (0 stopped, negative backwards); the item at the head of the queue is current, and at
// its end the player either advances to the next item, gaplessly, or holds on the last picture.
// The current and the next item decode ahead on their own threads, except that the item after a
// network source opens only once that source is open and known to end: a live stream never ends,
// and one that fails is reloaded whole, so an item opened beside it would only ask its source again.
// Time holds while the current item has not decoded enough to start; it then runs from where it
// stood, or, for a stream without end whose first picture comes later (joined between its key
// pictures, which may lie tens of seconds apart), from that picture, its sound with it. Periodic time
// observers, status and current-item changes are delivered on the main thread. Main thread only.

#include "engine/av/AudioSink.h"
#include "engine/av/PlayerItem.h"
#include "model/foundation/TimerHandle.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tandrel::av {

class QueuePlayer;

// Keeps a periodic time observer installed; letting it go removes the observer.
class TimeObserverToken {
public:
    TimeObserverToken() = default;
    TimeObserverToken(TimeObserverToken&&) noexcept = default;
    TimeObserverToken& operator=(TimeObserverToken&& other) noexcept;
    ~TimeObserverToken() { reset(); }
    void reset();
    explicit operator bool() const { return !owner_.expired(); }

private:
    friend class QueuePlayer;
    struct Registry;
    TimeObserverToken(std::weak_ptr<Registry> owner, std::uint64_t id) : owner_(std::move(owner)), id_(id) {}
    std::weak_ptr<Registry> owner_;
    std::uint64_t id_ = 0;
};

class QueuePlayer {
public:
    enum class Status { unknown, readyToPlay, failed };
    enum class ActionAtItemEnd { advance, none };

    // The player's sound goes to `sink`.
    explicit QueuePlayer(std::unique_ptr<AudioSink> sink = makeAudioSink());
    ~QueuePlayer();
    QueuePlayer(const QueuePlayer&) = delete;
    QueuePlayer& operator=(const QueuePlayer&) = delete;

    // Inserts `item` after `after` (at the end when it is none or not queued).
    void insert(std::shared_ptr<PlayerItem> item, const PlayerItem* after);
    // Removes `item`; removing the current item makes the next one current.
    void remove(const PlayerItem& item);
    void removeAllItems();
    const std::vector<std::shared_ptr<PlayerItem>>& items() const { return items_; }
    PlayerItem* currentItem() const { return items_.empty() ? nullptr : items_.front().get(); }

    // Ready to play once the current item can run (see canRun).
    Status status() const { return status_; }
    // Why the player failed.
    const std::string& error() const { return error_; }
    // Time holds still until the current item can run: at the start, and at a join whose next item
    // was not yet open.
    bool isWaitingForCurrentItem() const { return currentItem() && !currentReady_; }

    double rate() const { return rate_; }
    void setRate(double rate);
    float volume() const { return volume_; }
    void setVolume(float volume) { volume_ = volume; }
    ActionAtItemEnd actionAtItemEnd() const { return actionAtItemEnd_; }
    void setActionAtItemEnd(ActionAtItemEnd action);

    // The current item's time now, within 0 and its duration; 0 without an item.
    double currentTime() const;
    // The item showing at `hostTime` (seconds of the host clock) and its time there: past the end
    // of an item the player advances from, the next one.
    struct ItemTime {
        PlayerItem* item = nullptr;
        double time = 0;
    };
    ItemTime itemTimeForHostTime(double hostTime) const;

    // Moves the current item to `time`; the tolerances allow the player to land that much before or
    // after it (pictures are always exact here).
    void seek(double time, double toleranceBefore, double toleranceAfter);
    // Stops and moves the current item by whole pictures (negative: back).
    void step(long count);

    // Calls `completion` on the main thread once the current item holds its first picture (true),
    // or could not (false). Only when ready to play.
    void preroll(double rate, std::function<void(bool finished)> completion);
    void cancelPendingPrerolls();

    // `callback` gets the current time each time the time crosses a multiple of `interval` while
    // playing, and after every jump (seek, step, change of rate or item).
    [[nodiscard]] TimeObserverToken addPeriodicTimeObserver(double interval,
                                                            std::function<void(double)> callback);

    // Main thread, after the change.
    std::function<void()> onStatusChange;
    std::function<void()> onCurrentItemChange;
    // The current item's length changed with what its decoding found (its header gave none, or
    // one its pictures do not keep).
    std::function<void()> onCurrentItemLengthChange;

    static double hostSeconds();

private:
    // The item's time may run: it is open and a few pictures are decoded ahead.
    static bool canRun(const PlayerItem& item);
    // The item after `current` may open now (see above).
    static bool opensAfter(const PlayerItem& current);
    double effectiveRate() const;
    double unclampedTimeAt(double hostTime) const;
    void reanchor(double time);
    void timeDidJump();
    void scheduleObservers();
    void scheduleObserver(std::uint64_t id);
    void fireObserver(std::uint64_t id);
    void scheduleItemEnd();
    void advanceToNextItem(double endHostTime);
    void activateHead();
    void itemDidChange(PlayerItem& item);
    void updateStatus();
    void finishPrerolls();
    void deliverAfterTurn(std::function<void()> task);
    // The current item's sound follows the rate and the time.
    void restartSound(double time);
    void pullSound(float* samples, std::size_t frames, double hostTime);

    std::vector<std::shared_ptr<PlayerItem>> items_;
    Status status_ = Status::unknown;
    std::string error_;
    double rate_ = 0;
    float volume_ = 1;
    ActionAtItemEnd actionAtItemEnd_ = ActionAtItemEnd::advance;
    // The current item's time is timeAnchor_ at hostAnchor_ and runs at rate_ from there.
    double hostAnchor_ = 0;
    double timeAnchor_ = 0;
    // Time holds still until the current item can run.
    bool currentReady_ = false;
    // The current item's length as last told (not a number until then).
    double toldLength_ = std::numeric_limits<double>::quiet_NaN();
    TimerHandle itemEndTimer_;
    std::vector<std::function<void(bool)>> prerolls_;
    bool prerollDeliveryPending_ = false;
    std::shared_ptr<TimeObserverToken::Registry> observers_;
    std::unique_ptr<AudioSink> sink_;
    bool sinkStarted_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tandrel::av

#pragma once
// The state an item shares with its worker thread, behind one mutex. Private to the player.

#include "engine/av/OpeningWorker.h"
#include "engine/av/PlayerItem.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tandrel::av {

struct PlayerItem::Shared : std::enable_shared_from_this<PlayerItem::Shared> {
    // Pictures decoded ahead in each direction.
    static constexpr std::size_t forwardCapacity = 6;
    static constexpr std::size_t backwardCapacity = 16;
    // Pictures decoded ahead before the item's time starts running: a large picture that takes
    // most of its display time to decode would otherwise start the clock on one picture and drop
    // the next ones while the decoder catches up.
    static constexpr std::size_t startingAhead = 3;

    PlayerItem* owner = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    // Also read, without the mutex, by the decoder's blocking reads.
    std::atomic<bool> stopping = false;

    // Written by the worker.
    Status status = Status::unknown;
    std::string error;
    double duration = 0;
    int timescale = 600;
    double frameDuration = 1.0 / 30;
    bool highDynamicRange = false;
    // Pictures in the order they show in the current direction.
    std::deque<VideoPicturePointer> pictures;
    // No picture comes after the last one queued, in this direction.
    bool exhausted = false;

    // Written by the main thread (with the mutex held); the worker serves each generation once,
    // and gives up a long decode when a newer one comes.
    std::atomic<std::uint64_t> generation = 0;
    double target = 0;
    Direction direction = Direction::forward;

    std::size_t capacity() const {
        return direction == Direction::forward ? forwardCapacity : backwardCapacity;
    }
    // The index in `pictures` of the picture due at `time`; call with the mutex held and pictures
    // present.
    std::size_t dueIndex(double time) const;

    // Tells the main thread, where the item takes the news up while it lives. Any thread, without
    // the mutex held.
    void postNews();
    // The item failed for `reason`, its pictures or its sound: the worker decodes no more. Any
    // thread, without the mutex held.
    void fail(const std::string& reason);

    OpeningWorker worker;
};

} // namespace tandrel::av

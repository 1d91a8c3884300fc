#include "media/DownloadTurns.h"

#include <algorithm>
#include <chrono>

namespace tandrel {

namespace {

std::mutex pauseMutex;
// Never destroyed, as the turns: downloads read them until the process is gone.
DownloadTurns::Pause& installedPause() {
    static DownloadTurns::Pause& pause = *new DownloadTurns::Pause;
    return pause;
}

} // namespace

DownloadTurns& downloadTurns() {
    static DownloadTurns& turns = *new DownloadTurns;
    return turns;
}

bool DownloadTurns::goesBefore(const DownloadTurn& a, const DownloadTurn& b) {
    const int rankA = a.rank;
    const int rankB = b.rank;
    return rankA != rankB ? rankA < rankB : a.order < b.order;
}

bool DownloadTurns::acquire(DownloadTurn& turn) {
    std::unique_lock lock(mutex_);
    turn.asked = true;
    waiting_.push_back(&turn);
    changed_.wait(lock, [&] { return turn.cancelled || mayTakeATurn(turn); });
    std::erase(waiting_, &turn);
    // The next in line may be the one now first, or one that waited for this one to ask.
    changed_.notify_all();
    if (turn.cancelled)
        return false;
    --free_;
    return true;
}

void DownloadTurns::release() {
    {
        std::lock_guard lock(mutex_);
        ++free_;
        ++releases_;
    }
    changed_.notify_all();
}

void DownloadTurns::enter(DownloadTurn& turn) {
    std::lock_guard lock(mutex_);
    turn.order = nextOrder_++;
    entered_.push_back(&turn);
}

void DownloadTurns::leave(DownloadTurn& turn) {
    {
        std::lock_guard lock(mutex_);
        std::erase(entered_, &turn);
    }
    changed_.notify_all();
}

bool DownloadTurns::soonerOnItsWay(const DownloadTurn& turn) const {
    return std::any_of(entered_.begin(), entered_.end(), [&](const DownloadTurn* other) {
        return other != &turn && (!other->asked || other->metFullVolume) && !other->pausing &&
               !other->cancelled && goesBefore(*other, turn);
    });
}

bool DownloadTurns::mayTakeATurn(const DownloadTurn& turn) const {
    const auto before = [&](const DownloadTurn* other) { return other != &turn && goesBefore(*other, turn); };
    if (soonerOnItsWay(turn))
        return false;
    if (!anyMetFullVolume())
        return free_ > 0 && std::none_of(waiting_.begin(), waiting_.end(), before);
    // On a full volume the one turn goes to the download needed soonest among those that met it,
    // whether it waits for the turn yet or is on its way back from the try it yielded (above): taken
    // by one needed later, the room it makes is given way again at once, its download wasted. One
    // that pauses does not hold the others.
    return free_ == concurrentTransfers && std::none_of(waiting_.begin(), waiting_.end(), before);
}

bool DownloadTurns::awaitsSooner(const DownloadTurn& turn) const {
    std::lock_guard lock(mutex_);
    return soonerOnItsWay(turn);
}

bool DownloadTurns::anyMetFullVolume() const {
    return std::any_of(entered_.begin(), entered_.end(),
                       [](const DownloadTurn* turn) { return turn->metFullVolume; });
}

void DownloadTurns::noteVolumeFull(DownloadTurn& turn) {
    std::lock_guard lock(mutex_);
    turn.metFullVolume = true;
}

bool DownloadTurns::othersTransferring() const {
    std::lock_guard lock(mutex_);
    return free_ < concurrentTransfers - 1;
}

std::uint64_t DownloadTurns::releases() const {
    std::lock_guard lock(mutex_);
    return releases_;
}

std::size_t DownloadTurns::waitingCount() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

bool DownloadTurns::isMostNeeded(const DownloadTurn& turn) const {
    std::lock_guard lock(mutex_);
    return std::none_of(entered_.begin(), entered_.end(), [&](const DownloadTurn* other) {
        return other != &turn && !other->cancelled && goesBefore(*other, turn);
    });
}

void DownloadTurns::changed() {
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

bool DownloadTurns::pause(DownloadTurn& turn, double seconds, bool forRoom) {
    Pause pause;
    {
        std::lock_guard lock(pauseMutex);
        pause = installedPause();
    }
    std::unique_lock lock(mutex_);
    // While it pauses, the downloads needed later it would go before may take the turn.
    turn.pausing = true;
    changed_.notify_all();
    bool going = true;
    if (pause) {
        lock.unlock();
        going = pause(seconds, turn.cancelled);
        lock.lock();
    } else {
        const std::uint64_t cuts = pauseCuts_;
        changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                          [&] { return turn.cancelled || (!forRoom && pauseCuts_ != cuts); });
    }
    turn.pausing = false;
    return going && !turn.cancelled;
}

void DownloadTurns::cutPausesShort() {
    std::lock_guard lock(mutex_);
    ++pauseCuts_;
    changed_.notify_all();
}

void DownloadTurns::setPause(Pause pause) {
    std::lock_guard lock(pauseMutex);
    installedPause() = std::move(pause);
}

} // namespace tandrel

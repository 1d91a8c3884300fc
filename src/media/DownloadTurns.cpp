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
    waiting_.push_back(&turn);
    changed_.wait(lock, [&] {
        return turn.cancelled ||
               (free_ > (anyMetFullVolume() ? concurrentTransfers - 1 : 0) &&
                std::none_of(waiting_.begin(), waiting_.end(), [&](const DownloadTurn* other) {
                    return other != &turn && goesBefore(*other, turn);
                }));
    });
    std::erase(waiting_, &turn);
    if (turn.cancelled) {
        changed_.notify_all(); // the next in line may be the one now first
        return false;
    }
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

bool DownloadTurns::pause(const DownloadTurn& turn, double seconds) {
    Pause pause;
    {
        std::lock_guard lock(pauseMutex);
        pause = installedPause();
    }
    if (pause)
        return pause(seconds, turn.cancelled);
    std::unique_lock lock(mutex_);
    const std::uint64_t cuts = pauseCuts_;
    changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                      [&] { return turn.cancelled || pauseCuts_ != cuts; });
    return !turn.cancelled;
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

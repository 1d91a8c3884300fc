#pragma once

// A host clock that moves only when told to, with the timers that wait on it: advance() fires the
// timers that fall due, in order of due time (equal times in scheduling order), with now() reading
// each timer's due time while it runs.

#include "model/foundation/HostClock.h"
#include "model/foundation/MainQueue.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace tandrel {

class FakeClock final : public HostClock {
public:
    explicit FakeClock(std::chrono::nanoseconds start = std::chrono::seconds(1)) : now_(start) {}

    std::chrono::nanoseconds now() const override { return now_.load(); }

    [[nodiscard]] TimerHandle schedule(Seconds delay, Task task);
    void advance(Seconds by);
    // Timers neither fired nor cancelled.
    std::size_t pendingTimerCount() const;

private:
    struct Timer {
        std::chrono::nanoseconds due;
        std::uint64_t sequence;
        std::shared_ptr<PendingTask> task;
    };

    // Read from any thread (a listener timing its log lines); the timers are the main thread's.
    std::atomic<std::chrono::nanoseconds> now_;
    std::uint64_t nextSequence_ = 0;
    std::vector<Timer> timers_;
};

} // namespace tandrel

#pragma once

// A main queue that runs posted tasks only when the test says so, one turn at a time. Timers wait
// on a FakeClock and fire when it advances.

#include "model/foundation/MainQueue.h"
#include "support/FakeClock.h"

#include <deque>
#include <mutex>

namespace tandrel {

class ManualMainQueue final : public MainQueue {
public:
    explicit ManualMainQueue(FakeClock& clock) : clock_(clock) {}

    void post(Task task) override;
    TimerHandle scheduleTimer(Seconds delay, Task task) override {
        return clock_.schedule(delay, std::move(task));
    }

    // Runs the tasks posted before this call, in order; tasks they post wait for the next turn.
    // Returns how many ran.
    std::size_t runOneTurn();
    // Runs turns until nothing is posted; a queue that never empties fails the test.
    std::size_t drain();
    std::size_t pendingTaskCount() const;

private:
    FakeClock& clock_;
    mutable std::mutex mutex_;
    std::deque<Task> tasks_;
};

// Installs a fake clock and a manual main queue as the process's for as long as it lives.
class FakeMainThread {
public:
    FakeMainThread();
    ~FakeMainThread();
    FakeMainThread(const FakeMainThread&) = delete;
    FakeMainThread& operator=(const FakeMainThread&) = delete;

    FakeClock clock;
    ManualMainQueue queue{clock};
};

} // namespace tandrel

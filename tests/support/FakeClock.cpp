/*
 * Keeps the timers as an unsorted list: schedule() stamps each task with its due time and a
 * sequence number, and advance() repeatedly picks the earliest due one, moves now to it and runs
 * it, then leaves now at the target. A task scheduled while another runs joins the list and fires
 * in the same advance if it falls due by then.
 */
#include "support/FakeClock.h"

#include <algorithm>

namespace tandrel {

namespace {

// Negative delays clamp to zero, so a timer is never due before now: -0.5 s gives 0 ns.
std::chrono::nanoseconds toNanoseconds(Seconds duration) {
    return std::max(std::chrono::nanoseconds(0), std::chrono::round<std::chrono::nanoseconds>(duration));
}

} // namespace

TimerHandle FakeClock::schedule(Seconds delay, Task task) {
    auto pending = std::make_shared<PendingTask>(std::move(task));
    timers_.push_back({now_.load() + toNanoseconds(delay), nextSequence_++, pending});
    return TimerHandle(pending);
}

void FakeClock::advance(Seconds by) {
    const auto end = now_.load() + toNanoseconds(by);
    std::erase_if(timers_, [](const Timer& timer) { return !timer.task->isPending(); });
    while (true) {
        auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
            return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
        });
        if (next == timers_.end() || next->due > end)
            break;
        now_ = std::max(now_.load(), next->due);
        // The task is taken out and its entry erased before it runs, because run() may schedule
        // more timers, and the push_back would invalidate `next`.
        auto task = std::move(next->task);
        timers_.erase(next);
        task->run();
    }
    now_ = end;
}

std::size_t FakeClock::pendingTimerCount() const {
    return std::count_if(timers_.begin(), timers_.end(),
                         [](const Timer& timer) { return timer.task->isPending(); });
}

} // namespace tandrel

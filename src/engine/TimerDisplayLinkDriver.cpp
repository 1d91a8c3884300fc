/*
 * Refreshes run from a chain of main-queue timers, each set one period after the time it reports.
 * stop cancels the pending timer and drops the callback.
 */
#include "engine/TimerDisplayLinkDriver.h"

#include "model/foundation/HostClock.h"
#include "model/foundation/MainQueue.h"

#include <chrono>

namespace tandrel {

namespace {

double hostNow() {
    return std::chrono::duration<double>(hostClock().now()).count();
}

} // namespace

void TimerDisplayLinkDriver::start(std::function<void(double)> refresh) {
    refresh_ = std::move(refresh);
    due_ = hostNow();
    scheduleAfter(due_);
}

void TimerDisplayLinkDriver::stop() {
    timer_.cancel();
    refresh_ = nullptr;
}

void TimerDisplayLinkDriver::scheduleAfter(double hostTime) {
    const double now = hostNow();
    due_ = hostTime + period_;
    if (due_ <= now)
        due_ = now + period_;
    timer_ = mainQueue().scheduleTimer(Seconds(due_ - now), [this] {
        const double time = due_;
        // The refresh may call stop, so the callback is checked again before the next timer is
        // set.
        if (refresh_)
            refresh_(time);
        if (refresh_)
            scheduleAfter(time);
    });
}

} // namespace tandrel

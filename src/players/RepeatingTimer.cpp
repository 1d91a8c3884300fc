#include "players/RepeatingTimer.h"

namespace tandrel {

void RepeatingTimer::start(Seconds period, Task tick) {
    period_ = period;
    tick_ = std::move(tick);
    schedule();
}

void RepeatingTimer::stop() {
    handle_.cancel();
    tick_ = nullptr;
}

std::optional<Seconds> RepeatingTimer::period() const {
    if (!isRunning())
        return std::nullopt;
    return period_;
}

void RepeatingTimer::schedule() {
    handle_ = mainQueue().scheduleTimer(period_, [this] {
        // The next tick is due before this one runs, so that a tick that restarts the timer wins.
        Task tick = tick_;
        schedule();
        tick();
    });
}

} // namespace tandrel

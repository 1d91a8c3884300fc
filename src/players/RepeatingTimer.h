#pragma once
// A timer on the main queue that fires every period until it is stopped or restarted. Each tick is
// scheduled from the due time of the one before, so ticks do not drift. Main thread only.
#include "model/foundation/MainQueue.h"

#include <optional>

namespace tandrel {

class RepeatingTimer {
public:
    // (Re)starts the timer: the first tick comes one period from now. The tick may stop or
    // restart the timer.
    void start(Seconds period, Task tick);
    void stop();
    bool isRunning() const { return handle_.isPending(); }
    // The period while running.
    std::optional<Seconds> period() const;

private:
    void schedule();

    Seconds period_{0};
    Task tick_;
    TimerHandle handle_;
};

} // namespace tandrel

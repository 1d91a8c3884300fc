#pragma once
// A refresh asked for many times runs once, a fixed delay after the first request that found none
// pending; letting the object go withdraws a pending run. Main thread only.
#include "model/foundation/MainQueue.h"

#include <functional>

namespace tandrel {

class DelayedRefresh {
public:
    DelayedRefresh(Seconds delay, std::function<void()> refresh);

    void request();
    bool isPending() const { return timer_.isPending(); }

private:
    Seconds delay_;
    std::function<void()> refresh_;
    TimerHandle timer_;
};

} // namespace tandrel

#include "app/DelayedRefresh.h"

namespace tandrel {

DelayedRefresh::DelayedRefresh(Seconds delay, std::function<void()> refresh)
    : delay_(delay), refresh_(std::move(refresh)) {}

void DelayedRefresh::request() {
    if (timer_.isPending())
        return;
    // The handle is ours: when we go, the timer goes with it.
    timer_ = mainQueue().scheduleTimer(delay_, [this] { refresh_(); });
}

} // namespace tandrel

#include "model/foundation/HostClock.h"

namespace tandrel {

namespace {

HostClock* installedClock = nullptr;

} // namespace

std::chrono::nanoseconds SteadyHostClock::now() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

HostClock& hostClock() {
    static SteadyHostClock steady;
    return installedClock ? *installedClock : steady;
}

void setHostClock(HostClock* clock) {
    installedClock = clock;
}

} // namespace tandrel

#include "model/foundation/HostClock.h"

#include <atomic>

namespace tandrel {

namespace {

// Read from any thread (posting, reading the clock); installed once at start-up.
std::atomic<HostClock*> installedClock = nullptr;

} // namespace

std::chrono::nanoseconds SteadyHostClock::now() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

HostClock& hostClock() {
    static SteadyHostClock& steady = *new SteadyHostClock;
    HostClock* clock = installedClock.load();
    return clock ? *clock : steady;
}

void setHostClock(HostClock* clock) {
    installedClock = clock;
}

} // namespace tandrel

#pragma once

// The monotonic host clock the model, playback and benchmarks read. The application may install
// another clock; tests install a fake one so that timings are checked without waiting.

#include <chrono>

namespace tandrel {

class HostClock {
public:
    virtual ~HostClock() = default;
    // Monotonic time in nanoseconds since an unspecified start.
    virtual std::chrono::nanoseconds now() const = 0;
};

// std::chrono::steady_clock: the default when nothing else is installed.
class SteadyHostClock final : public HostClock {
public:
    std::chrono::nanoseconds now() const override;
};

// The clock in use: the installed one, or a SteadyHostClock.
HostClock& hostClock();
// Installs `clock` (not owned; it must outlive its installation); nullptr returns to the default.
void setHostClock(HostClock* clock);

} // namespace tandrel

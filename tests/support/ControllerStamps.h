#pragma once

// Stamps as a controller makes them: its monotonic clock in milliseconds, each stamp later than the
// one before, so that a player's sequencing takes them as a live controller's.

#include <algorithm>
#include <chrono>

namespace tandrel {

class ControllerStamps {
public:
    double next() {
        using Milliseconds = std::chrono::duration<double, std::milli>;
        last_ = std::max(last_ + 0.001,
                         Milliseconds(std::chrono::steady_clock::now().time_since_epoch()).count());
        return last_;
    }
    double last() const { return last_; }

private:
    double last_ = 0;
};

} // namespace tandrel

#pragma once
// Frames per second measured over the last second of presentation times.

#include <deque>

namespace tandrel {

class FrameRateMeter {
public:
    // Adds a frame shown at `seconds`; answers the rate, 0 until two frames lie within a second.
    float add(double seconds);
    float rate() const { return rate_; }

private:
    std::deque<double> times_;
    float rate_ = 0;
};

} // namespace tandrel

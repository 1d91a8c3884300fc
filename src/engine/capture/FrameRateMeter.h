#pragma once
// A capture device's frames per second, measured over the last second of its pictures' times.

#include <deque>

namespace tandrel {

class FrameRateMeter {
public:
    // Adds a picture shown at `seconds`; answers the rate: 0 until two pictures lie within a second,
    // then the pictures after the first one over the time they span. A time earlier than the last
    // (a session started again counts from its own start) begins the measure anew.
    float add(double seconds);
    float rate() const { return rate_; }

private:
    std::deque<double> times_;
    float rate_ = 0;
};

} // namespace tandrel

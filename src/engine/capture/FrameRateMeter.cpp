#include "engine/capture/FrameRateMeter.h"

namespace tandrel {

float FrameRateMeter::add(double seconds) {
    if (!times_.empty() && seconds < times_.back()) {
        times_.clear();
        rate_ = 0;
    }
    times_.push_back(seconds);
    while (times_.front() < seconds - 1)
        times_.pop_front();
    // Pictures of one time span nothing: the rate stays what it was.
    if (times_.size() >= 2 && times_.back() > times_.front())
        rate_ = float(double(times_.size() - 1) / (times_.back() - times_.front()));
    return rate_;
}

} // namespace tandrel

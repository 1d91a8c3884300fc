#include "runtime/ResumeCountdown.h"

#include <cmath>

namespace tandrel {

std::optional<std::string> ResumeCountdown::panel(double now) {
    if (!resumeTime_)
        return std::nullopt;
    if (now >= *resumeTime_) {
        resumeTime_.reset();
        return std::nullopt;
    }
    const double left = std::round(*resumeTime_ - now); // halves away from zero
    if (left >= 6)
        return "";
    if (left == 0)
        return "rays";
    return std::to_string(static_cast<int>(left));
}

} // namespace tandrel

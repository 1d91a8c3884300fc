#include "runtime/ResumeCountdown.h"

#include <algorithm>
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

CountdownSymbolLook countdownSymbolLook(const std::string& text, double sinceChange) {
    // A spring of stiffness 100 and mass 1 with damping 2: it swings below its size before the
    // animation ends, and the symbol then takes its size at once.
    constexpr double popDuration = 0.2, fadeDuration = 0.6, stiffness = 100, damping = 2;
    const double natural = std::sqrt(stiffness);
    const double ratio = damping / (2 * natural);
    const double swing = natural * std::sqrt(1 - ratio * ratio);
    CountdownSymbolLook look;
    if (sinceChange >= 0 && sinceChange < popDuration)
        look.scale = 1 + 0.15 * std::exp(-ratio * natural * sinceChange) * std::cos(swing * sinceChange);
    if (text == "rays" && sinceChange >= 0)
        look.opacity = std::max(0.0, 1 - sinceChange / fadeDuration);
    return look;
}

} // namespace tandrel

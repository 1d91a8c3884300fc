#include "media/FailureRetries.h"

#include "model/foundation/MainQueue.h"

#include <algorithm>
#include <cmath>

namespace tandrel {

double FailureRetries::pause(int failures, double longest) {
    // However short the settings ask, not under a second: a host that refuses at once is not asked
    // in a loop.
    return std::min(std::max(longest, 1.0), 2 * std::pow(2.0, std::clamp(failures, 0, 16)));
}

void FailureRetries::recorded(const std::string& name, double longestPause, int pausesTaken) {
    Entry& entry = entries_[name];
    entry.failures = std::max(entry.failures, pausesTaken);
    entry.timer = mainQueue().scheduleTimer(Seconds(pause(entry.failures++, longestPause)),
                                            [this, name] { retry_(name); });
}

void FailureRetries::forget(const std::string& name) {
    entries_.erase(name);
}

} // namespace tandrel

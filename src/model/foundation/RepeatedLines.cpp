/*
 * Writes a line only when a period has passed since the last line written, and counts the lines
 * held back in between.
 */
#include "model/foundation/RepeatedLines.h"

#include "model/foundation/HostClock.h"

namespace tandrel {

std::vector<std::string> RepeatedLines::take(std::string line) {
    const auto now = hostClock().now();
    std::lock_guard lock(mutex_);
    // With a one-second period, lines at 0.0, 0.4 and 0.7 s give one write and two held back, and
    // a line at 1.2 s writes the count of two first.
    if (lastWritten_ && now - *lastWritten_ < period_) {
        ++heldBack_;
        return {};
    }
    lastWritten_ = now;
    std::vector<std::string> lines;
    if (heldBack_ > 0)
        lines.push_back("… and " + std::to_string(heldBack_) + " more like it");
    heldBack_ = 0;
    lines.push_back(std::move(line));
    return lines;
}

} // namespace tandrel

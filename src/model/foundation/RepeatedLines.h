#pragma once
// Log lines that come in floods (an error for each malformed datagram of a hostile or broken peer)
// are written at most once a period: the first at once, the rest of the period counted, and the
// count told as "… and N more like it" before the next line written. The host clock (HostClock.h)
// tells the time. Safe from any thread.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

class RepeatedLines {
public:
    explicit RepeatedLines(std::chrono::nanoseconds period = std::chrono::seconds(1)) : period_(period) {}

    // The lines to write for `line` now: none while it is held back; otherwise the count of those
    // held back since the last (when there are any), then the line.
    std::vector<std::string> take(std::string line);

private:
    const std::chrono::nanoseconds period_;
    std::mutex mutex_;
    std::optional<std::chrono::nanoseconds> lastWritten_;
    std::size_t heldBack_ = 0;
};

} // namespace tandrel

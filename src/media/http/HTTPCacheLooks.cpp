/*
 * Keeps the one byte range last seen cached for each of 64 slots, chosen by hashing device and
 * inode; seenWhole reads a slot, and seen joins a new range into it or replaces it.
 */
#include "media/http/HTTPCacheLooks.h"

#include <algorithm>
#include <functional>

namespace tandrel {

HTTPCacheLooks& HTTPCacheLooks::processWide() {
    static auto& looks = *new HTTPCacheLooks(httpCacheTrustedFor);
    return looks;
}

HTTPCacheLooks::Seen& HTTPCacheLooks::slotOf(const File& file) {
    const auto hash = std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(file.inode) * 31 + file.device);
    return seen_[hash % seen_.size()];
}

std::optional<HTTPCacheLooks::Clock::time_point>
HTTPCacheLooks::seenWhole(const File& file, std::uint64_t from, std::uint64_t to, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto& seen = slotOf(file);
    // Trusted only for the same file, a nonempty range, a look younger than trusted_, and a range
    // covering all of [from, to).
    if (seen.file != file || seen.to == seen.from || now - seen.at >= trusted_ || from < seen.from ||
        to > seen.to)
        return std::nullopt;
    return seen.at;
}

void HTTPCacheLooks::seen(const File& file, std::uint64_t from, std::uint64_t to, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto& seen = slotOf(file);
    // Touching ranges join too: [0,100) seen at t, then [100,200) at t+50 ms, gives [0,200) still
    // timed at t and trusted until t+100 ms.
    if (seen.file == file && now - seen.at < trusted_ && from <= seen.to && to >= seen.from) {
        seen.from = std::min(seen.from, from);
        seen.to = std::max(seen.to, to);
        return;
    }
    // Another file in the slot, a stale look or a separate range: the new look takes the whole
    // slot.
    seen = Seen{file, from, to, now};
}

} // namespace tandrel

/*
 * Answers a source only while both its own token bucket and one shared bucket hold a whole token,
 * charging one from each. Buckets refill with elapsed time up to one second's worth. A new source
 * starts full, but is refused when the table is at trackedSources and none of its buckets has
 * refilled completely.
 */
#include "gateway/ReplyLimiter.h"

#include <algorithm>
#include <iterator>

namespace tandrel {

ReplyLimiter::ReplyLimiter(ReplyLimits limits)
    : limits_(limits), total_{limits.totalPerSecond, std::chrono::nanoseconds::min()} {}

void ReplyLimiter::Bucket::refill(double perSecond, std::chrono::nanoseconds now) {
    // The min sentinel marks a bucket never refilled, which only takes the time. For example, at
    // 100 a second, 40 tokens and 0.25 s elapsed make 65 tokens.
    if (updated != std::chrono::nanoseconds::min() && now > updated)
        tokens =
            std::min(perSecond, tokens + perSecond * std::chrono::duration<double>(now - updated).count());
    updated = now;
}

bool ReplyLimiter::makeRoom(std::chrono::nanoseconds now) {
    // A source whose bucket has filled up again has been quiet for a while: forgetting it changes
    // nothing, as it would start full.
    for (auto entry = sources_.begin(); entry != sources_.end();) {
        entry->second.refill(limits_.perSourcePerSecond, now);
        entry = entry->second.tokens >= limits_.perSourcePerSecond ? sources_.erase(entry) : std::next(entry);
    }
    return sources_.size() < limits_.trackedSources;
}

bool ReplyLimiter::allow(const Recipient& source, std::chrono::nanoseconds now) {
    total_.refill(limits_.totalPerSecond, now);
    auto entry = sources_.find(source);
    if (entry == sources_.end()) {
        if (sources_.size() >= limits_.trackedSources && !makeRoom(now))
            return false;
        entry = sources_.emplace(source, Bucket{limits_.perSourcePerSecond, now}).first;
    }
    Bucket& bucket = entry->second;
    bucket.refill(limits_.perSourcePerSecond, now);
    // Neither bucket is charged unless both can pay, so a refused reply costs nothing.
    if (bucket.tokens < 1 || total_.tokens < 1)
        return false;
    bucket.tokens -= 1;
    total_.tokens -= 1;
    return true;
}

} // namespace tandrel

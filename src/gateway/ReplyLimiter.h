#pragma once
// How often the endpoint answers: a token bucket per source and one for all sources together, so
// that datagrams with forged sender addresses cannot turn the node into a reflector. The table of
// sources is bounded; idle sources make room for new ones. Main thread only.
#include "gateway/wire/Recipient.h"

#include <chrono>
#include <cstddef>
#include <unordered_map>

namespace tandrel {

struct ReplyLimits {
    // A controller pushes at most 60 states a second and subscribes now and then.
    double perSourcePerSecond = 100;
    double totalPerSecond = 400;
    std::size_t trackedSources = 1024;
};

class ReplyLimiter {
public:
    explicit ReplyLimiter(ReplyLimits limits);

    // Takes one reply from the source's and the total allowance; false when either is spent.
    bool allow(const Recipient& source, std::chrono::nanoseconds now);

private:
    struct Bucket {
        double tokens;
        std::chrono::nanoseconds updated;
        // Refills for the time since the last update; a bucket holds at most one second's worth.
        void refill(double perSecond, std::chrono::nanoseconds now);
    };

    bool makeRoom(std::chrono::nanoseconds now);

    ReplyLimits limits_;
    Bucket total_;
    std::unordered_map<Recipient, Bucket> sources_;
};

} // namespace tandrel

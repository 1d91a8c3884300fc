#pragma once
// The peers that receive this node's announcements: each lives 5 s after the last message that
// refreshed it. Bounded, so spoofed senders cannot grow it without end or have the node announce
// itself to a crowd of addresses. Main thread only.
#include "gateway/wire/Recipient.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

namespace tandrel {

class SubscriberList {
public:
    static constexpr std::chrono::seconds lifetime{5};

    explicit SubscriberList(std::size_t maximumCount) : maximumCount_(maximumCount) {}

    // Adds the peer or renews its lifetime from `now`; a new peer is refused while the list is
    // full. True when the count changed.
    bool addOrRefresh(const Recipient& peer, std::chrono::nanoseconds now);
    // Drops the peers whose lifetime ended before `now`, except those for which `waiting` holds:
    // a renewal that arrived in time may still wait to be handled. True when the count changed.
    bool expire(std::chrono::nanoseconds now, const std::function<bool(const Recipient&)>& waiting);

    std::size_t count() const { return expiries_.size(); }
    bool contains(const Recipient& peer) const { return expiries_.contains(peer); }
    std::vector<Recipient> peers() const;

private:
    const std::size_t maximumCount_;
    std::unordered_map<Recipient, std::chrono::nanoseconds> expiries_;
};

} // namespace tandrel

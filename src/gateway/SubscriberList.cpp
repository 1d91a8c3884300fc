/*
 * Keeps each peer with an expiry one lifetime past its last refresh, in a map bounded by
 * maximumCount_.
 */
#include "gateway/SubscriberList.h"

#include <algorithm>

namespace tandrel {

bool SubscriberList::addOrRefresh(const Recipient& peer, std::chrono::nanoseconds now) {
    auto entry = expiries_.find(peer);
    if (entry != expiries_.end()) {
        // A refresh leaves the count unchanged, hence false.
        entry->second = now + lifetime;
        return false;
    }
    if (expiries_.size() >= maximumCount_)
        return false;
    expiries_.emplace(peer, now + lifetime);
    return true;
}

bool SubscriberList::expire(std::chrono::nanoseconds now,
                            const std::function<bool(const Recipient&)>& waiting) {
    // Only expiries strictly before now go, so an entry expiring exactly at now stays one more
    // round. erase_if returns how many entries were removed.
    return std::erase_if(expiries_,
                         [&](const auto& entry) { return entry.second < now && !waiting(entry.first); }) > 0;
}

std::vector<Recipient> SubscriberList::peers() const {
    std::vector<Recipient> peers;
    peers.reserve(expiries_.size());
    for (const auto& [peer, expiry] : expiries_)
        peers.push_back(peer);
    return peers;
}

} // namespace tandrel

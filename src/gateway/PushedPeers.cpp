/*
 * Last push time per peer, the oldest evicted when a new peer meets capacity.
 */
#include "gateway/PushedPeers.h"

#include <algorithm>

namespace tandrel {

void PushedPeers::pushedTo(const Recipient& peer, std::chrono::nanoseconds now) {
    std::lock_guard lock(mutex_);
    // A peer already held only refreshes its time and evicts nothing.
    if (!lastPush_.contains(peer) && lastPush_.size() >= capacity_)
        lastPush_.erase(
            std::ranges::min_element(lastPush_, {}, [](const auto& entry) { return entry.second; }));
    lastPush_[peer] = now;
}

bool PushedPeers::contains(const Recipient& peer, std::chrono::nanoseconds now) const {
    std::lock_guard lock(mutex_);
    auto found = lastPush_.find(peer);
    // Older entries are ignored here, not erased.
    return found != lastPush_.end() && now - found->second <= remembered;
}

} // namespace tandrel

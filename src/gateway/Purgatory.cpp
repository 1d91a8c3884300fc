/*
 * Release times per peer on the host clock, behind one mutex: canSend checks and clears them,
 * putInPurgatory extends them.
 */
#include "gateway/Purgatory.h"

#include "model/foundation/HostClock.h"

#include <algorithm>

namespace tandrel {

Purgatory& Purgatory::shared() {
    // Never destroyed: an endpoint's poster reports failures into it from its thread until that
    // endpoint ends, whenever that is.
    static Purgatory* purgatory = new Purgatory;
    return *purgatory;
}

bool Purgatory::canSend(const Recipient& peer) {
    std::lock_guard lock(mutex_);
    auto entry = releaseTimes_.find(peer);
    if (entry == releaseTimes_.end())
        return true;
    // The entry stays, so later checks refuse too.
    if (hostClock().now() < entry->second)
        return false;
    // Expired entries leave only here, when the peer is next asked about.
    releaseTimes_.erase(entry);
    return true;
}

void Purgatory::putInPurgatory(const Recipient& peer) {
    std::lock_guard lock(mutex_);
    auto now = hostClock().now();
    auto [entry, inserted] = releaseTimes_.try_emplace(peer, now);
    // A first failure at t releases at t+30 s; another at t+10 s gives max(t+30, t+10)+30 = t+60
    // s.
    entry->second = std::max(entry->second, now) + stay;
}

std::optional<std::chrono::nanoseconds> Purgatory::releaseTime(const Recipient& peer) const {
    std::lock_guard lock(mutex_);
    auto entry = releaseTimes_.find(peer);
    if (entry == releaseTimes_.end())
        return std::nullopt;
    return entry->second;
}

} // namespace tandrel

#pragma once
// Peers whose last HTTP post failed: the gateway sends them nothing, neither datagram nor post,
// until their release time. Kept in memory only; times on the host clock. Safe from any thread.
#include "gateway/wire/Recipient.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace tandrel {

class Purgatory {
public:
    // Added to the later of the release time and now at each failure.
    static constexpr std::chrono::seconds stay{30};

    // The process's purgatory, shared by every endpoint.
    static Purgatory& shared();

    // False while the peer's release time lies ahead; a peer whose time has come leaves here.
    bool canSend(const Recipient& peer);
    // Puts the peer in, or keeps it another stay beyond its current release time.
    void putInPurgatory(const Recipient& peer);
    // Host-clock time at which the peer may be addressed again; none when it is not in.
    std::optional<std::chrono::nanoseconds> releaseTime(const Recipient& peer) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<Recipient, std::chrono::nanoseconds> releaseTimes_;
};

} // namespace tandrel

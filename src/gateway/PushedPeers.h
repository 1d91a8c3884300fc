#pragma once
// The peers a controller has pushed states to lately: the screens its players are linked to. Their
// announcements answer those pushes (some 50 at once after each cue in a large show), so they are
// not strangers' notices: none is refused for what strangers owe. Only the operator's links put a
// peer here; a stranger forging a linked peer's address is held to that peer's own allowance. At
// most `capacity` peers, the one pushed to longest ago forgotten first. Safe from any thread.
#include "gateway/wire/Recipient.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <unordered_map>

namespace tandrel {

class PushedPeers {
public:
    // A peer pushed to no more than this long ago still counts: its screen stays linked between
    // cues, and it keeps announcing.
    static constexpr std::chrono::minutes remembered{10};

    explicit PushedPeers(std::size_t capacity) : capacity_(capacity) {}

    void pushedTo(const Recipient& peer, std::chrono::nanoseconds now);
    bool contains(const Recipient& peer, std::chrono::nanoseconds now) const;

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::unordered_map<Recipient, std::chrono::nanoseconds> lastPush_;
};

} // namespace tandrel

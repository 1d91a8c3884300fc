#pragma once

// The pace of the player directory's state pushes: at most one batch per interval. A push that
// comes when the last batch is older than the interval goes out at once; later ones gather (each
// player once, in the order first asked) and go out together when the interval is over. Main
// thread only; times are read from the host clock and waited for on the main queue.

#include "model/foundation/MainQueue.h"
#include "model/foundation/TimerHandle.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

namespace tandrel {

class Player;

class PushRateLimiter {
public:
    using Batch = std::vector<std::shared_ptr<Player>>;
    using Sender = std::function<void(const Batch&)>;

    static constexpr Seconds defaultInterval{1.0 / 60.0};

    explicit PushRateLimiter(Sender sender, Seconds interval = defaultInterval);

    void push(std::span<const std::shared_ptr<Player>> players);

private:
    void add(std::span<const std::shared_ptr<Player>> players);
    void sendPending();

    Sender sender_;
    std::chrono::nanoseconds interval_;
    std::optional<std::chrono::nanoseconds> lastSend_;
    Batch pending_; // held until sent: a player's identity must not be reused while it waits
    std::unordered_set<const Player*> pendingSet_;
    TimerHandle timer_;
};

} // namespace tandrel

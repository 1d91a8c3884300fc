/*
 * Paces pushes to the player directory. push adds each player once to the pending list and sends
 * at once when the interval since the last send has passed. Otherwise it arms a single timer for
 * the remaining time, and later pushes join the batch. sendPending clears the set and list before
 * calling the sender.
 */
#include "model/PushRateLimiter.h"

#include "model/foundation/HostClock.h"

#include <utility>

namespace tandrel {

PushRateLimiter::PushRateLimiter(Sender sender, Seconds interval)
    : sender_(std::move(sender)), interval_(std::chrono::duration_cast<std::chrono::nanoseconds>(interval)) {}

void PushRateLimiter::push(std::span<const std::shared_ptr<Player>> players) {
    if (players.empty())
        return;
    add(players);
    auto now = hostClock().now();
    if (!lastSend_ || now - *lastSend_ >= interval_) {
        sendPending();
        return;
    }
    if (timer_.isPending())
        return;
    // With a 20 ms interval and a send 5 ms ago, the timer waits the remaining 15 ms.
    timer_ = mainQueue().scheduleTimer(Seconds(*lastSend_ + interval_ - now), [this] { sendPending(); });
}

void PushRateLimiter::add(std::span<const std::shared_ptr<Player>> players) {
    for (const auto& player : players)
        if (player && pendingSet_.insert(player.get()).second)
            pending_.push_back(player);
}

void PushRateLimiter::sendPending() {
    timer_.cancel();
    lastSend_ = hostClock().now();
    pendingSet_.clear();
    Batch batch = std::exchange(pending_, {});
    if (!batch.empty())
        sender_(batch);
}

} // namespace tandrel

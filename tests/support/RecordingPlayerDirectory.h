#pragma once

// A player directory that records what it would send: each batch of the rate-limited push (at most
// one per 1/60 s on the fake clock), with every player's next state, broadcast wish and push reason
// as they were at sending time. Its node table is set by the test; announce() posts the node-list
// change the scene follows. Link with tandrel_model.

#include "model/Player.h"
#include "model/PlayerDirectory.h"
#include "model/PushRateLimiter.h"
#include "model/foundation/HostClock.h"
#include "model/foundation/NotificationCenter.h"

#include <chrono>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tandrel {

class RecordingPlayerDirectory final : public PlayerDirectory {
public:
    struct Push {
        std::string player;
        GScreenState state;
        bool broadcast;
        std::string reason;
    };
    struct Batch {
        std::chrono::nanoseconds time;
        std::vector<Push> pushes;
    };

    std::unordered_map<std::string, Server> table;
    std::vector<Batch> batches;
    // Called after each batch is recorded.
    std::function<void(const Batch&)> onSend;

    const std::unordered_map<std::string, Server>& playersToServer() override { return table; }
    void updateGammaRateLimited(std::span<const std::shared_ptr<Player>> players) override {
        limiter_.push(players);
    }

    void playerDidLink(const Server&) override {}

    void announce() { NotificationCenter::defaultCenter().post(serversDidChangeNotification, this); }

    // The players of every batch, in sending order.
    std::vector<std::string> pushedPlayers() const {
        std::vector<std::string> players;
        for (const auto& batch : batches)
            for (const auto& push : batch.pushes)
                players.push_back(push.player);
        return players;
    }
    std::size_t pushCount() const { return pushedPlayers().size(); }
    const Push& lastPush() const { return batches.back().pushes.back(); }
    void clear() { batches.clear(); }

private:
    void send(const PushRateLimiter::Batch& players) {
        Batch batch{hostClock().now(), {}};
        for (const auto& player : players) {
            batch.pushes.push_back({player->identifier(), player->nextPlayerState(), player->wantsBroadcast(),
                                    player->lastPushReason()});
            player->setWantsBroadcast(false);
        }
        batches.push_back(std::move(batch));
        if (onSend)
            onSend(batches.back());
    }

    PushRateLimiter limiter_{[this](const PushRateLimiter::Batch& players) { send(players); }};
};

} // namespace tandrel

#pragma once
// Player servers as the directory lists them, and a transport that holds their requests, for the
// player manager's tests.
#include "gateway/wire/Recipient.h"
#include "players/PlayerServerInfo.h"
#include "ui/playermanager/PlayerRequestTransport.h"

#include <optional>
#include <string>

namespace tandrel {

inline PlayerServerInfo playerTarget(std::string name, std::optional<std::uint16_t> http,
                                     std::optional<std::string> dedup = std::nullopt,
                                     std::string address = "127.0.0.1") {
    PlayerServerInfo player;
    player.nodeInfo.name = name;
    player.nodeInfo.http = http;
    player.nodeInfo.dedup = std::move(dedup);
    player.server = announcedServer(Recipient(address, 44188), name);
    player.server.identifier = "id-" + name;
    return player;
}

// Holds every request until the test answers it.
struct HeldRequests final : PlayerRequestTransport {
    std::vector<std::pair<std::string, Completion>> held;
    std::unique_ptr<Pending> send(const PlayerRequest& request, Completion done) override {
        held.emplace_back(request.url, std::move(done));
        return nullptr;
    }
};

} // namespace tandrel

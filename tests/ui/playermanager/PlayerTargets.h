#pragma once
// Player servers as the directory lists them, and a transport that holds their requests, for the
// player manager's tests.
#include "gateway/wire/Recipient.h"
#include "players/PlayerServerInfo.h"
#include "players/ServerNode.h"
#include "ui/playermanager/PlayerRequestTransport.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// A node named `name` announcing screens with the given keys and names.
inline ServerNode pickerNode(const std::string& name,
                             std::vector<std::pair<std::string, std::string>> screens) {
    auto target = playerTarget(name, std::nullopt);
    for (const auto& [key, screenName] : screens) {
        GScreenInfo info;
        info.name = screenName;
        info.profile = "macPlayer";
        info.version = "2.1";
        target.nodeInfo.screens[key] = info;
    }
    return {target.server, target.nodeInfo};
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

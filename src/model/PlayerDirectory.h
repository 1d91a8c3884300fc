#pragma once

// What a scene asks of the directory of networked players while it is the application's current
// scene: which node announced each screen, and the rate-limited push of its players' next states.
// The directory posts `serversDidChangeNotification` (with itself as object) whenever its list of
// nodes changes; the scene then relinks its players. Main thread only.

#include "model/records/Server.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tandrel {

class Player;

class PlayerDirectory {
public:
    static constexpr std::string_view serversDidChangeNotification = "playerServersDidChange";

    virtual ~PlayerDirectory() = default;

    // Screen network identifier -> the node that announced it, one entry per announced screen.
    virtual const std::unordered_map<std::string, Server>& playersToServer() = 0;

    // Sends the players' next states soon, at most one batch per 1/60 s (PushRateLimiter). It reads
    // each player's server, remote identifier, next state and broadcast wish, and clears the wish
    // once the broadcast message is out.
    virtual void updateGammaRateLimited(std::span<const std::shared_ptr<Player>> players) = 0;

    // Sends the players handed over so far in this main-queue turn now (still at the pace above)
    // rather than once the turn and what the queue holds before its end have run: an operator's cue
    // reaches the screens before the controller draws it.
    virtual void sendHandedPlayersNow() {}

    // One of the scene's players was just linked to `server`. Its node must hear from the
    // controller before the player's first state reaches it: it learns the media server from that.
    virtual void playerDidLink(const Server& server) = 0;
};

} // namespace tandrel

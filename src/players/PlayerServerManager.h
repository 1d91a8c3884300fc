#pragma once
// The controller's directory of networked players. It owns the controller's gateway endpoint while
// started, finds players by broadcasting scans (10 ms after start, then every 15 s), keeps each
// known player subscribed with a "sub" in turn, drops a player that leaves three of them
// unanswered and keeps calling it every 5 s for a while, merges every announcement into the
// directory and into the matching players of its scene, and posts "playerServersDidChange" (once
// per received batch) when the directory changes. It pushes the scene's players' next states, at
// most one batch per 1/60 s, the players handed over in one turn of the main queue together: one
// "set-state" to the broadcast address for the players that must switch together on several
// machines, and one "state-update" per machine.
// Every timer runs on the main queue; everything here is main thread only.
#include "gateway/GTandrel.h"
#include "gateway/wire/GatewayHTTPRoute.h"
#include "model/MediaServerInfo.h"
#include "model/PlayerDirectory.h"
#include "model/PushRateLimiter.h"
#include "model/foundation/coding/CodingDeclarations.h"
#include "players/DirectoryLimits.h"
#include "players/RepeatingTimer.h"
#include "players/ServerNode.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tandrel {

class Scene;

struct PlayerServerManagerSettings {
    // The controller's endpoint: local port 48184, scans and broadcasts to port 44188.
    GTandrelConfiguration gateway = controllerGateway();
    // The controller edition's identity; `mediaSource` left empty carries the media server's
    // address facing the scan's recipient (MediaServerInfo::urlFacing) in scans.
    GTandrelServices services = controllerServices();
    // Where the playback defaults of every "sub" are read; none: UserDefaults::standard().
    UserDefaults* defaults = nullptr;
    // The media server whose address scans and pushed media carry; none: sharedMediaServer().
    std::function<std::shared_ptr<MediaServerInfo>()> mediaServer;
    DirectoryLimits limits;

    static GTandrelConfiguration controllerGateway();
    static GTandrelServices controllerServices();
};

class PlayerServerManager final : public PlayerDirectory,
                                  public GTandrelClientDelegate,
                                  public std::enable_shared_from_this<PlayerServerManager> {
    struct Private {};

public:
    using Servers = OrderedMap<ServerNode>;

    static constexpr Seconds firstScanDelay{0.010};
    static constexpr Seconds rescanPeriod{15.0};
    static constexpr Seconds reconnectPeriod{5.0};
    static constexpr Seconds quietRefreshInterval{2.9};
    static constexpr Seconds busyRefreshInterval{1.9};
    // A server is dropped at its turn after this many unanswered "sub" requests.
    static constexpr int unansweredRequestLimit = 3;
    // A dropped server gets this many more "sub" requests.
    static constexpr int retryLimit = 200;

    // A directory: stopped, its refresh and retry timers running.
    static std::shared_ptr<PlayerServerManager> make(PlayerServerManagerSettings settings = {});
    PlayerServerManager(Private, PlayerServerManagerSettings settings);
    ~PlayerServerManager() override;
    PlayerServerManager(const PlayerServerManager&) = delete;
    PlayerServerManager& operator=(const PlayerServerManager&) = delete;

    // --- Running ---
    // Opens the endpoint and starts scanning; nothing while started. When the endpoint cannot be
    // opened the scans are still timed and send nothing; the next start tries again.
    void start();
    // Stops scanning, closes the endpoint and detaches the scene (which then unlinks its
    // players). The directory and the calls of dropped servers stay.
    void stop();
    // The current scene's directory: stops, takes the new scene (none: runs without updating
    // players), attaches itself to it and starts again. Nothing when the scene is the same.
    void setScene(std::shared_ptr<Scene> scene);
    const std::shared_ptr<Scene>& scene() const { return scene_; }
    // The endpoint while started and open.
    GTandrel* client() { return client_.get(); }
    // The controller's "/Gtandrel/:command" route; it feeds the endpoint while there is one.
    GatewayHTTPRoute& httpRoute() { return httpRoute_; }

    // --- Directory ---
    const Servers& servers() const { return servers_; }
    Seconds refreshInterval() const { return refreshInterval_; }
    // Unanswered "sub" requests per server identifier; no entry means none.
    const std::unordered_map<std::string, int>& pingsForServer() const { return pingsForServer_; }
    struct DisconnectedServer {
        Server server;
        int retryCount = 0;
    };
    const std::vector<DisconnectedServer>& disconnectedServers() const { return disconnectedServers_; }

    // --- PlayerDirectory ---
    const std::unordered_map<std::string, Server>& playersToServer() override;
    void updateGammaRateLimited(std::span<const std::shared_ptr<Player>> players) override;
    void sendHandedPlayersNow() override;
    // Sends the node a "sub" at once, outside the round.
    void playerDidLink(const Server& server) override;

    // --- GTandrelClientDelegate ---
    std::optional<PlaybackDefaults> playbackDefaults() const override;
    void tandrelDidReceive(GTandrel& tandrel, const GNodeInfo& node, const Server& server) override;
    void tandrelWillProcessMessages(GTandrel& tandrel) override;
    void tandrelDidProcessMessages(GTandrel& tandrel) override;

    // Sends the players' states at once: the broadcast pass, then one "state-update" per machine.
    // Players of a scene that holds its pushes are given back to it instead.
    void sendPlayerStates(const std::vector<std::shared_ptr<Player>>& players);

private:
    void detachScene();
    void sendScan();
    void refreshNextServer();
    void reconnectServers();
    const ServerNode* nextServerToRefresh(std::string& identifier);
    void scheduleRefreshTimer();
    void updateRefreshInterval();
    void setServers(Servers servers);
    // Adds or replaces one server's node.
    void setServer(ServerNode node);
    // After `servers_` changed: the round robin restarts when `differs`, then the notification.
    void serversChanged(bool differs);
    void applyToScenePlayers(const ServerNode& node);
    // Checks the bounds; a refusal is logged (once per received batch).
    bool admits(const GNodeInfo& node, const Server& server);
    std::shared_ptr<MediaServerInfo> mediaServer() const;

    PlayerServerManagerSettings settings_;
    std::shared_ptr<Scene> scene_;
    std::unique_ptr<GTandrel> client_;
    GatewayHTTPRoute httpRoute_;
    TimerHandle firstScan_;
    RepeatingTimer rescanTimer_;
    RepeatingTimer refreshTimer_;
    RepeatingTimer reconnectTimer_;

    Servers servers_;
    bool serversHasPendingNotification_ = false;
    bool serversNotificationsSuspended_ = false;
    std::size_t nextServerToRefresh_ = 0; // position of the round robin in `servers_`
    std::optional<std::unordered_map<std::string, Server>> playersToServer_;
    Seconds refreshInterval_ = busyRefreshInterval;
    std::unordered_map<std::string, int> pingsForServer_;
    std::vector<DisconnectedServer> disconnectedServers_;
    // Players handed over during the current main-queue turn; they join the pace at its end, so
    // that one edit reaching many players goes out as one batch.
    std::vector<std::shared_ptr<Player>> turnPlayers_;
    bool turnFlushPosted_ = false;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    PushRateLimiter pushLimiter_;
    std::size_t refusedInBatch_ = 0;
    std::string lastRefusal_;
};

} // namespace tandrel

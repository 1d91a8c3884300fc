/*
 * Runs the controller's side of the player network: it owns the client, keeps the directory of
 * announced nodes, polls them, retries dropped nodes and pushes player states. Announcements
 * arrive through delegate calls, and the will and did process-message calls around each batch hold
 * the change notifications back to one per batch. A refresh timer sends a "sub" to one node per
 * tick. A node that leaves too many requests unanswered moves to a disconnected list, which the
 * reconnect timer retries. Player pushes are gathered per main-queue turn and handed to the rate
 * limiter, which calls sendPlayerStates.
 */
#include "players/PlayerServerManager.h"

#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/StartupWork.h"
#include "model/foundation/Topic.h"
#include "players/PlaybackDefaultsReading.h"
#include "players/StatePushPasses.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace tandrel {

// The controller listens on its own gateway port and addresses players at theirs.
GTandrelConfiguration PlayerServerManagerSettings::controllerGateway() {
    GTandrelConfiguration configuration;
    configuration.localPort = controllerGatewayPort;
    configuration.serverPort = playerGatewayPort;
    return configuration;
}

GTandrelServices PlayerServerManagerSettings::controllerServices() {
    GTandrelServices services;
    services.identity.controllerEdition = true;
    services.identity.appSKU = "QLP-TANDREL";
    return services;
}

// The private tag leaves make as the only way to construct, so the manager is always owned by a
// shared_ptr; setScene relies on that through shared_from_this.
std::shared_ptr<PlayerServerManager> PlayerServerManager::make(PlayerServerManagerSettings settings) {
    return std::make_shared<PlayerServerManager>(Private{}, std::move(settings));
}

PlayerServerManager::PlayerServerManager(Private, PlayerServerManagerSettings settings)
    : settings_(std::move(settings)),
      pushLimiter_([this](const PushRateLimiter::Batch& players) { sendPlayerStates(players); }) {
    // Only an unset media source is filled in; a source given in the settings is kept.
    if (!settings_.services.mediaSource)
        // Named by the address the scan leaves from, which the players it reaches hear this host
        // at, as in the states: no player needs multicast DNS for it.
        settings_.services.mediaSource = [this](const std::string& to) -> std::optional<std::string> {
            auto server = mediaServer();
            return server ? std::optional(server->urlFacing(to)) : std::nullopt;
        };
    // Both timers run from construction on: polling starts as soon as nodes are known, and
    // reconnecting starts as soon as nodes drop.
    scheduleRefreshTimer();
    reconnectTimer_.start(reconnectPeriod, [this] { reconnectServers(); });
}

PlayerServerManager::~PlayerServerManager() {
    // Clears the two back-pointers to this manager that start hands out: the route's gateway and
    // the client's delegate.
    httpRoute_.setGateway(nullptr);
    if (client_)
        client_->setClientDelegate(nullptr);
}

std::shared_ptr<MediaServerInfo> PlayerServerManager::mediaServer() const {
    // A media server provider in the settings takes precedence over the shared one.
    return settings_.mediaServer ? settings_.mediaServer() : sharedMediaServer();
}

// ---- running -------------------------------------------------------------------------------

void PlayerServerManager::start() {
    // A second start while a client exists does nothing. When creation fails, the scan timers
    // still start, and every scan and send is then skipped because the client is null.
    if (client_)
        return;
    client_ = GTandrel::create(settings_.gateway, settings_.services);
    if (client_) {
        client_->setClientDelegate(this);
        httpRoute_.setGateway(client_.get());
    }
    // One scan runs shortly after starting, then one every rescan period.
    firstScan_ = mainQueue().scheduleTimer(firstScanDelay, [this] { sendScan(); });
    rescanTimer_.start(rescanPeriod, [this] { sendScan(); });
}

void PlayerServerManager::stop() {
    rescanTimer_.stop();
    firstScan_.cancel();
    httpRoute_.setGateway(nullptr);
    client_.reset();
    // Stopping also unhooks the current scene from this directory; setScene attaches the new scene
    // afterwards.
    detachScene();
}

void PlayerServerManager::detachScene() {
    if (scene_)
        scene_->setPlayerDirectory(nullptr);
}

void PlayerServerManager::setScene(std::shared_ptr<Scene> scene) {
    // Setting the same scene again does nothing. The exception is a null scene while no client
    // runs: that still goes through stop and start, and so launches the client.
    if (scene == scene_ && (scene || client_))
        return;
    // Stopping before the swap detaches the old scene rather than the new one.
    stop();
    scene_ = std::move(scene);
    if (scene_)
        scene_->setPlayerDirectory(shared_from_this());
    start();
}

void PlayerServerManager::sendScan() {
    if (client_)
        client_->sendScan();
}

// ---- polling -------------------------------------------------------------------------------

void PlayerServerManager::scheduleRefreshTimer() {
    refreshTimer_.stop();
    // No timer runs while the interval is zero or no node is known.
    if (refreshInterval_.count() <= 0 || servers_.empty())
        return;
    // The interval is shared among the nodes so that the round reaches each node once per
    // interval. For example, a 10-second interval over 4 nodes ticks every 2.5 seconds.
    refreshTimer_.start(refreshInterval_ / double(servers_.size()), [this] { refreshNextServer(); });
}

void PlayerServerManager::updateRefreshInterval() {
    // The manager is busy when two or more nodes have requests outstanding, or one node has two or
    // more. For example, {A:1} is quiet, while {A:2} and {A:1, B:1} are busy.
    bool busy =
        pingsForServer_.size() >= 2 || (pingsForServer_.size() == 1 && pingsForServer_.begin()->second >= 2);
    Seconds interval = busy ? busyRefreshInterval : quietRefreshInterval;
    // The timer is restarted only when the interval actually changes, so an unchanged interval
    // keeps the round's pace.
    if (interval == refreshInterval_)
        return;
    refreshInterval_ = interval;
    scheduleRefreshTimer();
}

const ServerNode* PlayerServerManager::nextServerToRefresh(std::string& identifier) {
    if (servers_.empty())
        return nullptr;
    // The cursor wraps at the end of the directory and is reset to 0 by every real change in
    // serversChanged, since a position names a different node once the directory changes.
    if (nextServerToRefresh_ >= servers_.size())
        nextServerToRefresh_ = 0;
    // The post-increment hands out this slot and moves the cursor on for the next tick.
    auto entry = servers_.begin() + std::ptrdiff_t(nextServerToRefresh_++);
    identifier = entry->first;
    return &entry->second;
}

void PlayerServerManager::refreshNextServer() {
    std::string identifier;
    const ServerNode* node = nextServerToRefresh(identifier);
    if (!node)
        return;
    // operator[] creates a zero count for a node not pinged before.
    int& count = pingsForServer_[identifier];
    // A node that has left unansweredRequestLimit requests unanswered leaves the directory and
    // joins the disconnected list. When that list is full, its oldest entry makes room.
    if (count >= unansweredRequestLimit) {
        Server server = node->server;
        pingsForServer_.erase(identifier);
        // The directory is copied and the node erased from the copy, so that the change goes
        // through setServers, which compares and notifies.
        Servers servers = servers_;
        servers.erase(identifier);
        setServers(std::move(servers));
        updateRefreshInterval();
        if (disconnectedServers_.size() >= settings_.limits.disconnectedServers)
            disconnectedServers_.erase(disconnectedServers_.begin());
        disconnectedServers_.push_back({std::move(server), 0});
        return;
    }
    // The count goes back down only when an announcement from the node arrives, because
    // tandrelDidReceive erases it.
    ++count;
    if (client_)
        if (auto endpoint = Recipient::fromRawValue(node->server.endpoint))
            client_->sendSubscribe(*endpoint);
    updateRefreshInterval();
}

void PlayerServerManager::playerDidLink(const Server& server) {
    // The round may reach the node only many ticks later (it starts again at every changed
    // announcement), and till its first "sub" the node knows no media server and shows the linked
    // screen's slides without their media. This request is no turn of the round: the round's pace
    // and its count of unanswered requests stay as they are.
    if (client_)
        if (auto endpoint = Recipient::fromRawValue(server.endpoint))
            client_->sendSubscribe(*endpoint);
}

void PlayerServerManager::reconnectServers() {
    if (disconnectedServers_.empty())
        return;
    // Entries past the retry limit, or back in the directory, are dropped; each remaining entry
    // gets one more "sub" and a higher count. With a limit of 3, an entry is tried at counts 0, 1
    // and 2 and dropped on the fourth pass.
    std::vector<DisconnectedServer> kept;
    kept.reserve(disconnectedServers_.size());
    for (auto& entry : disconnectedServers_) {
        if (entry.retryCount >= retryLimit || servers_.contains(entry.server.identifier))
            continue;
        if (client_)
            if (auto endpoint = Recipient::fromRawValue(entry.server.endpoint))
                client_->sendSubscribe(*endpoint);
        ++entry.retryCount;
        kept.push_back(std::move(entry));
    }
    disconnectedServers_ = std::move(kept);
}

// ---- the directory -------------------------------------------------------------------------

void PlayerServerManager::setServers(Servers servers) {
    // Sizes are compared first. At equal sizes, any node that is missing from the old directory or
    // differs from its old entry marks a change.
    bool differs = servers.size() != servers_.size() ||
                   std::any_of(servers.begin(), servers.end(), [this](const auto& entry) {
                       auto old = servers_.find(entry.first);
                       return old == servers_.end() || !(old->second == entry.second);
                   });
    // An unchanged directory still reaches serversChanged, which drops the cached player map and
    // notifies either way.
    servers_ = std::move(servers);
    serversChanged(differs);
}

void PlayerServerManager::setServer(ServerNode node) {
    // In place: copying the whole directory for each announcement made every round of fifty
    // players' answers churn through thousands of node copies.
    std::string identifier = node.server.identifier;
    auto known = servers_.find(identifier);
    // Compared before the move, while the node is still intact.
    const bool differs = known == servers_.end() || !(known->second == node);
    if (known == servers_.end())
        servers_.emplace(std::move(identifier), std::move(node));
    else
        known.value() = std::move(node);
    serversChanged(differs);
}

void PlayerServerManager::serversChanged(bool differs) {
    // Only a real change re-divides the timer and restarts the round at its first node.
    if (differs) {
        scheduleRefreshTimer();
        nextServerToRefresh_ = 0;
    }
    // The map from players to servers is rebuilt lazily on its next read.
    playersToServer_.reset();
    if (serversNotificationsSuspended_) {
        // tandrelDidProcessMessages posts the deferred notification once the batch ends.
        serversHasPendingNotification_ = true;
        return;
    }
    serversHasPendingNotification_ = false;
    NotificationCenter::defaultCenter().post(serversDidChangeNotification,
                                             static_cast<PlayerDirectory*>(this));
}

const std::unordered_map<std::string, Server>& PlayerServerManager::playersToServer() {
    if (!playersToServer_) {
        playersToServer_.emplace();
        // When two nodes announce the same screen identifier, the later node in directory order
        // wins.
        for (const auto& [identifier, node] : servers_)
            for (const auto& screen : node.screenData())
                (*playersToServer_)[screen.networkIdentifier] = node.server;
    }
    return *playersToServer_;
}

// ---- announcements -------------------------------------------------------------------------

std::optional<PlaybackDefaults> PlayerServerManager::playbackDefaults() const {
    // Read afresh on each call, from the defaults given in the settings when there are any.
    return playbackDefaultsFromUserDefaults(settings_.defaults ? *settings_.defaults
                                                               : UserDefaults::standard());
}

void PlayerServerManager::tandrelWillProcessMessages(GTandrel&) {
    serversNotificationsSuspended_ = true;
}

void PlayerServerManager::tandrelDidProcessMessages(GTandrel&) {
    serversNotificationsSuspended_ = false;
    // Refusals within a batch are logged once, with their count and the last reason.
    if (refusedInBatch_ > 0) {
        logTopic(LogLevel::warning, Topic::playerServer, "Refused", refusedInBatch_,
                 "announcements; the last from", lastRefusal_);
        refusedInBatch_ = 0;
    }
    if (serversHasPendingNotification_) {
        serversHasPendingNotification_ = false;
        NotificationCenter::defaultCenter().post(serversDidChangeNotification,
                                                 static_cast<PlayerDirectory*>(this));
    }
}

bool PlayerServerManager::admits(const GNodeInfo& node, const Server& server) {
    std::optional<std::string> problem = announcementProblem(node, settings_.limits);
    // The node-count limit applies only to new nodes, so a known node can keep announcing while
    // the directory is full.
    if (!problem && !servers_.contains(server.identifier) && servers_.size() >= settings_.limits.servers)
        problem = "is new while the directory holds " + std::to_string(servers_.size()) + " nodes";
    if (!problem)
        return true;
    lastRefusal_ = server.identifier + ", which " + *problem;
    if (serversNotificationsSuspended_) {
        ++refusedInBatch_;
    } else {
        logTopic(LogLevel::warning, Topic::playerServer, "Refused the announcement from", lastRefusal_);
    }
    return false;
}

void PlayerServerManager::tandrelDidReceive(GTandrel&, const GNodeInfo& node, const Server& server) {
    if (!admits(node, server))
        return;
    // Any admitted announcement, even an unchanged one, clears the node's unanswered count.
    pingsForServer_.erase(server.identifier);
    updateRefreshInterval();
    ServerNode received{server, node};
    // Scene players get the screens' ephemeral state even when the directory entry stays
    // unchanged, so live values still reach them.
    applyToScenePlayers(received);
    // An identical announcement leaves the directory untouched, and so posts no notification.
    if (auto known = servers_.find(server.identifier);
        known != servers_.end() && known->second.server == server && known->second.nodeInfo == node)
        return;
    setServer(std::move(received));
}

void PlayerServerManager::applyToScenePlayers(const ServerNode& node) {
    if (!scene_)
        return;
    std::vector<GScreenData> screens = node.screenData();
    // The walk goes over copies of the scene's group and player lists, not over the scene's own
    // containers.
    for (const auto& group : std::vector(scene_->groups()))
        for (const auto& player : std::vector(group->players())) {
            const auto& networkIdentifier = player->data().networkIdentifier;
            if (!networkIdentifier)
                continue;
            auto screen = std::find_if(screens.begin(), screens.end(), [&](const GScreenData& entry) {
                return entry.networkIdentifier == *networkIdentifier;
            });
            if (screen != screens.end())
                player->applyEphemeralState(*screen);
        }
}

// ---- pushes --------------------------------------------------------------------------------

void PlayerServerManager::updateGammaRateLimited(std::span<const std::shared_ptr<Player>> players) {
    if (players.empty())
        return;
    // Players handed in within one main-queue turn accumulate; only the first hand-in of the turn
    // posts a flush.
    turnPlayers_.insert(turnPlayers_.end(), players.begin(), players.end());
    if (turnFlushPosted_)
        return;
    turnFlushPosted_ = true;
    // The weak pointer to lifetime_ lets a flush that was posted before the manager was destroyed
    // return without touching it.
    mainQueue().post([this, alive = std::weak_ptr(lifetime_)] {
        if (alive.expired())
            return;
        turnFlushPosted_ = false;
        // exchange hands the turn's list to the limiter and leaves it empty for the next turn.
        pushLimiter_.push(std::exchange(turnPlayers_, {}));
    });
}

void PlayerServerManager::sendHandedPlayersNow() {
    // The flush posted for this turn then finds nothing left to send.
    if (!turnPlayers_.empty())
        pushLimiter_.push(std::exchange(turnPlayers_, {}));
}

void PlayerServerManager::sendPlayerStates(const std::vector<std::shared_ptr<Player>>& handed) {
    if (!client_)
        return;
    // States are read as they are now: a player whose scene holds its pushes (a pop-up trying its
    // items) waits with the scene's other held players, or the tried value would go out.
    std::vector<std::shared_ptr<Player>> players;
    players.reserve(handed.size());
    for (const auto& player : handed) {
        auto owner = player->scene();
        if (owner && owner->arePlayerUpdatesSuspended())
            owner->pushPlayerUpdates({&player, 1});
        else
            players.push_back(player);
    }
    if (players.empty())
        return;
    if (std::any_of(players.begin(), players.end(),
                    [](const auto& player) { return player->wantsBroadcast(); })) {
        BroadcastPass broadcast = broadcastPass(players);
        // The broadcast is sent only when it spans two or more machines; the per-machine updates
        // below are sent either way.
        if (broadcast.machines.size() >= 2)
            client_->sendSetState(std::move(broadcast.groups),
                                  Recipient(settings_.gateway.broadcastAddress, client_->serverPort()));
    }
    auto mediaFolder = [this](const Player& player) -> std::optional<std::string> {
        auto current = Scene::current();
        // Only players of the current scene get a media folder; the others get none.
        if (!current || player.scene() != current)
            return std::nullopt;
        // A player of the version-1 form fetches each file at the URL it is given: the controller
        // is named there by the address the player hears it at, which needs no mDNS and is the
        // address of the media base it fetches the rest from.
        auto server = mediaServer();
        auto peer = player.server() ? std::optional(player.server()->identifier) : std::nullopt;
        // The address is chosen facing the player's own server, so each peer gets the controller
        // under the address it hears.
        return server ? std::optional(mediaBaseAddressFacing(*server, peer)) : std::nullopt;
    };
    for (auto& [machine, states] : machinePass(players, mediaFolder)) {
        client_->sendStateUpdate(std::move(states), machine);
        startupWork::release("the players' first states went out");
    }
}

} // namespace tandrel

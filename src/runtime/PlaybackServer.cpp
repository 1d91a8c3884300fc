/*
 * Runs the remote control of the local players: an HTTP server and a gateway (GTandrel), opened
 * while the remote-control setting is on, retried while a port fails, and closed when the setting
 * goes off. A received state passes the lookup of its player, then the checks of sequencing_, then
 * either piles up in coalesced_ between resetCoalescedPlaybackState and
 * applyCoalescedPlaybackState or goes straight to apply, which persists it and hands it to the
 * player. A one-second refresh timer publishes the status page and either announces to subscribers
 * or broadcasts on the ticks broadcastsOnTick picks, while playbackStateDidChange pushes a change
 * to subscribers on the next main-queue turn.
 */
#include "runtime/PlaybackServer.h"

#include "model/foundation/HostClock.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/NotificationCenter.h"
#include "runtime/BroadcastSchedule.h"
#include "runtime/CurrentProfile.h"
#include "runtime/PlaybackPersistence.h"
#include "runtime/PlayerIdentity.h"

namespace tandrel {

namespace {

constexpr Seconds refreshInterval{1.0};

} // namespace

PlaybackServer::PlaybackServer(PlaybackServerConfiguration configuration, PlaybackServerServices services)
    : configuration_(std::move(configuration)), services_(std::move(services)) {
    // Unless set, the gateway uses the same defaults as the server.
    if (!services_.gateway.defaults)
        services_.gateway.defaults = &defaults();
    setRemoteControlEnabled(defaults().boolForKey(remoteControlSetting));
    // Each change of the defaults applies the setting again on the main queue;
    // setRemoteControlEnabled ignores a repeated "on".
    defaultsObserver_ = defaults().observeChanges([weak = std::weak_ptr(lifetime_), this] {
        mainQueue().post([weak, this] {
            if (weak.lock())
                setRemoteControlEnabled(defaults().boolForKey(remoteControlSetting));
        });
    });
}

PlaybackServer::~PlaybackServer() {
    // The retry goes first so openPorts cannot run again; setTandrel restarts the refresh timer,
    // which is why that timer is cancelled after it.
    portRetry_.cancel();
    setTandrel(nullptr);
    refreshTimer_.cancel();
    playerServer_.reset();
}

UserDefaults& PlaybackServer::defaults() const {
    return services_.defaults ? *services_.defaults : UserDefaults::standard();
}

void PlaybackServer::addPlayer(LocalPlayer& player) {
    // Keyed by the identifier of the tag: a player with a tag already present replaces the earlier
    // one.
    players_[playerIdentifier(player.tag())] = &player;
    publishLocalPlayers();
}

void PlaybackServer::removePlayer(const LocalPlayer& player) {
    auto found = players_.find(playerIdentifier(player.tag()));
    // Erased only when the entry is this player, so another player that took over the same tag
    // stays.
    if (found != players_.end() && found->second == &player)
        players_.erase(found);
    publishLocalPlayers();
}

void PlaybackServer::publishLocalPlayers() {
    if (!tandrel_)
        return;
    std::vector<std::string> ids;
    for (const auto& [id, player] : players_)
        ids.push_back(id);
    tandrel_->setLocalPlayers(ids);
}

int PlaybackServer::freeTag() const {
    // The lowest tag whose identifier is unused: with players at tags 0 and 2 this gives 1.
    int tag = 0;
    while (players_.contains(playerIdentifier(tag)))
        ++tag;
    return tag;
}

void PlaybackServer::setRemoteControlEnabled(bool enabled) {
    if (!enabled) {
        remoteControlEnabled_ = false;
        portRetry_.cancel();
        // Forgetting the port records clears the status notices about failed ports.
        ports_.forget();
        playerServer_.reset();
        setTandrel(nullptr);
        return;
    }
    // Ports not open yet are being tried again already.
    if (remoteControlEnabled_)
        return;
    remoteControlEnabled_ = true;
    openPorts();
    // With no gateway open, setTandrel(nullptr) still starts the refresh timer, so the status page
    // is published each second.
    if (!tandrel_)
        setTandrel(nullptr);
}

void PlaybackServer::openPorts() {
    if (!playerServer_)
        startHTTPServer();
    if (!tandrel_)
        openGateway();
    // Each retry opens only what is still missing, and schedules itself again until every port is
    // open or remote control is switched off.
    if (ports_.awaitsAny())
        portRetry_ = mainQueue().scheduleTimer(ListeningPorts::retryInterval, [this] { openPorts(); });
}

void PlaybackServer::startHTTPServer() {
    PlayerServerConfiguration http;
    http.port = configuration_.httpPort;
    http.ipv4Address = configuration_.httpIPv4Address;
    http.ipv6Address = configuration_.httpIPv6Address;
    http.computerName = services_.computerName;
    http.ownHostNames = services_.ownHostNames;
    auto server = std::make_unique<PlayerServer>(*this, gatewayRoute_, services_.pageIdentity, http);
    std::optional<std::string> failure;
    try {
        server->start();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // A failed start leaves playerServer_ unset, so the next openPorts tries again.
    ports_.record(ListeningPorts::Port::http, configuration_.httpPort, failure);
    if (!failure)
        playerServer_ = std::move(server);
}

void PlaybackServer::openGateway() {
    auto gateway = configuration_.gateway;
    // Announcements give the HTTP port also while it is still awaited.
    if (playerServer_)
        gateway.httpPort = playerServer_->port();
    else if (configuration_.httpPort != 0)
        gateway.httpPort = configuration_.httpPort;
    auto opened = GTandrel::open(gateway, services_.gateway);
    if (auto* failure = std::get_if<std::string>(&opened)) {
        ports_.record(ListeningPorts::Port::gateway, gateway.localPort, *failure);
        return;
    }
    ports_.record(ListeningPorts::Port::gateway, gateway.localPort, std::nullopt);
    // Recorded as open before the gateway is taken, so the port records no longer await it.
    setTandrel(std::move(std::get<std::unique_ptr<GTandrel>>(opened)));
}

void PlaybackServer::setTandrel(std::unique_ptr<GTandrel> tandrel) {
    refreshTimer_.cancel();
    // The old gateway is detached first so it no longer calls back into this server or serves the
    // HTTP route.
    if (tandrel_) {
        gatewayRoute_.setGateway(nullptr);
        tandrel_->setServerDelegate(nullptr);
    }
    tandrel_ = std::move(tandrel);
    if (tandrel_) {
        // The delegate and the list of players are set before the first announcement and scan go
        // out.
        tandrel_->setServerDelegate(this);
        publishLocalPlayers();
        gatewayRoute_.setGateway(tandrel_.get());
        tandrel_->announce(broadcastRecipient());
        tandrel_->sendScan();
    }
    restartRefreshTimer();
}

Recipient PlaybackServer::broadcastRecipient() const {
    return Recipient(configuration_.gateway.broadcastAddress, configuration_.controllerPort);
}

void PlaybackServer::restartRefreshTimer() {
    refreshTimer_ = mainQueue().scheduleTimer(refreshInterval, [this] {
        // Rescheduled first, so a throw in the work below would not stop the refresh ticks.
        restartRefreshTimer();
        if (playerServer_)
            playerServer_->publishStatus();
        sendStateToSubscribers();
    });
}

void PlaybackServer::playbackStateDidChange() {
    // Without a gateway or subscribers there is nothing to push, and a push already posted covers
    // further changes of the same turn.
    if (!tandrel_ || !hasSubscribers_ || isClientRefreshPending_)
        return;
    isClientRefreshPending_ = true;
    mainQueue().post([weak = std::weak_ptr(lifetime_), this] {
        if (!weak.lock())
            return;
        sendStateToSubscribers();
        isClientRefreshPending_ = false;
    });
    // Restarting the timer keeps the next periodic push a full second after this one.
    restartRefreshTimer();
}

void PlaybackServer::sendStateToSubscribers() {
    if (hasSubscribers_) {
        if (tandrel_)
            tandrel_->announceToSubscribers();
        // Reset while subscribers exist, so broadcasting counts again from the first tick once
        // they are gone.
        broadcastCounter_ = 0;
        return;
    }
    ++broadcastCounter_;
    if (tandrel_ && broadcastsOnTick(broadcastCounter_))
        tandrel_->announce(broadcastRecipient());
}

GScreenInfo PlaybackServer::screenInfo(const LocalPlayer& player) const {
    auto info = player.playbackReport();
    auto id = playerIdentifier(player.tag());
    // The report is reshaped for the local player: numbered 1, local, transparent content, and the
    // fields it does not report cleared.
    info.number = 1;
    info.local = true;
    info.content = ContentMode::transparent;
    info.fillMode.reset();
    info.seek.reset();
    info.seqclock = sequencing_.clock(id);
    // Realm 0 stands for no realm held for this player.
    info.seqrealm = sequencing_.realm(id).value_or(0);
    if (auto profile = currentProfile()) {
        info.profile = std::string(rawValue(*profile));
        info.capabilities = reportedCapabilities(*profile);
    }
    info.version = services_.gateway.identity.appVersion;
    info.build = services_.gateway.identity.appBuild;
    info.availableModes.reset();
    info.displayMode.reset();
    info.screenBrightness.reset();
    if (services_.battery)
        info.battery = services_.battery();
    // Reported as nominal in every case.
    info.temp = std::int64_t(ThermalState::nominal);
    info.vinputs = services_.videoInputs ? services_.videoInputs() : std::vector<std::string>();
    return info;
}

IdentifierMap<GScreenInfo> PlaybackServer::localScreens() {
    IdentifierMap<GScreenInfo> screens;
    for (const auto& [id, player] : players_)
        screens[id] = screenInfo(*player);
    return screens;
}

bool PlaybackServer::receiveState(GScreenState state, const std::string& playerID, bool persist,
                                  const std::optional<Recipient>& sender) {
    auto player = players_.find(playerID);
    if (player == players_.end())
        return false;
    // Unknown players and states the sequencing rejects return false and change nothing.
    if (!sequencing_.accept(state, playerID, hostClock().now(), sender))
        return false;
    if (coalesced_) {
        // While coalescing, the states of a player are merged into one, applied later with
        // persistence on whatever persist was.
        if (auto [entry, added] = coalesced_->try_emplace(playerID, std::move(state)); !added)
            entry->second.coalesce(state);
        return true;
    }
    apply(*player->second, std::move(state), persist);
    return true;
}

void PlaybackServer::resumeState(const GScreenState& state, const std::string& playerID) {
    auto player = players_.find(playerID);
    if (player == players_.end())
        return;
    // Not persisted: the state came from the persistence, and the sequencing adopts it as the
    // player's current one.
    sequencing_.adoptResumed(state, playerID, hostClock().now());
    apply(*player->second, state, false);
}

void PlaybackServer::apply(LocalPlayer& player, GScreenState state, bool persist) {
    // Persisted before the player takes the moved state.
    if (persist && services_.persistence)
        services_.persistence->update(state, playerIdentifier(player.tag()));
    player.applyRemoteState(std::move(state));
}

void PlaybackServer::resetCoalescedPlaybackState() {
    coalesced_.emplace();
}

void PlaybackServer::applyCoalescedPlaybackState() {
    auto states = std::move(coalesced_);
    // Resetting ends coalescing, so states received from now on are applied at once; players
    // removed meanwhile are skipped.
    coalesced_.reset();
    if (!states)
        return;
    for (auto& [playerID, state] : *states)
        if (auto player = players_.find(playerID); player != players_.end())
            apply(*player->second, std::move(state), true);
}

void PlaybackServer::setSubscriberCount(std::size_t count) {
    // The realm stays when the last subscription lapses: only the takeover silence gives it up
    // (StateSequencing).
    hasSubscribers_ = count > 0;
    NotificationCenter::defaultCenter().post(lockedStateDidChangeNotification, this);
}

void PlaybackServer::reset() {
    // The realm is dropped before the players reset, and the files go last, so no resumed state
    // brings the old playback back.
    sequencing_.forgetRealm();
    for (const auto& [id, player] : players_)
        player->resetPlayback();
    if (services_.persistence)
        services_.persistence->removeAll();
}

void PlaybackServer::resetPlaybackAndMediaCache() {
    reset();
    if (services_.emptyMediaCache)
        services_.emptyMediaCache();
}

std::vector<std::string> PlaybackServer::statusNotices() {
    return ports_.notices();
}

std::vector<StatusPageEntry> PlaybackServer::statusEntries() {
    std::vector<StatusPageEntry> entries;
    // A player that reports no name is listed under its identifier.
    for (const auto& [id, player] : players_)
        entries.push_back({player->playbackReport().name.value_or(id), player->display()});
    return entries;
}

} // namespace tandrel

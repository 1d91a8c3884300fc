#pragma once
// A player's network face. While "remoteControlEnabled" is on it runs the player's HTTP server and
// a gateway endpoint on port 44188. It holds the local players by identifier, takes the screen
// states controllers send (stale or competing ones dropped by sequencing, one batch's states merged
// per player), applies them and passes them to persistence, and announces the local players: to
// subscribed controllers on every change and every second, and by broadcast at a thinning pace
// while no one subscribes. Main thread.
#include "gateway/GTandrel.h"
#include "gateway/wire/GatewayHTTPRoute.h"
#include "media/server/HTMLServer.h"
#include "model/foundation/ScopedObserver.h"
#include "model/foundation/TimerHandle.h"
#include "runtime/ListeningPorts.h"
#include "runtime/LocalPlayer.h"
#include "runtime/PlayerServer.h"
#include "runtime/StateSequencing.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tandrel {

class PlaybackPersistence;

struct PlaybackServerConfiguration {
    // The endpoint's ports (44188), and the address its scans and unsubscribed announcements go
    // to (the broadcast address, or one given in its place).
    GTandrelConfiguration gateway;
    // The HTTP server's TCP port (0: one the system picks).
    std::uint16_t httpPort = playerGatewayPort;
    // Where unsubscribed announcements go on the broadcast address.
    std::uint16_t controllerPort = controllerGatewayPort;
    std::string httpIPv4Address = "0.0.0.0";
    std::string httpIPv6Address = "::";
};

struct PlaybackServerServices {
    UserDefaults* defaults = nullptr;           // none: UserDefaults::standard()
    PlaybackPersistence* persistence = nullptr; // none: nothing is persisted
    GTandrelServices gateway;                   // its identity names the program
    ApplicationIdentity pageIdentity;
    std::string computerName = "localhost";
    std::vector<std::string> ownHostNames; // names the maintenance commands may be addressed by
    std::function<std::optional<GBatteryState>()> battery; // none: no battery reported
    std::function<std::vector<std::string>()> videoInputs; // none: no capture inputs reported
    // Empties the media cache (every "Media-" folder of the staging area) after a reset.
    std::function<void()> emptyMediaCache;
};

class PlaybackServer final : public GTandrelServerDelegate, public PlayerServerHost {
public:
    static constexpr const char* remoteControlSetting = "remoteControlEnabled";
    // Object: the server; posted whenever the subscriber count is set.
    static constexpr std::string_view lockedStateDidChangeNotification = "lockedStateDidChange";

    // Follows "remoteControlEnabled" from the start and at every change of the settings.
    PlaybackServer(PlaybackServerConfiguration configuration, PlaybackServerServices services);
    ~PlaybackServer() override;
    PlaybackServer(const PlaybackServer&) = delete;
    PlaybackServer& operator=(const PlaybackServer&) = delete;

    // --- Local players (not owned; a player is withdrawn before it goes) ---
    void addPlayer(LocalPlayer& player);
    void removePlayer(const LocalPlayer& player);
    // The smallest tag from 0 that no registered player uses.
    int freeTag() const;
    const std::map<std::string, LocalPlayer*>& players() const { return players_; }

    // --- Remote control ---
    // On: the HTTP server and the endpoint, each port that cannot be opened yet (another process
    // still holds it) tried again every few seconds until it opens.
    void setRemoteControlEnabled(bool enabled);
    const ListeningPorts& ports() const { return ports_; }
    GTandrel* tandrel() const { return tandrel_.get(); }
    PlayerServer* playerServer() const { return playerServer_.get(); }
    GatewayHTTPRoute& gatewayRoute() { return gatewayRoute_; }

    // --- Announcements ---
    // A local player's playback changed: one announcement to the subscribers in the next turn,
    // and the periodic one a second after it.
    void playbackStateDidChange();
    // The periodic refresh: to the subscribers, or a broadcast when the schedule says so.
    void sendStateToSubscribers();
    bool hasSubscribers() const { return hasSubscribers_; }
    std::uint64_t broadcastCounter() const { return broadcastCounter_; }
    // The report of one local player as announcements carry it.
    GScreenInfo screenInfo(const LocalPlayer& player) const;

    // --- States ---
    // The entry of every received state (persist: false for a resumed one).
    bool receiveState(GScreenState state, const std::string& playerID, bool persist,
                      const std::optional<Recipient>& sender) override;
    // Applies the state a player kept from before its restart. It already holds what controllers
    // pushed since the start, merged on top, so it is applied whatever its stamp: sequencing would
    // refuse it as a repeat of the last push.
    void resumeState(const GScreenState& state, const std::string& playerID);
    const StateSequencing& sequencing() const { return sequencing_; }
    // Every local player back to an empty composition; sequencing and persisted states forgotten.
    void reset();

    // --- The endpoint's and the HTTP server's side ---
    IdentifierMap<GScreenInfo> localScreens() override;
    void resetCoalescedPlaybackState() override;
    void applyCoalescedPlaybackState() override;
    void setSubscriberCount(std::size_t count) override;
    std::vector<std::string> statusNotices() override;
    std::vector<StatusPageEntry> statusEntries() override;
    void resetPlaybackAndMediaCache() override;

private:
    void setTandrel(std::unique_ptr<GTandrel> tandrel);
    // Opens what is not open yet, and tries again later while anything is missing.
    void openPorts();
    void startHTTPServer();
    void openGateway();
    // Tells the endpoint whose states to decode.
    void publishLocalPlayers();
    void restartRefreshTimer();
    void apply(LocalPlayer& player, GScreenState state, bool persist);
    Recipient broadcastRecipient() const;
    UserDefaults& defaults() const;

    const PlaybackServerConfiguration configuration_;
    PlaybackServerServices services_;
    std::map<std::string, LocalPlayer*> players_;
    std::optional<std::map<std::string, GScreenState>> coalesced_;
    GatewayHTTPRoute gatewayRoute_;
    std::unique_ptr<PlayerServer> playerServer_;
    std::unique_ptr<GTandrel> tandrel_;
    bool remoteControlEnabled_ = false;
    ListeningPorts ports_;
    TimerHandle portRetry_;
    bool hasSubscribers_ = false;
    TimerHandle refreshTimer_;
    std::uint64_t broadcastCounter_ = 0;
    bool isClientRefreshPending_ = false;
    StateSequencing sequencing_;
    ScopedObserver defaultsObserver_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace tandrel

#pragma once

// One screen of the show, in one group, showing that group's composition. It can be linked to a
// networked screen (network and remote identifiers in its record; the directory's node for it is
// `server`). It keeps the state the screen should reach next, prepared from its effective settings,
// and hands itself to the scene, which passes it on to the directory; every send, repeats too, is
// stamped with the monotonic clock as it goes. Each report from the screen names the stamp of the
// last state it applied, so the pending stamp acknowledges. An unacknowledged push is repeated once
// after 0.051 s; a screen stuck on an older stamp is pushed again at a bounded rate; a screen
// reporting another controller's realm, or a stamp of ours from the future, is resent the whole
// composition, with pauses that grow. What a screen reports it takes (its capabilities) is the
// screen's own whichever controller it last heard, so it is learnt from every report: a screen is
// first pushed in its form, and asks for each medium once (the version-1 form names media by their
// address, which a player keeps apart from the same file named alone). Main thread only.

#include "model/PlayerItem.h"
#include "model/foundation/TimerHandle.h"
#include "model/records/GBatteryState.h"
#include "model/records/GScreenData.h"
#include "model/records/Server.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tandrel {

class PlayerGroup;

class Player final : public PlayerItem {
    struct Private {};

public:
    static constexpr std::string_view groupDidChangeNotification = "playerGroupDidChange";
    static constexpr std::string_view screenMeasurementsDidChangeNotification = "screenMeasurementsDidChange";

    // How long a stamped push waits for its acknowledgement before it is repeated once.
    static constexpr std::chrono::duration<double> acknowledgementTimeout{0.051};
    // A report older than this (milliseconds) no longer describes a push in flight.
    static constexpr double staleReportAge = 50;
    // The least time (milliseconds) between two repeats for reports that keep an old stamp.
    static constexpr double staleRepushInterval = 500;
    // While a screen keeps reporting the same foreign realm, the composition is resent after this
    // delay (milliseconds), doubled after each resend up to the maximum.
    static constexpr double foreignRealmResendDelay = 1000;
    static constexpr double foreignRealmMaximumResendDelay = 32000;
    // Bit of the record's capabilities: the screen takes composition states.
    static constexpr std::int64_t takesCompositionStateCapability = 4;

    using NetworkLink = std::pair<std::optional<std::string>, std::optional<std::string>>;

    // A new player of `group` (not yet in its list) made from `data`.
    static std::shared_ptr<Player> make(const std::shared_ptr<Scene>& scene, PlayerData data,
                                        const std::shared_ptr<PlayerGroup>& group);
    Player(Private, std::weak_ptr<Scene> scene, PlayerData data, std::weak_ptr<PlayerGroup> group);

    // PlayerItem
    std::shared_ptr<PlayerItem> parent() const override;
    std::shared_ptr<Composition> composition() const override;
    std::string_view kindDisplayName() const override { return "Player"; }
    bool isLinked() const override { return server_.has_value(); }
    bool isLoading() const override { return isLoading_; }
    // "<name> failed to load: " and each failure on its own indented line.
    std::optional<std::string> loadFailureMessage() const override;
    void updatePlayers(bool skipPrepare, bool needsAck, const std::string& key, StateWriter writer) override;
    void broadcastStateChange(const std::string& key, StateWriter writer) override;

    // --- Group ---
    // None once the group is gone (a player kept only by an undo action).
    std::shared_ptr<PlayerGroup> group() const { return group_.lock(); }
    // A new group announces the move, pushes and resends the composition.
    void setGroup(const std::shared_ptr<PlayerGroup>& group);

    // --- Link to a networked screen ---
    NetworkLink networkLink() const { return {data().networkIdentifier, data().remoteIdentifier}; }
    // Changes the link (no undo), drops the server and relinks the scene's players.
    void applyNetworkLink(std::optional<std::string> networkIdentifier,
                          std::optional<std::string> remoteIdentifier);
    // Registers with the document's undo manager the restore of the current link.
    void registerUndoNetworkLink();
    // Links the player to that screen, detaching every other player of the scene from it, with undo.
    void attachToPlayer(const GScreenData& screen);
    const std::optional<Server>& server() const { return server_; }
    // A different node resets what the player knows of its screen and resends the composition.
    void setServer(std::optional<Server> server);

    // --- What the screen reports ---
    // Applies a report of the directory for the linked screen.
    void applyEphemeralState(const GScreenData& screen);
    // Takes the screen information into the record.
    void applyScreenData(const GScreenData& screen);
    // Whether a report stamped `seqclock` (in `seqrealm`) is to be applied; maintains the pending
    // state.
    bool checkSequenceClock(std::optional<double> seqclock,
                            std::optional<std::int64_t> seqrealm = std::nullopt);
    void setIsLoading(bool loading);
    const std::vector<std::string>& loadFailures() const { return loadFailures_; }
    const std::optional<GBatteryState>& batteryState() const { return batteryState_; }
    // The reported level, as it came.
    std::optional<std::int64_t> thermalState() const { return thermalState_; }
    std::optional<double> measuredRefreshRate() const { return measuredRefreshRate_; }

    // --- Next state and push ---
    // Writes the settings fields of the next state.
    void prepareNextState();
    // Refreshes the composition part of the next state and asks for an acknowledged push.
    void updateComposition(bool merging, const std::string& reason);
    void requestPush(bool skipPrepare, bool needsAck, const std::string& reason);
    // Stamps the state if needed, starts the acknowledgement timer and passes the player to the
    // scene.
    void schedulePush(const std::string& reason);

    bool wantsBroadcast() const { return wantsBroadcast_; }
    // The directory clears the wish once the broadcast message is out.
    void setWantsBroadcast(bool wants) { wantsBroadcast_ = wants; }
    bool needsAck() const { return needsAck_; }
    bool skipNextEphemeralStateUpdate() const { return skipNextEphemeralStateUpdate_; }
    void setSkipNextEphemeralStateUpdate(bool skip) { skipNextEphemeralStateUpdate_ = skip; }
    double lastReceivedSeqClock() const { return lastReceivedSeqClock_; }
    // The reason of the last push handed to the scene, for the log.
    const std::string& lastPushReason() const { return lastPushReason_; }

    // The monotonic clock in milliseconds, as stamps are written.
    static double sequenceClockNow();

protected:
    void dataDidSet(const PlayerData& previous) override;
    std::string defaultName() const override { return identifier(); }

private:
    void retryUnacknowledgedPush(const std::string& reason);
    void repushIfStale(std::optional<double> seqclock, double pending);
    // Takes the capabilities the screen reports into the record; whether its form changed.
    bool takeReportedCapabilities(const GScreenInfo& info);
    void refreshCompositionState(bool merging);
    void setLoadFailures(std::vector<std::string> failures);
    void setBatteryState(std::optional<GBatteryState> battery);
    void setThermalState(std::optional<std::int64_t> thermal);
    void postStateChangeWithGroup();
    std::shared_ptr<Player> self();

    std::optional<Server> server_;
    bool isLoading_ = false;
    std::vector<std::string> loadFailures_;
    std::weak_ptr<PlayerGroup> group_;
    bool skipNextEphemeralStateUpdate_ = false;
    std::optional<GBatteryState> batteryState_;
    std::optional<std::int64_t> thermalState_;
    std::optional<double> measuredRefreshRate_;
    TimerHandle pushTimer_;
    bool wantsBroadcast_ = false;
    bool needsAck_ = false;
    double lastReceivedSeqClock_ = 0;
    // The stamp of the pending push's first send; each repeat is stamped anew.
    double firstStamp_ = 0;
    std::optional<double> lastStaleRepush_;
    // The foreign realm the composition was last resent for; none once a report is ours again.
    std::optional<std::int64_t> resentForRealm_;
    double lastRealmResend_ = 0;
    double realmResendDelay_ = foreignRealmResendDelay;
    std::string lastPushReason_;
};

} // namespace tandrel

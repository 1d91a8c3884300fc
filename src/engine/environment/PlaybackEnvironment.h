#pragma once
// Settings a player gets from its subscribed controller instead of its own: playback defaults, the
// controller's clock, its media server's base URL and its gateway address. Whatever the controller
// did not send falls back to the local user defaults. Filled by the gateway, read by playback; main
// thread only.
#include "engine/environment/MediaClock.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/UserDefaults.h"
#include "model/records/GSubInfo.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

class PlaybackEnvironment {
public:
    // Object: the environment.
    static constexpr std::string_view playbackDefaultsDidChangeNotification = "playbackDefaultsDidChange";
    static constexpr std::string_view mediaBaseDidChangeNotification = "playbackMediaBaseDidChange";
    static constexpr std::string_view tandrelSourceDidChangeNotification = "playbackTandrelSourceDidChange";
    static constexpr std::string_view controllerHeardAnewNotification = "playbackControllerHeardAnew";

    explicit PlaybackEnvironment(UserDefaults& defaults = UserDefaults::standard(),
                                 NotificationCenter& center = NotificationCenter::defaultCenter());
    PlaybackEnvironment(const PlaybackEnvironment&) = delete;
    PlaybackEnvironment& operator=(const PlaybackEnvironment&) = delete;

    // The process's environment, made on first use; it starts empty and lives for the process.
    static PlaybackEnvironment& shared();

    const std::optional<PlaybackDefaults>& playbackDefaults() const { return playbackDefaults_; }
    // Stores what the controller sent and posts "playbackDefaultsDidChange".
    void setPlaybackDefaults(std::optional<PlaybackDefaults> defaults);

    const std::optional<MediaClock>& mediaClock() const { return mediaClock_; }
    // Makes the clock from the first sample, updates it with later ones. `local`: host-clock
    // seconds when the sample arrived.
    void takeClockSample(double controllerTime, double local);

    const std::optional<std::string>& mediaBase() const { return mediaBase_; }
    // Both post their notification only when the value really changes.
    void setMediaBase(std::optional<std::string> mediaBase);
    // The controller's gateway address as socket-address bytes.
    const std::optional<std::vector<std::uint8_t>>& tandrelSource() const { return tandrelSource_; }
    void setTandrelSource(std::optional<std::vector<std::uint8_t>> source);
    // Something came from `source` (socket-address bytes) at `seconds` of the host clock. From the
    // host of the controller's gateway after it was away, it posts "playbackControllerHeardAnew":
    // its media server may be back, and what failed to come from it is asked for again. Away means
    // silent for at least `shortestAbsence` and for more than twice the longest of its recent gaps:
    // a controller's own rhythm (it polls each player every 2.9 s or so, one it lost every 5 s) is
    // never taken for a return.
    void noteHeardFrom(const std::vector<std::uint8_t>& source, double seconds);
    static constexpr double shortestAbsence = 10;

    // Seconds: the controller's time-out, else "FileTransferTimeout"; below 1 means no time-out,
    // the largest finite value.
    double fileTransferTimeout() const;
    // Seconds: the controller's interval, else "NDIReconnectInterval"; below 2 means none.
    std::optional<double> ndiReconnectInterval() const;
    // The controller's overlay switches when it sent them, else the user defaults' reading.
    std::optional<PlaybackDiagnosticOverlay> diagnosticOverlay() const;

    // None while "ShowDiagnosticOverlay" is off; else the seven line switches, all present.
    static std::optional<PlaybackDiagnosticOverlay> diagnosticOverlay(const UserDefaults& defaults);

private:
    UserDefaults& defaults_;
    NotificationCenter& center_;
    std::optional<PlaybackDefaults> playbackDefaults_;
    std::optional<MediaClock> mediaClock_;
    std::optional<std::string> mediaBase_;
    std::optional<std::vector<std::uint8_t>> tandrelSource_;
    std::optional<double> controllerLastHeard_;
    // The controller's latest gaps between hearings, newest last.
    std::deque<double> controllerGaps_;
};

} // namespace tandrel

#pragma once

// Where a player finds the media it does not hold: under the controller's media server. The
// playback environment (filled from the controller's subscription) supplies the media base and the
// controller's address; the playback engine installs the provider, so that the media library
// depends on nothing above it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

struct RemoteMediaSettings {
    // The media base the controller sent, for instance "http:///media/".
    std::optional<std::string> mediaBase;
    // The controller's gateway address: socket-address bytes, port at bytes 2 and 3 (network byte
    // order) and the IPv4 address at bytes 4 to 7.
    std::optional<std::vector<std::uint8_t>> tandrelSource;
    // File transfers: seconds without progress before a try fails, and how many tries follow it.
    double fileTransferTimeout = 120;
    int fileTransferRetries = 5;
    // The longest pause, in seconds, between the tries of a failing download, and between a
    // recorded failure and the next time its media is asked for while something still needs it.
    double longestRetryPause = 30;
    // A still read from another host into memory is given up once it has taken this many seconds and
    // come slower on average than `remoteStillSlowestRate` bytes a second: a long still on a slow link
    // keeps coming, while a host that trickles is given up with the reason shown. Even a host that
    // sends just fast enough is done within 256 MiB (the largest still taken) at that rate: 34 min.
    double remoteStillPatience = 120;
    double remoteStillSlowestRate = 128 * 1024;
};

// Posted (by the playback environment, without object) when the controller whose media server
// serves this player is heard from after a silence: what failed to come from it is asked for again.
inline constexpr std::string_view playbackControllerHeardAnewNotification = "playbackControllerHeardAnew";

// Posted (by the playback environment) when the media base or the controller's address changes.
inline constexpr std::string_view playbackMediaBaseDidChangeNotification = "playbackMediaBaseDidChange";
inline constexpr std::string_view playbackTandrelSourceDidChangeNotification =
    "playbackTandrelSourceDidChange";

using RemoteMediaSettingsProvider = std::function<RemoteMediaSettings()>;
// Installs the provider that containers read; without one they know no controller.
void setRemoteMediaSettingsProvider(RemoteMediaSettingsProvider provider);
RemoteMediaSettings currentRemoteMediaSettings();

// The remote media base: the media base (or "http:///media/" when it is missing or no URL) with
// the controller's IPv4 address as host and, when it names none, the controller's port. None when
// the media base names a host of its own or no controller address is known.
std::optional<std::string> remoteMediaBaseURL(const RemoteMediaSettings& settings);

// Whether `url` names a file under `base` (same scheme, host and port, its path inside the base's
// folder): media of the controller's own media server rather than of some other host.
bool isUnderMediaBase(const std::string& url, const std::string& base);

} // namespace tandrel

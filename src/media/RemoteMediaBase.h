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
    // Seconds a still read from another host into memory may take in all, however it progresses:
    // the largest still taken (256 MiB) comes within it at 18 Mbit/s, less than a fifth of a
    // 100 Mbit/s network's speed, and a host that trickles is given up after it with the reason shown.
    double remoteStillDeadline = 120;
};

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

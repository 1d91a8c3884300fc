#pragma once

// The controller's media server as the show model sees it: the base address players fetch media
// from, and the media store it serves. One server serves the application's current scene; it is
// made on first use by a factory the application installs (the media library's server), and
// stays for the life of the process.

#include "model/MediaResolver.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tandrel {

class MediaServerInfo {
public:
    virtual ~MediaServerInfo() = default;

    // "http://" + host name + ":" + port + "/".
    virtual std::string baseURL() const = 0;
    // What the operator is shown to open on another device: an address it reaches, where the
    // server knows one.
    virtual std::string reachableURL() const { return baseURL(); }
    // What the host at the IPv4 address `peer` fetches from: this machine named by the address that
    // host hears its datagrams from, so that a player asks for each file by one address, the one
    // it already reaches, without mDNS to resolve a ".local" name.
    virtual std::string urlFacing(const std::string& /*peer*/) const { return reachableURL(); }
    virtual void setMediaContainer(std::shared_ptr<MediaResolver> container) = 0;
};

// Answers the new server, or none when it cannot be made (the next request tries again).
using MediaServerFactory = std::function<std::shared_ptr<MediaServerInfo>()>;

// Replaces the factory; the server already made stays.
void setMediaServerFactory(MediaServerFactory factory);
// The shared server, made on first use; none without a factory or when making it failed.
std::shared_ptr<MediaServerInfo> sharedMediaServer();
// The shared server when it was made; never makes one.
std::shared_ptr<MediaServerInfo> existingSharedMediaServer();
// Forgets the shared server (tests, and the application at exit).
void resetSharedMediaServer();

// The address of the media folder ("<base>media/") the host at `peer` fetches from (urlFacing); for
// none (a screen not linked), under the address other hosts reach (reachableURL).
std::string mediaBaseAddressFacing(const MediaServerInfo& server, const std::optional<std::string>& peer);

} // namespace tandrel

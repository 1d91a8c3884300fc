#pragma once
// The player's HTTP server, on TCP port 44188 over IPv4 and IPv6: the status page ("/"), gateway
// messages posted by controllers ("/Gtandrel/:command") and the maintenance command that resets
// playback and empties the media cache ("/api/reset", "/api/emptycache"; POST only, refused to
// pages of other sites). Every route answers only requests addressed to an IP address or to one of
// the player's own names. One server listens at a time.
#include "gateway/wire/GatewayHTTPRoute.h"
#include "media/http/HTTPServer.h"
#include "media/server/HTMLServer.h"
#include "media/server/MainThreadSnapshot.h"
#include "runtime/StatusPage.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandrel {

class MainQueue;
class NotificationCenter;

// What the server asks of the playback server, on the main thread: the status page is built from
// what it last published.
class PlayerServerHost {
public:
    virtual ~PlayerServerHost() = default;
    // What the page says before the players' sections (a port still awaited), one sentence each.
    virtual std::vector<std::string> statusNotices() = 0;
    virtual std::vector<StatusPageEntry> statusEntries() = 0;
    // Resets every local player, forgets the persisted states and empties the media cache.
    virtual void resetPlaybackAndMediaCache() = 0;
};

struct PlayerServerError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PlayerServerConfiguration {
    std::uint16_t port = 44188;
    std::string ipv4Address = "0.0.0.0";
    std::string ipv6Address = "::";
    // The computer's name: the page's title, and with the host name a name requests may address.
    std::string computerName;
    std::vector<std::string> ownHostNames; // names besides IP addresses that requests may address
    HTTPServerLimits limits;
};

class PlayerServer {
public:
    // Posted without object when a server has started listening, and when one is destroyed.
    static constexpr std::string_view stateDidChangeNotification = "playerServerStateDidChange";

    // Unstarted. `host` and `gatewayRoute` must outlive the server.
    PlayerServer(PlayerServerHost& host, GatewayHTTPRoute& gatewayRoute, ApplicationIdentity identity,
                 PlayerServerConfiguration configuration);
    ~PlayerServer();
    PlayerServer(const PlayerServer&) = delete;
    PlayerServer& operator=(const PlayerServer&) = delete;

    // The one listening, or none.
    static PlayerServer* current();

    // Listens on both addresses, stopping the listeners of the server that was current; nothing
    // when this one is current. Throws PlayerServerError with the alert text when the port is
    // taken (nothing of this server then listens), else the engine's error. Main thread.
    void start();
    bool isListening() const;
    // The port both listeners took (the one the system picked for 0); 0 before start.
    std::uint16_t port() const { return port_; }
    // Publishes the host's status for the page now; each page asks for it again besides. Main
    // thread.
    void publishStatus();

private:
    struct Link;
    HTTPRouter routes();
    void stop();

    const PlayerServerConfiguration configuration_;
    GatewayHTTPRoute& gatewayRoute_;
    HTMLServer page_;
    std::shared_ptr<Link> link_;
    // The status page's body, which request threads read.
    MainThreadSnapshot<std::string> status_;
    // Its listeners on each address family the machine has.
    std::unique_ptr<HTTPServer> server_;
    std::uint16_t port_ = 0;
};

} // namespace tandrel

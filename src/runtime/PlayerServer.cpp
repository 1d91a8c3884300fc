/*
 * Runs the player's HTTP server. start() builds the router and listens on both address families.
 * Handlers reach the host only through the shared Link, which the destructor drops, so requests
 * that arrive later find it expired. The main thread publishes the status body into a snapshot
 * that request threads read, and resets are posted back to the main queue. A file-scope pointer
 * records the listening server, so starting another stops the previous listeners first.
 */
#include "runtime/PlayerServer.h"

#include "gateway/GatewayHTTPHandler.h"
#include "media/http/HTTPFamilyListeners.h"
#include "media/server/SameOriginCheck.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/NotificationCenter.h"

#include <cerrno>
#include <mutex>

namespace tandrel {

namespace {

// Set only by a start that opened both listeners, and cleared by that server's destructor.
PlayerServer* currentServer = nullptr;

std::string portText(const char* format, std::uint16_t port) {
    // The format takes one %d; snprintf cuts anything longer than 159 characters.
    char text[160];
    std::snprintf(text, sizeof text, format, int(port));
    return text;
}

} // namespace

// What the handlers reach the server's host through; gone with the server, after which they
// answer 403.
struct PlayerServer::Link {
    PlayerServerHost* host;
};

PlayerServer::PlayerServer(PlayerServerHost& host, GatewayHTTPRoute& gatewayRoute,
                           ApplicationIdentity identity, PlayerServerConfiguration configuration)
    : configuration_(std::move(configuration)), gatewayRoute_(gatewayRoute), page_(std::move(identity)),
      link_(std::make_shared<Link>(Link{&host})), status_(nullptr, [link = std::weak_ptr<Link>(link_)] {
          // Once the link is gone, the page body is empty instead of calling a destroyed host.
          auto alive = link.lock();
          return alive ? statusPageBody(alive->host->statusEntries(), alive->host->statusNotices())
                       : std::string();
      }) {}

PlayerServer::~PlayerServer() {
    stop();
    // Listeners are stopped first, so no new request starts; handlers still holding the weak link
    // then see it expired and answer 403.
    link_.reset();
    if (currentServer == this)
        currentServer = nullptr;
    // Lets observers see that this server no longer listens.
    NotificationCenter::defaultCenter().post(stateDidChangeNotification);
}

PlayerServer* PlayerServer::current() {
    return currentServer;
}

bool PlayerServer::isListening() const {
    return server_ && server_->isListening();
}

void PlayerServer::stop() {
    if (server_)
        server_->stop();
}

void PlayerServer::start() {
    if (currentServer == this)
        return;
    // Stops the previous server's listeners before binding, so a server configured with the same
    // port can take it.
    if (currentServer)
        currentServer->stop();
    server_ = std::make_unique<HTTPServer>(routes(), configuration_.limits);
    try {
        port_ = listenOnEachFamily(*server_, configuration_.ipv4Address, configuration_.ipv6Address,
                                   configuration_.port);
    } catch (const HTTPFamilyListenError& error) {
        // One family may already have opened; stopping it keeps the promise that nothing of this
        // server listens after a failure.
        server_->stop();
        // Only a port in use becomes the alert text; every other error is rethrown unchanged.
        if (error.error != EADDRINUSE)
            throw;
        // The text shows the configured port, so a request for port 0 reads as port 0.
        throw PlayerServerError(portText(
            error.family == "IPv4"
                ? "Failed opening port %d (TCP, IPv4). Another application may be using this port."
                : "Failed opening ipv6 port %d (TCP, IPv6). Another application may be using this port.",
            configuration_.port));
    }
    // Becomes current only after both families listen, and publishes at once so the first page has
    // a body.
    currentServer = this;
    publishStatus();
    NotificationCenter::defaultCenter().post(stateDidChangeNotification);
}

void PlayerServer::publishStatus() {
    status_.publish();
}

HTTPRouter PlayerServer::routes() {
    // Weak, so the router does not keep the host reachable after the server goes.
    std::weak_ptr<Link> link = link_;
    HTTPRouter router;
    // Controllers address players by IP address; a page of another site reaches none of the routes.
    router.setGuard(ownHostGuard([names = configuration_.ownHostNames] { return names; }));
    router.add("/", [link, this](const HTTPRequest& request) -> HTTPReply {
        if (request.method != "GET" && request.method != "HEAD")
            return HTTPResponse(400);
        if (link.expired())
            return HTTPResponse(403);
        // Built here, from what the main thread published: a busy main thread keeps no page waiting.
        auto body = status_.read();
        return HTTPResponse(200, "text/html; charset=utf-8",
                            page_.page(configuration_.computerName, body ? *body : std::string()));
    });
    router.add(gatewayHTTPRoutePattern, gatewayHTTPHandler(gatewayRoute_));
    // One handler serves both maintenance routes; the site check comes before the link check.
    auto reset = [link, names = configuration_.ownHostNames](const HTTPRequest& request) -> HTTPReply {
        if (request.method != "POST")
            return HTTPResponse(400);
        if (!isSameOriginRequest(requestSite(request), names))
            return HTTPResponse::json(403, "error", "Requests from other sites are refused.");
        if (link.expired())
            return HTTPResponse(403);
        // The lambda checks the link again, because the server may be destroyed before the main
        // queue runs it. The 200 is sent before the reset happens.
        mainQueue().post([link] {
            if (auto alive = link.lock())
                alive->host->resetPlaybackAndMediaCache();
        });
        return HTTPResponse(200, "application/json", R"({"success":true})");
    };
    router.add("/api/reset", reset);
    router.add("/api/emptycache", reset);
    return router;
}

} // namespace tandrel

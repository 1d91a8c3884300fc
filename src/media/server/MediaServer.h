#pragma once
// The controller's HTTP server: sends the current scene's media files to players under "/media/",
// carries the remote page ("/") and the cue interface ("/api/cue/"), and hands gateway commands
// posted to "/Gtandrel/" to the gateway. One listener per address family on the same port, on the
// HTTP engine.
#include "media/MediaContainer.h"
#include "media/http/HTTPServer.h"
#include "media/server/CueService.h"
#include "media/server/DownloadSerializer.h"
#include "media/server/HTMLServer.h"
#include "media/server/ServedMediaFile.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/UserDefaults.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

struct MediaServerError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The answer while no gateway is plugged in: 400 for anything but POST, else 404 with
// {"error": "No Gtandrel service."}.
HTTPResponse answerWithoutGateway(const HTTPRequest& request);

// The settings the server reads, with their registered values, for the application's registration.
std::map<std::string, Json> mediaServerDefaults();

inline constexpr std::uint16_t mediaServerPort = 48184;

struct MediaServerServices {
    MainQueue* mainQueue = nullptr; // none: the installed main queue
    ApplicationIdentity identity;
    UserDefaults* defaults = &UserDefaults::standard();
    // The program's limit on files written at once; none sends files without turns.
    DownloadSerializer* serializer = nullptr;
    NotificationCenter* center = &NotificationCenter::defaultCenter();
};

struct MediaServerConfiguration {
    std::uint16_t port = mediaServerPort; // 0: a free port chosen by the system (tests)
    std::string ipv4Address = "0.0.0.0";
    std::string ipv6Address = "::";
    // The name in the server's URL; empty: this computer's host name.
    std::string hostName;
    // The engine's limits; request bodies (gateway posts) are bounded to 8 MiB.
    HTTPServerLimits limits;
};

class MediaServer {
public:
    using Services = MediaServerServices;
    using Configuration = MediaServerConfiguration;

    static constexpr std::string_view stateDidChangeNotification = "mediaServerStateDidChange";

    // Starts both listeners; throws MediaServerError when a port cannot be had. A machine without
    // IPv6 gets the IPv4 listener only.
    explicit MediaServer(Services services, Configuration configuration = {});
    // Stops listening and announces the change.
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://" + host name + ":" + port + "/".
    std::string baseURL() const;
    // The same with an address another host reaches this one by (the first IPv4 address of an
    // interface that is up, other than the loopback), else the host name: what the operator is
    // shown to open on another device.
    std::string reachableURL() const;
    // The same with the address the IPv4 host `peer` hears this one at (addressFacing), else
    // reachableURL: what a player fetches from.
    std::string urlFacing(const std::string& peer) const;
    bool isListening() const;
    void stop();

    // The folders whose files "/media/" sends; none answers every media request 404. Any thread.
    void setServedMedia(std::optional<ServedMedia> media);
    // Serves the container's folders and follows them when they change; none serves nothing.
    // Main thread.
    void setMediaContainer(const std::shared_ptr<MediaContainer>& container);
    // The current scene's cues for the remote page and the cue interface. Main thread.
    void setCueService(std::weak_ptr<CueService> cues);
    // Plugs in the gateway's route: the request's parameter "command" names the command. Without
    // one, answerWithoutGateway answers. Any thread.
    void setGatewayHandler(HTTPHandler handler);

    // The server players are told about. Only a server whose listeners started is shared.
    static std::shared_ptr<MediaServer> shared();
    // Replaces the shared server: the current one stops first (it holds the port), then the new one
    // starts. When starting fails there is no shared server, so the next call tries again.
    static std::shared_ptr<MediaServer> startShared(Services services, Configuration configuration = {});
    static void stopShared();

private:
    struct RemoteState;

    HTTPRouter routes();
    // The routes' handlers.
    HTTPReply serveMedia(const HTTPRequest& request);
    HTTPReply servePage(const HTTPRequest& request);
    HTTPReply performCue(const HTTPRequest& request);
    HTTPReply forwardToGateway(const HTTPRequest& request);
    // The remote interface's gate: open only while enabled, and only to this server's own page (or
    // to software that is no browser). The refusal, or none.
    std::optional<HTTPResponse> remoteRefusal(const HTTPRequest& request) const;
    // The names requests may address this server by, besides IP addresses: its own and the
    // setting's.
    std::vector<std::string> hostNames() const;

    void listen();
    // A request found no descriptor to open its file with: logged unless one did within a minute.
    void noteShortage();
    MainQueue& mainThread() const;
    std::shared_ptr<const ServedMedia> servedMedia() const;

    Services services_;
    Configuration configuration_;
    std::string hostName_;
    std::vector<std::string> ownHostNames_;
    std::uint16_t port_ = 0;

    // When a request last found no descriptor to open its file with (steady clock).
    std::atomic<std::chrono::steady_clock::duration> lastShortage_{
        std::chrono::steady_clock::duration::min() / 2};

    mutable std::mutex mutex_;
    std::shared_ptr<const ServedMedia> servedMedia_;
    HTTPHandler gatewayHandler_;
    // Shared with main-thread work that may outlive the server; the cues are touched on the main
    // thread only.
    std::shared_ptr<RemoteState> remoteState_;
    ScopedObserver containerObserver_; // main thread

    std::unique_ptr<HTTPServer> http_;
};

} // namespace tandrel

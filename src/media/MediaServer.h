#pragma once
// The controller's HTTP server: sends the current scene's media files to players under "/media/",
// carries the remote page ("/") and the cue interface ("/api/cue/"), and hands gateway commands
// posted to "/Gtandrel/" to the gateway. One listener per address family on the same port.
#include "media/CueService.h"
#include "media/DownloadSerializer.h"
#include "media/HTMLServer.h"
#include "media/MainThreadHop.h"
#include "media/MediaContainer.h"
#include "media/ServedMediaFile.h"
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

// A gateway command as the server received it.
struct GatewayHTTPRequest {
    std::string command; // the path after "/Gtandrel/"
    std::string method;
    std::optional<std::string> contentType;
    std::string body;
    std::string remoteAddress;
    int remotePort = -1;
};

struct HTTPAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
};

// Runs on the request thread; the gateway takes its message to its own queues from there.
using GatewayHTTPHandler = std::function<HTTPAnswer(const GatewayHTTPRequest&)>;

// The answer while no gateway is plugged in: 400 for anything but POST, else 404 with
// {"error": "No Gtandrel service."}.
HTTPAnswer answerWithoutGateway(const GatewayHTTPRequest& request);

// The settings the server reads, with their registered values, for the application's registration.
std::map<std::string, Json> mediaServerDefaults();

inline constexpr std::uint16_t mediaServerPort = 48184;

struct MediaServerServices {
    MainQueue* mainQueue = nullptr; // none: the installed main queue
    ApplicationIdentity identity;
    UserDefaults* defaults = &UserDefaults::standard();
    DownloadSerializer* serializer = &DownloadSerializer::shared();
    NotificationCenter* center = &NotificationCenter::defaultCenter();
};

struct MediaServerConfiguration {
    std::uint16_t port = mediaServerPort; // 0: a free port chosen by the system (tests)
    std::string ipv4Address = "0.0.0.0";
    std::string ipv6Address = "::";
    // The name in the server's URL; empty: this computer's host name.
    std::string hostName;
    // How long a request waits for the main thread to take up its work.
    std::chrono::milliseconds mainThreadTimeout{5000};
    std::size_t maximumRequestBodyBytes = 8u << 20;
    std::size_t requestThreadsPerListener = 64; // a waiting or keep-alive connection holds one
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
    bool isListening() const;
    void stop();

    // The folders whose files "/media/" sends; none answers every media request 404. Any thread.
    void setServedMedia(std::optional<ServedMedia> media);
    // Serves the container's folders and follows them when they change; none serves nothing.
    // Main thread.
    void setMediaContainer(const std::shared_ptr<MediaContainer>& container);
    // The current scene's cues for the remote page and the cue interface. Main thread.
    void setCueService(std::weak_ptr<CueService> cues);
    // Plugs in the gateway; without one, answerWithoutGateway answers. Any thread.
    void setGatewayHandler(GatewayHTTPHandler handler);

    // The server players are told about. Only a server whose listeners started is shared.
    static std::shared_ptr<MediaServer> shared();
    // Replaces the shared server: the current one stops first (it holds the port), then the new one
    // starts. When starting fails there is no shared server, so the next call tries again.
    static std::shared_ptr<MediaServer> startShared(Services services, Configuration configuration = {});
    static void stopShared();

private:
    class Listener;
    struct RemoteState;

    void registerRoutes(Listener& listener);
    MainQueue& mainThread() const;
    std::shared_ptr<const ServedMedia> servedMedia() const;
    GatewayHTTPHandler gatewayHandler() const;

    Services services_;
    Configuration configuration_;
    HTMLServer html_;
    std::string hostName_;
    std::vector<std::string> ownHostNames_;
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    std::shared_ptr<const ServedMedia> servedMedia_;
    GatewayHTTPHandler gatewayHandler_;
    // Touched only on the main thread; shared with hops that may outlive the server.
    std::shared_ptr<RemoteState> remoteState_;
    ScopedObserver containerObserver_; // main thread

    std::atomic<bool> stopped_{false};
    std::unique_ptr<Listener> listener4_;
    std::unique_ptr<Listener> listener6_;
};

} // namespace tandrel

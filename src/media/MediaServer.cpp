/*
 * Serves HTTP on one port over IPv4 and, when the machine has it, IPv6. Each Listener owns an
 * httplib server, a thread pool and a listening thread, and registerRoutes gives both listeners
 * the same four routes. Media requests read the served-media snapshot under mutex_ and stream
 * files while holding a download-serializer slot. The remote page and the cue routes pass a
 * same-origin gate and then hop to the main thread, where the RemoteState's cue service is read;
 * gateway paths go to the plugged-in handler on the request thread. A process-wide shared server
 * is swapped under its own lock.
 */
#include "media/MediaServer.h"

#include "media/MimeTypes.h"
#include "media/RemoteCuePage.h"
#include "media/SameOriginCheck.h"
#include "media/TransferBuffer.h"
#include "model/foundation/coding/JsonText.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <variant>

namespace tandrel {

namespace {

// One read and one send per chunk: 1 MiB makes a quarter of the system calls of 256 KiB and sends a
// third faster over loopback, while the buffers of the widest transfer limit (8) stay within 8 MiB.
constexpr std::size_t transferChunkBytes = 1u << 20;
// How many requests one connection may carry before the engine closes it; a kept-alive connection
// keeps a pool thread busy meanwhile.
constexpr std::size_t keepAliveRequests = 1000;
constexpr time_t writeTimeoutSeconds = 30; // players on a busy wireless network stall for a while

const std::string remoteDisabledMessage = "Remote Tandrel HTTP API not enabled in preferences.";

// The message for a port that is taken or not permitted; other bind errors get their strerror text
// instead.
std::string portMessage(std::uint16_t port, std::string_view family) {
    return "Failed opening port " + std::to_string(port) + " (TCP, " + std::string(family) +
           "). Another application may be using this port.";
}

// Passing one byte less than the zeroed array keeps its last byte zero, so the name is terminated
// even when gethostname truncates without terminating; on failure the server names itself
// localhost.
std::string thisComputersHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "localhost";
    return name;
}

// Sets the status and a one-member JSON object, for instance setJSON(r, 404, "error", "x") gives a
// body of {"error": "x"}.
void setJSON(httplib::Response& response, int status, const char* key, const std::string& text) {
    response.status = status;
    // Texts may carry request bytes that are no UTF-8; they are replaced, not thrown on.
    response.set_content(jsonText(Json{{key, text}}), "application/json");
}

// Only a missing header becomes none; one that is present but empty is passed on as an empty
// string.
std::optional<std::string> header(const httplib::Request& request, const char* name) {
    if (!request.has_header(name))
        return std::nullopt;
    return request.get_header_value(name);
}

// The engine keeps the parsed Range in the request and frames the answer from it after the
// handler, without checking it against the content length; the request object is the engine's own
// mutable one, handed to handlers as const. Several ranges are answered with the whole file (which
// the protocol allows; the engine's multipart framing is wrong), a range reaching past the end is
// cut at the end; false when the single range cannot be satisfied.
bool fitRangesToLength(const httplib::Request& constRequest, std::uint64_t length) {
    auto& request = const_cast<httplib::Request&>(constRequest);
    // Clearing several ranges turns the answer into a plain 200 with the whole file.
    if (request.ranges.size() > 1)
        request.ranges.clear();
    if (request.ranges.empty())
        return true;
    auto& [first, last] = request.ranges.front();
    const auto size = static_cast<ssize_t>(length);
    // A suffix range (first negative, last the byte count) needs a non-empty file and a count
    // above zero; any other range needs its start inside the file. With a length of 1000,
    // bytes=1000- fails (416) while bytes=900-1500 passes and is trimmed below.
    bool satisfiable = first < 0 ? last > 0 && size > 0 : first < size;
    if (!satisfiable) {
        request.ranges.clear();
        return false;
    }
    // Only a range with a start is trimmed: 900-1500 on 1000 bytes becomes 900-999.
    if (first >= 0 && last >= size)
        last = size - 1;
    return true;
}

// Sends every method to the one handler, so each route answers the methods it does not take itself
// (400) instead of leaving them to the engine.
template <class Handler>
void routeEveryMethod(httplib::Server& server, const std::string& pattern, Handler handler) {
    server.Get(pattern, handler); // GET and HEAD
    // The explicit Handler conversion selects the plain-handler overload, which POST, PUT, PATCH
    // and DELETE also offer in a content-reader form.
    server.Post(pattern, httplib::Server::Handler(handler));
    server.Put(pattern, httplib::Server::Handler(handler));
    server.Patch(pattern, httplib::Server::Handler(handler));
    server.Delete(pattern, httplib::Server::Handler(handler));
    server.Options(pattern, handler);
}

} // namespace

HTTPAnswer answerWithoutGateway(const GatewayHTTPRequest& request) {
    if (request.method != "POST")
        return {400, {}, {}};
    return {404, "application/json", jsonText(Json{{"error", "No Gtandrel service."}})};
}

std::map<std::string, Json> mediaServerDefaults() {
    return {{"RemoteTandrelHTTPEnabled", true}, {"FileTransferConcurrency", defaultFileTransferConcurrency}};
}

// One listening socket and its request threads.
class MediaServer::Listener {
public:
    // Configures but does not bind: the socket options, pool and limits take effect when bind and
    // start run.
    Listener(int family, const Configuration& configuration) {
        server.set_address_family(family);
        // The engine runs this on each socket it creates, before binding.
        server.set_socket_options([family](int socket) {
            int yes = 1;
            // No SO_REUSEPORT: a second server on a taken port must fail, not share it.
            ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            // V6ONLY keeps the IPv6 socket off IPv4-mapped addresses, so both listeners can hold
            // the same port number.
            if (family == AF_INET6)
                ::setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        });
        const auto threads = configuration.requestThreadsPerListener;
        // The engine calls this factory for its request pool, giving each listener its own fixed
        // number of worker threads; further connections queue for a free one.
        server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        server.set_keep_alive_max_count(keepAliveRequests);
        // The engine refuses bodies above the configured size before any handler runs.
        server.set_payload_max_length(configuration.maximumRequestBodyBytes);
        server.set_write_timeout(writeTimeoutSeconds);
        // An exception from a handler becomes a bare 500, and the exception itself is dropped.
        server.set_exception_handler([](const httplib::Request&, httplib::Response& response,
                                        std::exception_ptr) { response.status = 500; });
    }

    ~Listener() { stop(); }

    // The bound port, or the errno of the failure.
    std::variant<std::uint16_t, int> bind(const std::string& address, std::uint16_t port) {
        // Cleared first, so a stale errno from earlier calls is not reported as this bind's
        // failure.
        errno = 0;
        // Port 0 lets the system pick; the picked port is returned and then reused for IPv6.
        if (port == 0) {
            int chosen = server.bind_to_any_port(address);
            if (chosen > 0)
                return static_cast<std::uint16_t>(chosen);
        } else if (server.bind_to_port(address, port)) {
            return port;
        }
        // A failure that left errno unset is reported as EADDRNOTAVAIL, which the constructor
        // treats as IPv6 being absent when it comes from the second listener.
        return errno != 0 ? errno : EADDRNOTAVAIL;
    }

    void start() {
        // listen_after_bind blocks on this thread until stop() is called.
        thread_ = std::thread([this] { server.listen_after_bind(); });
        // stop() only reaches a server that runs; wait for that so a stop right after start holds.
        while (!server.is_running())
            std::this_thread::yield();
    }

    // May be called more than once: a second call finds the thread already joined, which the
    // destructor relies on after MediaServer::stop.
    void stop() {
        server.stop();
        if (thread_.joinable())
            thread_.join();
    }

    bool isListening() const { return server.is_running(); }

    httplib::Server server;

private:
    std::thread thread_;
};

struct MediaServer::RemoteState {
    std::weak_ptr<CueService> cues;
};

MediaServer::MediaServer(Services services, Configuration configuration)
    : services_(std::move(services)), configuration_(std::move(configuration)), html_(services_.identity),
      remoteState_(std::make_shared<RemoteState>()) {
    // A computer named studio is served as studio.local, studio.lan stays as it is, and a
    // configured hostName overrides both.
    const std::string computer = thisComputersHostName();
    // Players find the controller by this name; a bare host name resolves on the local network
    // only in its multicast-DNS form.
    hostName_ = configuration_.hostName.empty()
                    ? (computer.find('.') == std::string::npos ? computer + ".local" : computer)
                    : configuration_.hostName;
    // The names the same-origin check on the remote routes accepts as this server.
    ownHostNames_ = {hostName_, computer, computer + ".local", "localhost"};

    // Routes are registered before binding, so no listener can take a request without them.
    listener4_ = std::make_unique<Listener>(AF_INET, configuration_);
    listener6_ = std::make_unique<Listener>(AF_INET6, configuration_);
    registerRoutes(*listener4_);
    registerRoutes(*listener6_);

    // IPv4 binds first because it may pick the port (0 in the configuration), which IPv6 then has
    // to share.
    auto bound4 = listener4_->bind(configuration_.ipv4Address, configuration_.port);
    if (auto* error = std::get_if<int>(&bound4)) {
        if (*error == EADDRINUSE || *error == EACCES)
            throw MediaServerError(portMessage(configuration_.port, "IPv4"));
        throw MediaServerError("Failed opening port " + std::to_string(configuration_.port) +
                               " (TCP, IPv4): " + std::strerror(*error));
    }
    port_ = std::get<std::uint16_t>(bound4);
    // IPv4 is serving before IPv6 is tried, so any later throw has to stop it first.
    listener4_->start();

    auto bound6 = listener6_->bind(configuration_.ipv6Address, port_);
    if (auto* error = std::get_if<int>(&bound6)) {
        // Either code means there is no usable IPv6 here, including the EADDRNOTAVAIL fallback
        // from bind.
        if (*error == EAFNOSUPPORT || *error == EADDRNOTAVAIL) {
            listener6_.reset(); // no IPv6 on this machine: IPv4 players are served all the same
        } else {
            listener4_->stop();
            if (*error == EADDRINUSE || *error == EACCES)
                throw MediaServerError(portMessage(port_, "IPv6"));
            throw MediaServerError("Failed opening port " + std::to_string(port_) +
                                   " (TCP, IPv6): " + std::strerror(*error));
        }
    } else {
        listener6_->start();
    }
    // Posted only once both listeners are settled; a throw above posts nothing.
    services_.center->post(stateDidChangeNotification);
}

MediaServer::~MediaServer() {
    stop();
    services_.center->post(stateDidChangeNotification);
}

void MediaServer::stop() {
    stopped_ = true; // ends transfers still waiting for a slot
    if (listener4_)
        listener4_->stop();
    if (listener6_)
        listener6_->stop();
}

bool MediaServer::isListening() const {
    // True only when IPv4 runs and IPv6, if it was kept, runs too.
    return listener4_ && listener4_->isListening() && (!listener6_ || listener6_->isListening());
}

MainQueue& MediaServer::mainThread() const {
    // A main queue passed in the services takes precedence over the installed one.
    return services_.mainQueue ? *services_.mainQueue : mainQueue();
}

std::string MediaServer::baseURL() const {
    return "http://" + hostName_ + ":" + std::to_string(port_) + "/";
}

void MediaServer::setServedMedia(std::optional<ServedMedia> media) {
    // The snapshot is built outside the lock, and requests that hold the previous one keep reading
    // it until they finish.
    auto snapshot = media ? std::make_shared<const ServedMedia>(std::move(*media)) : nullptr;
    std::lock_guard lock(mutex_);
    servedMedia_ = std::move(snapshot);
}

std::shared_ptr<const ServedMedia> MediaServer::servedMedia() const {
    std::lock_guard lock(mutex_);
    return servedMedia_;
}

void MediaServer::setMediaContainer(const std::shared_ptr<MediaContainer>& container) {
    // The previous container's observation ends first, so it cannot bring back old folders after
    // this call.
    containerObserver_ = {};
    if (!container) {
        setServedMedia(std::nullopt);
        return;
    }
    auto serve = [this](const MediaContainer& served) {
        setServedMedia(ServedMedia{served.stagingDirectoryURL(), served.mediaDirectoryURL()});
    };
    serve(*container);
    containerObserver_ =
        ScopedObserver(std::string(MediaContainer::directoryDidChangeNotification), container.get(),
                       [serve, weak = std::weak_ptr<MediaContainer>(container)](const Notification&) {
                           if (auto served = weak.lock())
                               serve(*served);
                       }); // containers announce on the default centre
}

void MediaServer::setCueService(std::weak_ptr<CueService> cues) {
    remoteState_->cues = std::move(cues);
}

void MediaServer::setGatewayHandler(GatewayHTTPHandler handler) {
    std::lock_guard lock(mutex_);
    gatewayHandler_ = std::move(handler);
}

GatewayHTTPHandler MediaServer::gatewayHandler() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the handler runs outside mutex_ and a concurrent replacement does not
    // affect a call in progress.
    return gatewayHandler_ ? gatewayHandler_ : GatewayHTTPHandler(answerWithoutGateway);
}

void MediaServer::registerRoutes(Listener& listener) {
    auto& server = listener.server;

    routeEveryMethod(server, "/media/(.*)",
                     [this](const httplib::Request& request, httplib::Response& response) {
                         // routeEveryMethod sends every method here, so this check is the only
                         // filter; HEAD follows the same path as GET.
                         if (request.method != "GET" && request.method != "HEAD") {
                             response.status = 400;
                             return;
                         }
                         auto media = servedMedia();
                         // The path after /media/ is resolved against the current folders; having
                         // no snapshot or no such file gives a 404.
                         auto file = media ? openServedMediaFile(*media, request.matches[1].str()) : nullptr;
                         if (!file) {
                             response.status = 404;
                             return;
                         }
                         // This must run before set_content_provider, because the engine frames
                         // the response from request.ranges once the handler returns.
                         if (!fitRangesToLength(request, file->size())) {
                             response.status = 416;
                             response.set_header("Content-Range", "bytes */" + std::to_string(file->size()));
                             return;
                         }
                         // The slot is taken when the body is first written, so HEAD never waits for or holds
                         // one.
                         struct Transfer {
                             std::shared_ptr<const OpenedMediaFile> file;
                             std::optional<DownloadSerializer::Slot> slot;
                             std::optional<TransferBuffer> buffer;
                         };
                         // The provider and the release callback share this, so the slot and the
                         // buffer live until the engine ends the response, however it ends.
                         auto transfer = std::make_shared<Transfer>();
                         transfer->file = std::move(file);
                         auto provider = [this, transfer](std::size_t offset, std::size_t length,
                                                          httplib::DataSink& sink) {
                             // The first body write of a GET takes the slot and waits while the
                             // serializer is full; the predicate lets stop() end that wait, and
                             // getting no slot aborts the response.
                             if (!transfer->slot) {
                                 transfer->slot = services_.serializer->acquire([this] { return !stopped_; });
                                 if (!transfer->slot)
                                     return false;
                                 // A buffer exists only while a slot is held, which bounds the
                                 // memory to the transfer limit times one chunk.
                                 transfer->buffer.emplace(transferChunkBytes);
                             }
                             // The engine calls again with an advancing offset, and each call
                             // reads at most one chunk: a 2.5 MiB file takes calls of 1, 1 and 0.5
                             // MiB.
                             auto count = transfer->file->read(offset, transfer->buffer->data(),
                                                               std::min(length, transferChunkBytes));
                             if (count <= 0)
                                 return false; // the file shrank or cannot be read: end the connection
                             // False from the sink, when the client is gone or the write times
                             // out, ends the response.
                             return sink.write(transfer->buffer->data(), static_cast<std::size_t>(count));
                         };
                         response.set_content_provider(transfer->file->size(),
                                                       contentTypeForFileName(request.matches[1].str()),
                                                       provider, [transfer](bool) {
                                                           // Runs when the response ends, whether it succeeded
                                                           // or not, so the freed slot lets a waiting transfer
                                                           // proceed.
                                                           transfer->buffer.reset();
                                                           transfer->slot.reset();
                                                       });
                     });

    // The remote page and the cue interface: open only while enabled, and only to this server's
    // own page (or to software that is no browser).
    auto remoteGate = [this](const httplib::Request& request, httplib::Response& response) {
        // The preference is read on every request, so turning it off takes effect at once without
        // a restart.
        if (!services_.defaults->boolForKey("RemoteTandrelHTTPEnabled")) {
            response.status = 403;
            response.set_content("<!doctype html>\n<html><body><p>" + remoteDisabledMessage +
                                     "</p></body></html>",
                                 "text/html; charset=utf-8");
            return false;
        }
        // Host, Origin and Sec-Fetch-Site are passed as they were found, and missing ones as none.
        RequestSite site{header(request, "Host"), header(request, "Origin"),
                         header(request, "Sec-Fetch-Site")};
        if (!isSameOriginRequest(site, ownHostNames_)) {
            setJSON(response, 403, "error", "Requests from other sites are refused.");
            return false;
        }
        return true;
    };

    routeEveryMethod(
        server, "/", [this, remoteGate](const httplib::Request& request, httplib::Response& response) {
            // The gate comes before the method check, so a disabled or cross-site request gets 403
            // whatever its method.
            if (!remoteGate(request, response))
                return;
            if (request.method != "GET" && request.method != "HEAD") {
                response.status = 400;
                return;
            }
            struct PageContents {
                std::optional<std::string> title;
                std::vector<CueEntry> cues;
            };
            // Copied into the hop, so a main-thread task that runs after the server is gone still
            // has valid state.
            auto state = remoteState_;
            auto contents = runOnMainThread<PageContents>(
                mainThread(),
                [state] {
                    PageContents contents;
                    // Without a cue service the page shows no title and an empty list.
                    if (auto cues = state->cues.lock()) {
                        contents.title = cues->documentTitle();
                        contents.cues = cues->cues();
                    }
                    return contents;
                },
                configuration_.mainThreadTimeout);
            // No contents means the main thread did not take up the work within mainThreadTimeout.
            if (!contents) {
                response.status = 503;
                return;
            }
            // The cue links are built on baseURL, so they carry the name players use rather than
            // the Host the browser sent.
            response.set_content(html_.page(contents->title, cueListBody(contents->cues, baseURL())),
                                 "text/html; charset=utf-8");
        });

    routeEveryMethod(server, "/api/cue/(.*)",
                     [this, remoteGate](const httplib::Request& request, httplib::Response& response) {
                         if (!remoteGate(request, response))
                             return;
                         if (request.method != "POST") {
                             response.status = 400;
                             return;
                         }
                         // Everything after /api/cue/: POST /api/cue/abc gives abc, and a bare
                         // /api/cue/ gives an empty string.
                         const std::string identifier = request.matches[1].str();
                         if (identifier.empty()) {
                             setJSON(response, 400, "error", "Missing identifier in request.");
                             return;
                         }
                         // The answer waits for the cue, so it reports what really happened.
                         auto state = remoteState_;
                         auto performed = runOnMainThread<std::optional<CueEntry>>(
                             mainThread(),
                             [state, identifier]() -> std::optional<CueEntry> {
                                 auto cues = state->cues.lock();
                                 return cues ? cues->performCue(identifier) : std::nullopt;
                             },
                             configuration_.mainThreadTimeout);
                         // There are three outcomes: no answer in time (503), no service or an
                         // unknown identifier (404), or the name of the performed cue (200).
                         if (!performed) {
                             setJSON(response, 503, "error", "The cue could not be performed in time.");
                         } else if (!*performed) {
                             setJSON(response, 404, "error", "No cue identified by " + identifier + ".");
                         } else {
                             setJSON(response, 200, "success", "Performed cue " + (*performed)->name + ".");
                         }
                     });

    routeEveryMethod(
        server, "/Gtandrel/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
            // Passes the raw request on whatever its method, leaving it to the gateway to decide
            // what each method means.
            GatewayHTTPRequest command{
                request.matches[1].str(), request.method,     header(request, "Content-Type"), request.body,
                request.remote_addr,      request.remote_port};
            auto answer = gatewayHandler()(command);
            response.status = answer.status;
            // An answer with an empty body sends its status only, with no content type.
            if (!answer.body.empty())
                response.set_content(answer.body, answer.contentType);
        });
}

namespace {
std::mutex sharedMutex;
std::shared_ptr<MediaServer> sharedServer;
} // namespace

std::shared_ptr<MediaServer> MediaServer::shared() {
    std::lock_guard lock(sharedMutex);
    return sharedServer;
}

std::shared_ptr<MediaServer> MediaServer::startShared(Services services, Configuration configuration) {
    std::unique_lock lock(sharedMutex);
    // The old server leaves the shared slot first, so shared() returns none while the port changes
    // hands.
    auto previous = std::exchange(sharedServer, nullptr);
    if (previous)
        previous->stop();
    lock.unlock();
    previous.reset(); // releasing announces the change, outside the lock
    // A throw here leaves the slot empty, so shared() returns none until a later start succeeds.
    auto server = std::make_shared<MediaServer>(std::move(services), std::move(configuration));
    lock.lock();
    sharedServer = server;
    return server;
}

void MediaServer::stopShared() {
    std::unique_lock lock(sharedMutex);
    auto previous = std::exchange(sharedServer, nullptr);
    // stop runs outside the lock, and the server is destroyed when its last holder lets go.
    lock.unlock();
    if (previous)
        previous->stop();
}

} // namespace tandrel

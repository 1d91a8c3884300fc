#include "media/server/MediaServer.h"

#include "media/http/HTTPFamilyListeners.h"
#include "model/foundation/coding/Coding.h"

#include "media/http/HTTPFileResponse.h"
#include "media/http/HTTPPendingAnswer.h"
#include "media/http/HTTPRequest.h"
#include "media/server/CueTaking.h"
#include "media/server/MainThreadSnapshot.h"
#include "media/server/MimeTypes.h"
#include "media/server/PreferredWait.h"
#include "media/server/PublishedCues.h"
#include "media/server/ReachableAddress.h"
#include "media/server/RemoteCuePage.h"
#include "media/server/SameOriginCheck.h"
#include "model/foundation/Topic.h"
#include "model/foundation/coding/JsonText.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

namespace tandrel {

namespace {

constexpr std::string_view remoteDisabledMessage = "Remote Tandrel HTTP API not enabled in preferences.";

std::string portMessage(std::uint16_t port, std::string_view family) {
    return "Failed opening port " + std::to_string(port) + " (TCP, " + std::string(family) +
           "). Another application may be using this port.";
}

MediaServerError listenFailure(const HTTPListenError& error, std::uint16_t port, std::string_view family) {
    if (error.error == EADDRINUSE || error.error == EACCES)
        return MediaServerError(portMessage(port, family));
    return MediaServerError("Failed opening port " + std::to_string(port) + " (TCP, " + std::string(family) +
                            "): " + error.what());
}

std::string thisComputersHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "localhost";
    return name;
}

// Answers up to this size are sent at once, without transfer slots.
constexpr std::uint64_t directTransferBytes = 256u << 10;

HTTPResponse performedAnswer(const CueEntry& cue) {
    return HTTPResponse::json(200, "success", "Performed cue " + cue.name + ".");
}

// What an answer that did not wait for the cue knows: it was taken, and the main thread performs it when
// it comes round (which may be long after, or never, should the scene lose the cue meanwhile).
HTTPResponse takenAnswer(const CueEntry& cue) {
    return HTTPResponse::json(202, "success",
                              "Took cue " + cue.name + "; the controller performs it when it is free.");
}

// What an answer knows once the controller performed the cue and the client's wait ended before every
// screen of the show took it (a screen following another controller, one that does not answer, or
// one not linked).
HTTPResponse untakenAnswer(const CueEntry& cue) {
    return HTTPResponse::json(202, "success",
                              "Performed cue " + cue.name +
                                  " on the controller; not every screen has taken it yet.");
}

bool isGetOrHead(const HTTPRequest& request) {
    return request.method == "GET" || request.method == "HEAD";
}

} // namespace

HTTPResponse answerWithoutGateway(const HTTPRequest& request) {
    if (request.method != "POST")
        return HTTPResponse(400);
    return HTTPResponse::json(404, "error", "No Gtandrel service.");
}

std::map<std::string, Json> mediaServerDefaults() {
    // The remote's further host names register nothing: the setting takes a list or a text.
    return {{"RemoteTandrelHTTPEnabled", true}, {"FileTransferConcurrency", defaultFileTransferConcurrency}};
}

struct MediaServer::RemoteState {
    RemoteState(MainQueue* main, ApplicationIdentity identity)
        : html(std::move(identity)), published(main, [this] { return offer(); }), taking(main) {}
    // What the remote offers now. A page or a program may still name a cue of a show it offered
    // before, which another document took over from or which was closed: that show is kept among
    // the former ones (the oldest going after a few), so that such a cue is answered for what it is.
    PublishedCues offer() {
        PublishedCues value = PublishedCues::of(cues.lock().get());
        const bool sameShow =
            !value.owner.owner_before(offeredOwner) && !offeredOwner.owner_before(value.owner);
        if (offered && (value.owner.expired() || !sameShow)) {
            auto shows = formerShows ? *formerShows : std::vector<PublishedCues::FormerShow>();
            shows.push_back(std::move(*offered));
            if (shows.size() > keptFormerShows)
                shows.erase(shows.begin());
            formerShows = std::make_shared<const std::vector<PublishedCues::FormerShow>>(std::move(shows));
            offered.reset();
        }
        if (!value.owner.expired()) {
            offered = PublishedCues::FormerShow{value.title, {}};
            for (const auto& cue : value.cues)
                offered->cueIdentifiers.push_back(cue.identifier);
            offeredOwner = value.owner;
        }
        value.formerShows = formerShows;
        return value;
    }
    static constexpr std::size_t keptFormerShows = 8;
    const HTMLServer html;
    std::string baseURL;
    std::weak_ptr<CueService> cues; // main thread
    // Main thread: the live show last offered, and the shows offered before it.
    std::optional<PublishedCues::FormerShow> offered;
    std::weak_ptr<const void> offeredOwner;
    std::shared_ptr<const std::vector<PublishedCues::FormerShow>> formerShows;
    // What the request threads build the page from and look cues up in. Destroyed on the main
    // thread, where its refreshes run.
    MainThreadSnapshot<PublishedCues> published;
    // Main thread: the performed cues whose answers wait for the screens to take them.
    CueTaking taking;
    PublishedCues read() const {
        auto last = published.read();
        return last ? *last : PublishedCues{};
    }
};

MediaServer::MediaServer(Services services, Configuration configuration)
    : services_(std::move(services)), configuration_(std::move(configuration)),
      remoteState_(std::make_shared<RemoteState>(services_.mainQueue, services_.identity)) {
    const std::string computer = thisComputersHostName();
    // Players find the controller by this name; a bare host name resolves on the local network
    // only in its multicast-DNS form.
    hostName_ = configuration_.hostName.empty()
                    ? (computer.find('.') == std::string::npos ? computer + ".local" : computer)
                    : configuration_.hostName;
    ownHostNames_ = {hostName_, computer, computer + ".local", "localhost"};
    http_ = std::make_unique<HTTPServer>(routes(), configuration_.limits);
    listen();
    remoteState_->baseURL = baseURL();
    services_.center->post(stateDidChangeNotification);
}

void MediaServer::listen() {
    try {
        port_ = listenOnEachFamily(*http_, configuration_.ipv4Address, configuration_.ipv6Address,
                                   configuration_.port);
    } catch (const HTTPFamilyListenError& error) {
        http_->stop();
        throw listenFailure(error, port_ ? port_ : configuration_.port, error.family);
    }
}

MediaServer::~MediaServer() {
    stop();
    services_.center->post(stateDidChangeNotification);
}

void MediaServer::stop() {
    http_->stop(); // transfers still waiting for a slot leave the queue
}

bool MediaServer::isListening() const {
    return http_->isListening();
}

MainQueue& MediaServer::mainThread() const {
    return services_.mainQueue ? *services_.mainQueue : mainQueue();
}

std::string MediaServer::baseURL() const {
    return "http://" + hostName_ + ":" + std::to_string(port_) + "/";
}

std::string MediaServer::reachableURL() const {
    const auto address = reachableAddress(interfaceAddresses());
    return "http://" + address.value_or(hostName_) + ":" + std::to_string(port_) + "/";
}

std::string MediaServer::urlFacing(const std::string& peer) const {
    const auto address = addressFacing(peer);
    return address ? "http://" + *address + ":" + std::to_string(port_) + "/" : reachableURL();
}

void MediaServer::setServedMedia(std::optional<ServedMedia> media) {
    auto snapshot = media ? std::make_shared<const ServedMedia>(std::move(*media)) : nullptr;
    std::lock_guard lock(mutex_);
    servedMedia_ = std::move(snapshot);
}

std::shared_ptr<const ServedMedia> MediaServer::servedMedia() const {
    std::lock_guard lock(mutex_);
    return servedMedia_;
}

void MediaServer::setMediaContainer(const std::shared_ptr<MediaContainer>& container) {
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
    if (auto service = remoteState_->cues.lock())
        service->setCuesDidChange([state = std::weak_ptr<RemoteState>(remoteState_)] {
            if (auto alive = state.lock())
                alive->published.publish();
        });
    remoteState_->published.publish();
}

void MediaServer::setGatewayHandler(HTTPHandler handler) {
    std::lock_guard lock(mutex_);
    gatewayHandler_ = std::move(handler);
}

HTTPRouter MediaServer::routes() {
    HTTPRouter router;
    router.setGuard(ownHostGuard([this] { return hostNames(); }));
    router.add("/media/:name", [this](const HTTPRequest& request) { return serveMedia(request); });
    router.add("/", [this](const HTTPRequest& request) { return servePage(request); });
    router.add("/api/cue/:identifier", [this](const HTTPRequest& request) { return performCue(request); });
    router.add("/Gtandrel/:command",
               [this](const HTTPRequest& request) { return forwardToGateway(request); });
    return router;
}

HTTPReply MediaServer::serveMedia(const HTTPRequest& request) {
    if (!isGetOrHead(request))
        return HTTPResponse(400);
    const std::string name = request.parameter("name");
    auto media = servedMedia();
    auto lookup = media ? openServedMediaFile(*media, name) : ServedMediaLookup{};
    // A player told 404 takes its media for missing: a shortage is answered as one.
    if (lookup.outOfResources) {
        noteShortage();
        return HTTPResponse::unavailable();
    }
    if (!lookup.file)
        return HTTPResponse(404);
    const OpenedMediaFile& file = *lookup.file;
    HTTPResponse response = fileResponse(
        request, {file.descriptor->get(), file.size, file.modified, contentTypeForFileName(name)});
    // A page in the media folder is not a page of the remote's origin: it may run no script there.
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("Content-Security-Policy", "sandbox");
    if (response.file)
        response.file->takeOver = [descriptor = file.descriptor] { return descriptor->release(); };
    // Only a large body is written in transfer slots: HEAD, answers without bytes and small files
    // (which would wait far longer than they take) never wait.
    if (!request.isHead() && response.file && response.file->length > directTransferBytes)
        response.file->turns = services_.serializer;
    return response;
}

void MediaServer::noteShortage() {
    // Told once a shortage: it comes and goes with every transfer that ends while it lasts.
    constexpr auto quietBeforeTellingAgain = std::chrono::minutes(1);
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto previous = lastShortage_.exchange(now);
    if (now - previous >= quietBeforeTellingAgain)
        logTopic(Topic::fileTransfer,
                 "Out of file descriptors or memory: media requests are answered 503 until transfers end");
}

std::optional<HTTPResponse> MediaServer::remoteRefusal(const HTTPRequest& request) const {
    if (!services_.defaults->boolForKey("RemoteTandrelHTTPEnabled"))
        return HTTPResponse(403, "text/html; charset=utf-8",
                            "<!doctype html>\n<html><body><p>" + std::string(remoteDisabledMessage) +
                                "</p></body></html>");
    if (!isSameOriginRequest(requestSite(request), hostNames()))
        return foreignSiteRefusal();
    return std::nullopt;
}

std::vector<std::string> MediaServer::hostNames() const {
    std::vector<std::string> names = ownHostNames_;
    for (std::string& name : settingHostNames(*services_.defaults))
        names.push_back(std::move(name));
    return names;
}

HTTPReply MediaServer::servePage(const HTTPRequest& request) {
    if (auto refusal = remoteRefusal(request))
        return *refusal;
    if (!isGetOrHead(request))
        return HTTPResponse(400);
    // Built here, from what the main thread published: a busy main thread keeps no page waiting.
    const PublishedCues shown = remoteState_->read();
    // The cue addresses name this server as the browser reached it (the guard let only its own
    // names and addresses in): another computer may not resolve this one's own host name.
    const auto host = hostOfHeader(request.header("Host"));
    const std::string base =
        host ? "http://" + *host + ":" + std::to_string(port_) + "/" : remoteState_->baseURL;
    return HTTPResponse(200, "text/html; charset=utf-8",
                        remoteState_->html.page(shown.shownTitle(), cueListBody(shown.shownCues(), base)));
}

HTTPReply MediaServer::performCue(const HTTPRequest& request) {
    if (auto refusal = remoteRefusal(request))
        return *refusal;
    if (request.method != "POST")
        return HTTPResponse(400);
    const std::string identifier = request.parameter("identifier");
    if (identifier.empty())
        return HTTPResponse::json(400, "error", "Missing identifier in request.");
    const PublishedCues offered = remoteState_->read();
    auto cue = offered.find(identifier);
    if (!cue) {
        if (auto former = offered.formerShowAnswer(identifier))
            return HTTPResponse::json(409, "error", *former);
        return HTTPResponse::json(404, "error", "No cue identified by " + identifier + ".");
    }
    const auto wait = preferredWait(request);
    if (!wait || *wait == std::chrono::seconds(0)) {
        // Answered at once: a busy main thread performs the cue when it comes round, rather than the
        // remote giving up on it (or it being withdrawn) meanwhile.
        mainThread().post([state = remoteState_, performed = cue->identifier] {
            if (auto cues = state->cues.lock())
                cues->performCue(performed);
        });
        return takenAnswer(*cue);
    }
    // The client asked to hear once the cue is performed: it is answered when the main thread has
    // performed it and every screen of the show took it, or, when the wait ends first, with what is known:
    // that the cue was taken (it is performed all the same), or performed but not yet on every screen.
    return HTTPReply::later([state = remoteState_, main = &mainThread(), taken = *cue, asked = identifier,
                             wait = *wait](const std::shared_ptr<HTTPPendingAnswer>& pending) {
        const std::string applied = "wait=" + std::to_string(wait.count());
        const auto until = std::chrono::steady_clock::now() + wait;
        auto performed = std::make_shared<std::atomic<bool>>(false);
        pending->setDeadline(wait, [weak = std::weak_ptr(pending), taken, applied, performed] {
            if (auto waiting = weak.lock())
                waiting->answer(std::move((*performed ? untakenAnswer(taken) : takenAnswer(taken))
                                              .setHeader("Preference-Applied", applied)));
        });
        main->post([state, pending, taken, asked, applied, until, performed] {
            auto cues = state->cues.lock();
            if (!cues || !cues->performCue(taken.identifier)) {
                pending->answer(HTTPResponse::json(404, "error", "No cue identified by " + asked + "."));
                return;
            }
            *performed = true;
            state->taking.await({pending,
                                 std::move(performedAnswer(taken).setHeader("Preference-Applied", applied)),
                                 state->cues, until});
        });
    });
}

HTTPReply MediaServer::forwardToGateway(const HTTPRequest& request) {
    HTTPHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = gatewayHandler_;
    }
    if (!handler)
        return answerWithoutGateway(request);
    return handler(request);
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
    auto previous = std::exchange(sharedServer, nullptr);
    if (previous)
        previous->stop();
    lock.unlock();
    previous.reset(); // releasing announces the change, outside the lock
    auto server = std::make_shared<MediaServer>(std::move(services), std::move(configuration));
    lock.lock();
    sharedServer = server;
    return server;
}

void MediaServer::stopShared() {
    std::unique_lock lock(sharedMutex);
    auto previous = std::exchange(sharedServer, nullptr);
    lock.unlock();
    if (previous)
        previous->stop();
}

} // namespace tandrel

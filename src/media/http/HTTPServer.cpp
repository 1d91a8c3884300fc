#include "media/http/HTTPServer.h"

#include "media/http/HTTPAcceptor.h"
#include "media/http/HTTPAddressShares.h"
#include "media/http/HTTPBodyArrivals.h"
#include "media/http/HTTPConnectionDeadlines.h"
#include "media/http/HTTPHeadChecks.h"
#include "media/http/HTTPHeadGate.h"
#include "media/http/HTTPListenSocket.h"
#include "media/http/HTTPRawHead.h"
#include "media/http/HTTPRequest.h"
#include "media/http/HTTPRequestBody.h"
#include "media/http/HTTPTransferTurns.h"
#include "media/http/HTTPWaitingConnections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tandrel {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto timerTick = std::chrono::milliseconds(100);
// A body written in turns goes in chunks of this size, each in a turn of its own. The chunk is what
// a connection holds in memory of its answer (libmicrohttpd's buffer for it, filled at its creation),
// so a client that takes little at a time holds little: 256 KiB held 280 KiB for each of thousands of
// slow readers, where 32 KiB still sends near a gigabyte a second to one client.
constexpr std::size_t turnChunkBytes = 32u << 10;
// What the system may hold of a body written in turns on its way to the client: the system doubles
// the size set, for its bookkeeping, so this lets about 256 KiB wait in the socket. Left to grow by
// itself it reaches megabytes on each connection, so thousands of slow readers joining took turns
// for gigabytes before a download among them had its first megabytes; this still keeps a gigabit
// link with a millisecond's delay full.
constexpr int turnSendBufferBytes = 128 << 10;

// What the engine keeps of one request between libmicrohttpd's calls.
struct RequestContext {
    RequestContext(std::shared_ptr<HTTPBodyBudget> budget, std::string head)
        : head(std::move(head)), body(std::move(budget)) {}
    // The head as the client sent it, as HTTPHeadGate took it; emptied once taken apart.
    std::string head;
    bool headRead = false;
    bool http10 = false;
    HTTPRequest request;
    // While the body arrives; gone only after the body's memory went back.
    std::optional<HTTPBodyArrivals::Arrival> arrival;
    HTTPRequestBody body;
    // The answer to a body refused on its way (too large, or no room in memory): the rest is read
    // and dropped, then refused.
    std::optional<int> refusal;
    std::shared_ptr<HTTPPendingAnswer> pending;
    std::shared_ptr<const void> heldUntilSent;
};

std::string addressText(const sockaddr* address, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (!address)
        return {};
    if (address->sa_family == AF_INET) {
        auto* in4 = reinterpret_cast<const sockaddr_in*>(address);
        ::inet_ntop(AF_INET, &in4->sin_addr, text, sizeof text);
        port = ntohs(in4->sin_port);
    } else if (address->sa_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    }
    return text;
}

// libmicrohttpd (0.9.75) takes the first Cookie header apart into its own memory for the connection
// before anyone sees the head, a copy of the line and a record of each cookie; a line of many cookies
// runs out of that memory, and the refusal it then makes is written twice. An empty Cookie put before
// the client's headers, as the request line arrives, is the one it takes apart; it is not the
// client's, so the request leaves it out.
constexpr char cookieDecoy[] = "Cookie";

// The request of a head HTTPHeadGate has not taken: nothing is made of it.
constexpr char refusedHeadMark = 0;
void* const refusedHead = const_cast<char*>(&refusedHeadMark);

// The body length the head declares, when it declares one that can be read.
std::optional<std::uint64_t> declaredLength(const HTTPRequest& request) {
    auto length = request.header("Content-Length");
    if (!length)
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    auto declared = std::strtoull(length->c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0')
        return std::nullopt;
    return declared;
}

// Checks of the head beyond its grammar and size (HTTPHeadGate's); none when it passes. An
// absolute target is taken apart on the way.
std::optional<HTTPResponse> refusalOfHead(HTTPRequest& request, std::string_view version,
                                          const HTTPServerLimits& limits) {
    if (!takeAbsoluteTarget(request))
        return HTTPResponse(400);
    if (auto status = malformedHeadStatus(request, version))
        return HTTPResponse(*status);
    auto lengths = request.headerValues("Content-Length");
    for (const auto& length : lengths)
        if (length != lengths.front())
            return HTTPResponse(400);
    if (auto declared = declaredLength(request)) {
        if (*declared > limits.maximumBodyBytes)
            return HTTPResponse(413);
        // Only what can never fit is refused at once: slower bodies may give way to this one.
        if (*declared >= limits.bodyBudget->capacity())
            return HTTPResponse(503);
    }
    return std::nullopt;
}

// Whether a comma-separated list (a Connection header's) names the option.
bool namesOption(const std::optional<std::string>& list, std::string_view option) {
    if (!list)
        return false;
    std::string_view rest = *list;
    while (!rest.empty()) {
        const auto comma = std::min(rest.find(','), rest.size());
        auto item = rest.substr(0, comma);
        item.remove_prefix(std::min(item.find_first_not_of(" \t"), item.size()));
        item = item.substr(0, item.find_last_not_of(" \t") + 1);
        if (equalsIgnoringCase(item, option))
            return true;
        rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
    return false;
}

// Whether libmicrohttpd closes the connection after this answer: the answer or the request says so,
// or an HTTP/1.0 client does not ask to keep it.
bool closesConnection(const HTTPResponse& response, const RequestContext* context) {
    if (namesOption(response.header("Connection"), "close") || !context)
        return true;
    const auto asked = context->request.header("Connection");
    return namesOption(asked, "close") || (context->http10 && !namesOption(asked, "keep-alive"));
}

bool bodyFollows(const HTTPRequest& request) {
    return declaredLength(request).value_or(0) > 0 || request.header("Transfer-Encoding");
}

// Reads a chunk of the file; a file shorter than said ends the answer with an error.
ssize_t readChunk(int descriptor, char* buffer, std::size_t wanted, std::uint64_t at) {
    ssize_t count;
    do
        count = ::pread(descriptor, buffer, wanted, static_cast<off_t>(at));
    while (count < 0 && errno == EINTR);
    return count > 0 ? count : MHD_CONTENT_READER_END_WITH_ERROR;
}

// Where a body written in turns stands: the chunks come from a duplicate of the file's descriptor,
// and a chunk that finds no free turn suspends the connection until one is granted. The chunk is
// read in the grant, into the buffer libmicrohttpd gave for it (its answer's own, which it leaves
// alone while the connection is suspended), so the turn ends with the read: it is not held while the
// connection's thread wakes up to send, and turns follow each other as fast as chunks are read.
struct TurnTakingBody {
    int descriptor;
    std::uint64_t offset;
    std::uint64_t length;
    HTTPTransferTurns& turns;
    MHD_Connection* connection;
    int socket;
    HTTPWaitingConnections& waiting;
    std::atomic<std::uint64_t>& activity; // counts the resumptions
    // While suspended: the answer that resumes the connection.
    std::shared_ptr<HTTPPendingAnswer> resumption;
    // The chunk a suspended connection waits for, shared with the grant, which may come on any thread.
    struct Grant {
        std::mutex mutex;
        int descriptor = -1;
        char* buffer = nullptr;
        std::size_t wanted = 0;
        std::uint64_t at = 0;       // in the file
        std::uint64_t position = 0; // in the body
        std::optional<ssize_t> read;
        bool resumed = false; // the buffer is libmicrohttpd's again
    };
    std::shared_ptr<Grant> grant = std::make_shared<Grant>();

    ~TurnTakingBody() { ::close(descriptor); }

    // The widest receive window the client has offered: what its window now falls short of that is
    // what it has received and not read.
    std::uint32_t widestWindow = 0;

    // What was written to the socket and not yet taken by the client: what waits in the socket, and
    // what waits unread in the client's receive buffer. A client that reads slowly takes the first
    // chunks into its buffer as fast as one that reads at once; only its window tells them apart.
    std::uint64_t untaken() {
        int queued = 0;
        std::uint64_t untaken =
            ::ioctl(socket, SIOCOUTQ, &queued) == 0 && queued > 0 ? static_cast<std::uint64_t>(queued) : 0;
        tcp_info info{};
        socklen_t size = sizeof info;
        if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
            size >= offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd) {
            widestWindow = std::max(widestWindow, info.tcpi_snd_wnd);
            untaken += widestWindow - info.tcpi_snd_wnd;
        }
        return untaken;
    }

    // Suspends the connection until its chunk has been read in a turn, or until the client goes or
    // the server stops.
    void waitForTurn(std::uint64_t position, char* buffer, std::size_t wanted) {
        {
            std::lock_guard lock(grant->mutex);
            grant->descriptor = descriptor;
            grant->buffer = buffer;
            grant->wanted = wanted;
            grant->at = offset + position;
            grant->position = position;
            grant->read.reset();
            grant->resumed = false;
        }
        MHD_suspend_connection(connection);
        resumption = waiting.wait(socket, [connection = connection, &activity = activity, grant = grant] {
            {
                std::lock_guard lock(grant->mutex); // after a read under way
                grant->resumed = true;
            }
            MHD_resume_connection(connection);
            ++activity;
        });
        auto ticket = turns.queue(
            [grant = grant, resumption = resumption](HTTPTransferTurns::Turn turn) {
                {
                    std::lock_guard lock(grant->mutex);
                    if (!grant->resumed)
                        grant->read = readChunk(grant->descriptor, grant->buffer, grant->wanted, grant->at);
                }
                turn.reset();
                resumption->answer(HTTPResponse());
            },
            {position > 0, untaken()});
        resumption->onAbandoned([ticket]() mutable { ticket.reset(); });
    }

    // The chunk read for the connection while it waited; none when it was not read, or not for here.
    std::optional<ssize_t> chunkReadInTurn(std::uint64_t position, char* buffer) {
        auto resumed = resumption->takeResponse(); // none: the client went or the server stops
        resumption.reset();
        if (!resumed)
            return MHD_CONTENT_READER_END_WITH_ERROR;
        std::lock_guard lock(grant->mutex);
        if (grant->buffer != buffer || grant->position != position)
            return std::nullopt;
        return std::exchange(grant->read, std::nullopt);
    }

    static ssize_t read(void* self, std::uint64_t position, char* buffer, size_t most) {
        auto& body = *static_cast<TurnTakingBody*>(self);
        if (body.resumption)
            if (auto chunk = body.chunkReadInTurn(position, buffer))
                return *chunk;
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(most, body.length - position));
        if (auto turn = body.turns.tryTake())
            return readChunk(body.descriptor, buffer, wanted, body.offset + position);
        body.waitForTurn(position, buffer, wanted);
        return 0; // asked again once resumed
    }
};

} // namespace

// libmicrohttpd's memory for each connection: the head as read, a record for each header, and the
// answer's head. Past 32 KiB it maps the memory rather than taking it from the heap; only the pages a
// connection writes take memory. A head is taken only when it fits (see headLimits).
constexpr std::size_t answerHeadRoom = 16u << 10;
constexpr std::size_t headerRecordBytes = 64;
std::size_t connectionMemory(const HTTPServerLimits& limits) {
    return std::max<std::size_t>(36u << 10, limits.maximumHeaderBytes + answerHeadRoom);
}

HTTPHeadLimits headLimits(const HTTPServerLimits& limits) {
    return {limits.maximumHeaderBytes, limits.maximumHeaderLineBytes, limits.maximumHeaderCount,
            connectionMemory(limits) - answerHeadRoom, headerRecordBytes};
}

struct HTTPServer::Engine {
    Engine(HTTPRouter router, HTTPServerLimits limits)
        : router(std::move(router)), limits(limits),
          deadlines({limits.headTimeout,
                     std::chrono::duration_cast<std::chrono::milliseconds>(limits.idleTimeout),
                     limits.rateWindow, limits.minimumBodyRate}),
          timer([this] { runTimer(); }) {}

    ~Engine() {
        stop();
        {
            std::lock_guard lock(timerMutex);
            timerStopping = true;
        }
        timerChanged.notify_all();
        timer.join();
        ::close(wakeUp);
    }

    void stop() {
        std::lock_guard lock(daemonsMutex);
        if (daemons.empty())
            return;
        acceptor.closeAll();
        waiting.abandonAll();
        for (auto* daemon : daemons)
            MHD_stop_daemon(daemon); // closes the connections and the listening sockets
        daemons.clear();
        stopped = true;
    }

    void runTimer() {
        std::unique_lock lock(timerMutex);
        while (!timerChanged.wait_for(lock, timerTick, [this] { return timerStopping; })) {
            lock.unlock();
            auto now = Clock::now();
            deadlines.expire(now);
            waiting.expireDeadlines(now);
            wakeThreadsAfterActivity();
            lock.lock();
        }
    }

    MHD_Daemon* start(const ListenSocket& socket) {
        // Our acceptor hands the connections over, spread over the engine's threads.
        unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME |
                         MHD_USE_NO_LISTEN_SOCKET;
        if (socket.family == AF_INET6)
            flags |= MHD_USE_IPv6;
        using Unescape = size_t (*)(void*, MHD_Connection*, char*);
        Unescape keepEscapes = [](void*, MHD_Connection*, char* text) { return std::strlen(text); };
        using URILog = void* (*)(void*, const char*, MHD_Connection*);
        URILog requestLine = [](void* self, const char*, MHD_Connection* connection) -> void* {
            auto& engine = *static_cast<Engine*>(self);
            auto* state = stateOf(connection);
            if (!state)
                return refusedHead;
            engine.deadlines.requestLineArrived(state->watch, Clock::now());
            auto head = engine.gate.requestLineArrived(*state->head);
            if (!head || MHD_set_connection_value_n(connection, MHD_HEADER_KIND, cookieDecoy,
                                                    sizeof cookieDecoy - 1, "", 0) != MHD_YES)
                return refusedHead;
            return new RequestContext(engine.limits.bodyBudget, std::move(*head));
        };
        // Its own strict mode answers the refusals it makes with their head twice: HTTPHeadChecks
        // makes those checks and more.
        const unsigned threads = std::max(1u, limits.threadsPerListener);
        // The limit is kept by admit(): libmicrohttpd's own, which each of its threads keeps for its
        // share, must never be reached (see there).
        const unsigned unreachable = static_cast<unsigned>(
            std::min<std::uint64_t>(std::uint64_t(limits.maximumConnections + 1) * threads, UINT_MAX));
        return MHD_start_daemon(
            flags, 0, nullptr, nullptr, &Engine::onRequest, this, MHD_OPTION_THREAD_POOL_SIZE, threads,
            MHD_OPTION_CONNECTION_LIMIT, unreachable,
            // No time-out of its own: it would cut a client that takes an answer slowly, as its
            // clock runs from its last write and the socket's buffer takes a long time to drain.
            MHD_OPTION_CONNECTION_TIMEOUT, 0u, MHD_OPTION_CONNECTION_MEMORY_LIMIT, connectionMemory(limits),
            MHD_OPTION_STRICT_FOR_CLIENT, 0, MHD_OPTION_UNESCAPE_CALLBACK, keepEscapes, nullptr,
            MHD_OPTION_URI_LOG_CALLBACK, requestLine, this, MHD_OPTION_NOTIFY_CONNECTION,
            &Engine::onConnection, this, MHD_OPTION_NOTIFY_COMPLETED, &Engine::onCompleted, this,
            MHD_OPTION_END);
    }

    // Takes an accepted connection unless the engine has its most connections already, or its
    // address its share (then it is closed); HTTPHeadGate hands it to the daemon once its first head
    // has been taken. libmicrohttpd (0.9.75) checks its own limit on the thread that takes a handed
    // connection up, and when that thread has its share already, refuses it without letting go of
    // the lock it took: the thread and all its connections hang for good, and so does whoever
    // resumes one of them. Each thread's share of its limit is set above all the engine admits.
    void admit(MHD_Daemon* daemon, int socket, const sockaddr* address, socklen_t length) {
        int port = 0;
        std::string from = addressText(address, port);
        if (admitted.fetch_add(1) >= limits.maximumConnections || !shares.take(from)) {
            admitted.fetch_sub(1);
            ::close(socket);
            return;
        }
        ++activity;
        sockaddr_storage peer{};
        std::memcpy(&peer, address, std::min<std::size_t>(length, sizeof peer));
        gate.admit(
            socket,
            [this, daemon, peer, length, from](const std::shared_ptr<HTTPHeadGate::Connection>& head,
                                               int socket) {
                {
                    std::lock_guard lock(handedMutex);
                    handed[socket] = {head, from};
                }
                ++activity;
                inLibrary.fetch_add(1);
                if (MHD_add_connection(daemon, socket, reinterpret_cast<const sockaddr*>(&peer), length) !=
                    MHD_YES) { // closed by it
                    std::lock_guard lock(handedMutex);
                    handed.erase(socket);
                    inLibrary.fetch_sub(1);
                    let(from);
                }
            },
            [this, from] { let(from); });
    }

    // A connection admitted is closed.
    void let(const std::string& from) {
        shares.give(from);
        admitted.fetch_sub(1);
        ++activity;
    }

    // libmicrohttpd (0.9.75) takes up the connections handed to a thread, and those resumed on it,
    // only once that thread has drained its events, and after a full batch of them it waits for more
    // without a time limit: after a storm a thread may sleep with connections handed to it or
    // resumed, their clients long gone, holding their descriptors and places until something else
    // happens on it. The engine's own event sits in each thread's set (libmicrohttpd passes over an
    // event without a connection) and is rung on every tick for a second after connections came,
    // went or were resumed, and while any handed over is not taken up; a quiet server is left asleep.
    void watchThread(MHD_Connection* connection) {
        thread_local const MHD_Daemon* watched = nullptr;
        auto* owner = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_DAEMON);
        if (!owner || owner->daemon == watched)
            return;
        watched = owner->daemon;
        if (auto* info = MHD_get_daemon_info(owner->daemon, MHD_DAEMON_INFO_EPOLL_FD)) {
            epoll_event event{};
            event.events = EPOLLIN | EPOLLET; // a ring is an edge: the count is never read
            event.data.ptr = nullptr;
            ::epoll_ctl(info->epoll_fd, EPOLL_CTL_ADD, wakeUp, &event);
        }
    }

    void wakeThreadsAfterActivity() {
        constexpr int ticksAfterActivity = 10;
        const auto now = activity.load();
        if (now != activitySeen) {
            activitySeen = now;
            quietTicks = 0;
        } else if (quietTicks < ticksAfterActivity) {
            ++quietTicks;
        }
        if (quietTicks == ticksAfterActivity && inLibrary.load() <= deadlines.openConnections())
            return;
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeUp, &one, sizeof one);
    }

    // What the engine keeps of a connection libmicrohttpd has taken up.
    struct ConnectionState {
        HTTPConnectionDeadlines::Connection* watch;
        std::shared_ptr<HTTPHeadGate::Connection> head;
        std::string from; // its address, for the shares
    };

    static ConnectionState* stateOf(MHD_Connection* connection) {
        auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<ConnectionState*>(info->socket_context) : nullptr;
    }

    // What the deadlines keep of the connection.
    static HTTPConnectionDeadlines::Connection* watchOf(MHD_Connection* connection) {
        auto* state = stateOf(connection);
        return state ? state->watch : nullptr;
    }

    static void onConnection(void* self, MHD_Connection* connection, void** socketContext,
                             MHD_ConnectionNotificationCode code) {
        auto& engine = *static_cast<Engine*>(self);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            engine.watchThread(connection);
            auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            std::lock_guard lock(engine.handedMutex);
            auto found = engine.handed.find(info->connect_fd);
            if (found == engine.handed.end())
                return; // never: each connection is handed over with its head
            *socketContext =
                new ConnectionState{engine.deadlines.opened(info->connect_fd, Clock::now()),
                                    std::move(found->second.head), std::move(found->second.from)};
            engine.handed.erase(found);
            return;
        }
        engine.inLibrary.fetch_sub(1);
        if (auto* state = static_cast<ConnectionState*>(*socketContext)) {
            engine.deadlines.closed(state->watch);
            engine.let(state->from);
            delete state;
            *socketContext = nullptr;
        }
    }

    static void onCompleted(void* self, MHD_Connection* connection, void** requestContext,
                            MHD_RequestTerminationCode termination) {
        auto& engine = *static_cast<Engine*>(self);
        if (*requestContext != refusedHead)
            delete static_cast<RequestContext*>(*requestContext); // its body's memory goes back
        *requestContext = nullptr;
        auto* state = stateOf(connection);
        if (!state)
            return;
        engine.deadlines.requestFinished(state->watch, Clock::now());
        if (termination == MHD_REQUEST_TERMINATED_COMPLETED_OK)
            engine.gate.requestCompleted(state->head, connection, [&engine, watch = state->watch] {
                engine.deadlines.requestLineArrived(watch, Clock::now());
            });
    }

    // The libmicrohttpd answer for the response's body (none when it cannot be made).
    MHD_Response* bodyOf(MHD_Connection* connection, HTTPResponse& response) {
        if (!response.file) {
            auto* text = new std::string(std::move(response.body));
            auto* answer = MHD_create_response_from_buffer_with_free_callback_cls(
                text->size(), text->data(), [](void* text) { delete static_cast<std::string*>(text); }, text);
            if (!answer)
                delete text;
            return answer;
        }
        const HTTPFileBody& file = *response.file;
        int copy = file.takeOver ? file.takeOver() : ::fcntl(file.descriptor, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            return nullptr;
        if (!file.turns) {
            auto* answer = MHD_create_response_from_fd_at_offset64(file.length, copy, file.offset);
            if (!answer)
                ::close(copy);
            return answer;
        }
        auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        ::setsockopt(info->connect_fd, SOL_SOCKET, SO_SNDBUF, &turnSendBufferBytes,
                     sizeof turnSendBufferBytes);
        auto* body = new TurnTakingBody{copy,       file.offset,      file.length, *file.turns,
                                        connection, info->connect_fd, waiting,     activity};
        body->untaken(); // the client's window before anything was sent
        auto* answer =
            MHD_create_response_from_callback(file.length, turnChunkBytes, &TurnTakingBody::read, body,
                                              [](void* body) { delete static_cast<TurnTakingBody*>(body); });
        if (!answer)
            delete body;
        return answer;
    }

    MHD_Result respond(MHD_Connection* connection, HTTPResponse response, RequestContext* context) {
        // How long the request's body was is not known after a transfer coding: what follows it cannot
        // be read as the next request.
        if (context && context->request.header("Transfer-Encoding"))
            response.setHeader("Connection", "close");
        MHD_Response* answer = bodyOf(connection, response);
        if (!answer && response.file) // no descriptor or memory for the file now: worth a retry
            return respond(connection, HTTPResponse::unavailable(), context);
        if (!answer)
            return MHD_NO;
        for (const auto& [name, value] : response.headers)
            if (!equalsIgnoringCase(name, "Content-Length"))
                MHD_add_response_header(answer, name.c_str(), value.c_str());
        if (context)
            context->heldUntilSent = std::move(response.heldUntilSent);
        if (auto* state = stateOf(connection); state && closesConnection(response, context))
            HTTPHeadGate::closes(*state->head);
        auto queued = MHD_queue_response(connection, static_cast<unsigned>(response.status), answer);
        MHD_destroy_response(answer);
        if (auto* watched = watchOf(connection); watched && queued == MHD_YES)
            deadlines.answerStarted(watched, Clock::now());
        return queued;
    }

    static MHD_Result onRequest(void* self, MHD_Connection* connection, const char* url, const char* method,
                                const char* version, const char* uploadData, size_t* uploadSize,
                                void** requestContext) {
        auto& engine = *static_cast<Engine*>(self);
        if (*requestContext == refusedHead)
            return MHD_NO;
        auto* context = static_cast<RequestContext*>(*requestContext);
        if (!context)
            return MHD_NO; // never: the request line made it
        if (!context->headRead) {
            context->headRead = true;
            return engine.headArrived(connection, url, method, version, *context);
        }
        if (*uploadSize != 0) {
            engine.receive(*context, std::string_view(uploadData, *uploadSize));
            *uploadSize = 0;
            return MHD_YES;
        }
        if (context->pending) { // resumed
            auto response = context->pending->takeResponse();
            if (!response)
                return MHD_NO; // abandoned: the client went or the server stops
            return engine.respond(connection, std::move(*response), context);
        }
        if (auto* watched = watchOf(connection))
            engine.deadlines.bodyReceived(watched);
        context->arrival.reset();
        if (context->refusal)
            return engine.respond(connection, HTTPResponse(*context->refusal), context);
        context->request.body = context->body.contents();
        auto dispatched = engine.dispatch(connection, *context);
        // The handler has what it needs of it, or keeps it.
        context->request.body = {};
        context->body.release();
        return dispatched;
    }

    void receive(RequestContext& context, std::string_view bytes) {
        if (context.refusal)
            return;
        auto outcome = context.body.append(bytes, limits.maximumBodyBytes);
        if (outcome == HTTPRequestBody::Append::overBudget && context.arrival) {
            // Slower bodies give way to this one, counting what it has just brought; the memory of
            // those cut off before counts as room until their connections have closed.
            context.arrival->progressed(context.body.size() + bytes.size(), context.body.held());
            const std::size_t needed = context.body.shortfall();
            std::size_t room = context.arrival->roomBeingMade();
            if (room < needed)
                room += context.arrival->makeRoom(needed - room, Clock::now());
            if (room >= needed)
                outcome = context.body.append(bytes, limits.maximumBodyBytes, room);
        }
        if (context.arrival)
            context.arrival->progressed(context.body.size(), context.body.held());
        switch (outcome) {
        case HTTPRequestBody::Append::taken:
            return;
        case HTTPRequestBody::Append::tooLarge:
            context.refusal = 413;
            break;
        case HTTPRequestBody::Append::overBudget:
            context.refusal = 503;
            break;
        }
        context.body.release();
    }

    MHD_Result headArrived(MHD_Connection* connection, const char* url, const char* method,
                           const char* version, RequestContext& context) {
        auto& request = context.request;
        request.method = method;
        request.path = url;
        // The headers as the client wrote them, which libmicrohttpd reads the same way: HTTPHeadGate
        // took only a head every reader takes apart alike.
        for (const auto& header : rawHeadersOf(context.head)) {
            request.headers.emplace_back(header.name, header.value);
            request.extraLeadingBlanks.emplace_back(header.extraLeadingBlanks);
        }
        context.head = {};
        context.http10 = version && std::string_view(version) == "HTTP/1.0";
        if (auto* watched = watchOf(connection))
            deadlines.headArrived(watched, bodyFollows(request), Clock::now());
        if (auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
            request.remoteAddress = addressText(info->client_addr, request.remotePort);
        auto refusal = refusalOfHead(request, version ? version : "", limits);
        if (refusal) {
            refusal->setHeader("Connection", "close"); // what follows the head cannot be trusted
            return respond(connection, std::move(*refusal), &context);
        }
        if (bodyFollows(request))
            if (auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
                context.arrival.emplace(arrivals, info->connect_fd, Clock::now());
        return MHD_YES;
    }

    MHD_Result dispatch(MHD_Connection* connection, RequestContext& context) {
        std::optional<HTTPRouter::Match> match;
        try {
            if (auto refused = router.refusal(context.request))
                return respond(connection, std::move(*refused), &context);
            match = router.match(context.request.path);
        } catch (...) {
            return respond(connection, HTTPResponse(500), &context);
        }
        if (!match)
            return respond(connection, HTTPResponse(404), &context);
        context.request.parameters = std::move(match->parameters);
        std::optional<HTTPReply> reply;
        try {
            reply = (*match->handler)(context.request);
        } catch (...) {
            return respond(connection, HTTPResponse(500), &context);
        }
        if (auto* response = std::get_if<HTTPResponse>(&reply->content))
            return respond(connection, std::move(*response), &context);

        auto& start = std::get<HTTPReply::Later>(reply->content);
        auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        MHD_suspend_connection(connection);
        context.pending = waiting.wait(info->connect_fd, [this, connection] {
            MHD_resume_connection(connection);
            ++activity;
        });
        try {
            start(context.pending);
        } catch (...) {
            context.pending->answer(HTTPResponse(500));
        }
        return MHD_YES;
    }

    const HTTPRouter router;
    const HTTPServerLimits limits;
    HTTPConnectionDeadlines deadlines;
    HTTPBodyArrivals arrivals;
    HTTPWaitingConnections waiting;
    HTTPHeadGate gate{waiting, headLimits(limits), connectionMemory(limits), limits.headTimeout,
                      [this](MHD_Connection* connection) {
                          MHD_resume_connection(connection);
                          ++activity;
                      }};
    HTTPAddressShares shares{limits.connectionsPerAddress};
    HTTPAcceptor acceptor;
    // Taken and not yet closed; and of those, the ones handed to a daemon.
    std::atomic<std::size_t> admitted{0};
    std::atomic<std::size_t> inLibrary{0};
    // Handed to a daemon and not yet taken up by it, by socket.
    struct Handed {
        std::shared_ptr<HTTPHeadGate::Connection> head;
        std::string from;
    };
    std::mutex handedMutex;
    std::unordered_map<int, Handed> handed;
    const int wakeUp = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Connections handed over, closed and resumed; the timer's last reading of it, and its ticks since.
    std::atomic<std::uint64_t> activity{0};
    std::uint64_t activitySeen = 0;
    int quietTicks = 0;

    mutable std::mutex daemonsMutex;
    std::vector<MHD_Daemon*> daemons;
    bool stopped = false;

    std::mutex timerMutex;
    std::condition_variable timerChanged;
    bool timerStopping = false;
    std::thread timer;
};

HTTPServer::HTTPServer(HTTPRouter router, HTTPServerLimits limits)
    : engine_(std::make_unique<Engine>(std::move(router), limits)) {}

HTTPServer::~HTTPServer() = default;

std::uint16_t HTTPServer::listen(const std::string& address, std::uint16_t port) {
    if (std::string_view(MHD_get_version()) != TANDREL_LIBMICROHTTPD_VERSION)
        throw HTTPListenError(ENOTSUP, std::string("The HTTP engine needs libmicrohttpd ") +
                                           TANDREL_LIBMICROHTTPD_VERSION + ", not " + MHD_get_version());
    auto socket = openListenSocket(address, port, engine_->limits.listenBacklog);
    std::lock_guard lock(engine_->daemonsMutex);
    auto* daemon = engine_->stopped ? nullptr : engine_->start(socket);
    if (!daemon) {
        ::close(socket.descriptor);
        throw HTTPListenError(EINVAL, "The HTTP engine did not start on " + address);
    }
    engine_->daemons.push_back(daemon);
    engine_->acceptor.add(socket.descriptor, [engine = engine_.get(),
                                              daemon](int client, const sockaddr* address, socklen_t length) {
        engine->admit(daemon, client, address, length);
    });
    return socket.port;
}

bool HTTPServer::isListening() const {
    std::lock_guard lock(engine_->daemonsMutex);
    return !engine_->daemons.empty();
}

void HTTPServer::stop() {
    engine_->stop();
}

std::size_t HTTPServer::openConnections() const {
    return engine_->admitted.load();
}

std::size_t HTTPServer::waitingConnections() const {
    return engine_->waiting.count();
}

} // namespace tandrel

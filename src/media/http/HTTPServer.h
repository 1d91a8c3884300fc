#pragma once
// The HTTP engine the program's servers run on (the controller's media server with its remote page
// and gateway route, the player's server): listeners and connections on a few event loops
// (Boost.Asio), each run by one thread the server owns, so idle and slow connections cost a socket
// and a few kilobytes, never a thread, and a connection's steps never wait for a thread to be woken.
// Each byte a client sends is read once: HTTPHeadLines reads the head and takes the request apart as
// it comes, and the protocol's parser (Boost.Beast's) reads the body, keeping its state between
// arrivals.
//
// Use:
//     HTTPRouter router;
//     router.add("/media/:name", [](const HTTPRequest& request) -> HTTPReply {
//         return HTTPResponse(200, "text/plain", request.parameter("name"));
//     });
//     router.add("/api/cue/:identifier", [&](const HTTPRequest&) -> HTTPReply {
//         return HTTPReply::later([&](const std::shared_ptr<HTTPPendingAnswer>& pending) {
//             mainQueue.post([pending] { pending->answer(HTTPResponse(200)); }); // after the hop
//         });
//     });
//     HTTPServer server(std::move(router));
//     auto port = listenOnEachFamily(server, "0.0.0.0", "::", 0); // see HTTPFamilyListeners
//
// Handlers run on the engine's threads and must not block: work on the main queue answers later
// (HTTPReply::later); files are answered with fileResponse (sent with sendfile). The engine answers
// by itself: 404 without a route, 431 for a head past the limits, 400 for a malformed head (see
// HTTPHeadLines, HTTPRequestReader and HTTPHeadChecks), 505 for an HTTP version other than 1, and 501 for
// a method the parser does not know or a transfer coding other than chunked, 413 for a body past its bound,
// 503 with Retry-After for a body the budget of bodies in memory has no room for (once the bodies arriving
// slower than it have been cut off to make room, each answered so too), each closing the connection; 500 when
// a handler (or a later answer's deadline) throws, or when a response's header cannot be written as it
// stands. A POST without Content-Length has an empty body. "Expect: 100-continue" is answered with "100
// Continue" when the body has not begun to come. A body's memory goes back to the system once its handler has
// returned and kept no copy of it.
#include "media/http/HTTPBodyBudget.h"
#include "media/http/HTTPRouter.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace tandrel {

struct HTTPServerLimits {
    // The whole request head must arrive within this of the connection's beginning to wait for it.
    std::chrono::milliseconds headTimeout{10'000};
    // A kept-alive connection without a request, or a client that takes nothing of an answer, is
    // closed after this (whole seconds). A client that keeps taking an answer, however slowly, is
    // never cut off for its pace: a player on a slow link gets its large files too (at the descriptor
    // limit, see maximumConnections).
    std::chrono::seconds idleTimeout{30};
    // A connection closing after its answer (asked to, or refused) reads and drops what its client still
    // sends for this long at most, so that the answer is not cut by a reset; a client still taking the
    // answer has the idle time from its last progress. Meanwhile it owes nothing, and gives way to a
    // newcomer as an idle one does.
    std::chrono::milliseconds closingTimeout{5'000};
    // 300 cookies of 20 bytes, each a header of its own, are a browser's ordinary head.
    std::size_t maximumHeaderCount = 400;
    // Request line and headers, and each header line: what common front servers take by default, so
    // that a browser's head that reaches the site behind one reaches this one too. Each header also
    // counts 64 bytes against the head's bytes (the request's record of it): 400 headers of a few
    // bytes fit, and so do a few of 8 KiB; a head past either limit, or past both together, is refused
    // with 431.
    std::size_t maximumHeaderBytes = 32u << 10;
    std::size_t maximumHeaderLineBytes = 8u << 10;
    std::size_t maximumBodyBytes = 8u << 20;
    // A request body must arrive at this rate at least (bytes a second) over each window, or the
    // connection is closed: a slow client holds no memory for long, while a pause within a window
    // costs nothing.
    std::chrono::milliseconds rateWindow{10'000};
    std::uint64_t minimumBodyRate = 32u << 10;
    // Shared by the servers that hold it: the bodies all of them keep in memory at once.
    std::shared_ptr<HTTPBodyBudget> bodyBudget = HTTPBodyBudget::processWide();
    // A newcomer from an address that has its share takes the place of one of that address's own that
    // gives way (in the order maximumConnections gives), or, with none, is told to come back.
    unsigned connectionsPerAddress = 64;
    // Over all listeners, and within what the descriptor limit leaves for connections (see
    // HTTPDescriptorShare). Past it a connection that holds its place doing nothing is closed to make
    // room, and the newcomer taken once it has closed (newer ones waiting in the backlog meanwhile):
    // first the one idle longest among those that owe nothing (kept alive after an answer, or closing),
    // closed without a word as a client of a kept-alive connection expects; else the one waiting
    // longest of those nothing of whose request has come, however young; else the one waiting longest
    // for the rest of its head; else the file answer that joined the line for a file place last; each of
    // these told 503 with Retry-After as it closes. With none, and no place coming free, the
    // newcomer gets 503 with Retry-After. No more give way at once than newcomers wait for places (the one
    // a listener holds and those in its backlog): none closes for a place nobody takes. A file answer past
    // the files' share (or its address's half of it) waits in line for a place (see HTTPFilePlaces), which
    // one whose client has acknowledged nothing of its answer for a while gives up; past the wait's bound it
    // is 503 with Retry-After.
    unsigned maximumConnections = 4000;
    int listenBacklog = 1024;
    // The event loops, each with its thread, for every listener: each serves many connections (given
    // to the loops in turn as they come), and none waits.
    unsigned threads = 4;
};

// A listener could not be opened; `error` is the errno of the failing call.
struct HTTPListenError : std::runtime_error {
    HTTPListenError(int error, const std::string& message) : std::runtime_error(message), error(error) {}
    int error;
};

class HTTPServer {
public:
    explicit HTTPServer(HTTPRouter router, HTTPServerLimits limits = {});
    // Stops, as stop() does.
    ~HTTPServer();
    HTTPServer(const HTTPServer&) = delete;
    HTTPServer& operator=(const HTTPServer&) = delete;

    // Listens on the address ("0.0.0.0", "::1", ...) and port (0: one the system picks) and answers
    // the port. An IPv6 listener takes IPv6 only. No SO_REUSEPORT: a taken port fails.
    std::uint16_t listen(const std::string& address, std::uint16_t port);
    bool isListening() const;
    // Closes the listeners and every connection; answers still pending are abandoned. Idempotent.
    void stop();

    // Open connections over all listeners, and those waiting for a later answer or for their head (a
    // kept-alive connection waits for its next head).
    std::size_t openConnections() const;
    std::size_t waitingConnections() const;

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

} // namespace tandrel

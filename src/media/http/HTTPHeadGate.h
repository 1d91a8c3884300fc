#pragma once
// Reads each request's head from the socket before libmicrohttpd reads any of it, and lets
// libmicrohttpd read only heads it has taken (see HTTPRawHead): a connection's first head before the
// connection is handed over, each later one while the connection is suspended after its answer. What
// libmicrohttpd read ahead of a request's end (a pipelined request) is known from the bytes seen when
// the head before it was read and from the count of bytes read from the socket, which the system
// keeps; when those bytes were not all seen, the connection ends after the answer it has had. A head
// refused is answered here, once; the write side is then shut and what the client still sends is
// read and dropped until it closes (or its deadline passes), so the answers before the refusal reach
// it whole.
#include "media/http/HTTPRawHead.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct MHD_Connection;

namespace tandrel {

class HTTPWaitingConnections;

class HTTPHeadGate {
public:
    // One connection's bytes as the gate has read them.
    struct Connection;
    // Resumes a connection suspended here (on the thread that lets it go on).
    using Resume = std::function<void(MHD_Connection*)>;
    // Hands a connection whose first head was taken to libmicrohttpd.
    using Hand = std::function<void(const std::shared_ptr<Connection>&, int socket)>;

    // `peekBytes`: the most libmicrohttpd reads at once. `firstHeadTimeout`: the time a new connection
    // has for its first head (later ones have the engine's deadlines).
    HTTPHeadGate(HTTPWaitingConnections& waiting, HTTPHeadLimits limits, std::size_t peekBytes,
                 std::chrono::milliseconds firstHeadTimeout, Resume resume);

    // A connection just accepted: its first head is awaited here. `hand` gets it once the head is
    // taken; else `closed` runs once the gate has closed the socket.
    void admit(int socket, Hand hand, std::function<void()> closed);

    // On libmicrohttpd's thread, as it has read a request line: the head taken for the request, none
    // when the gate took none (then the request must be dropped and the connection closed).
    std::optional<std::string> requestLineArrived(Connection& connection);
    // The answer to the request in progress closes the connection.
    static void closes(Connection& connection);
    // On libmicrohttpd's thread, as the answer to a request has been sent in full: unless the
    // connection closes, it is suspended until its next head is taken or refused. `headBegins` runs
    // as the first bytes of that head come (for its deadline).
    void requestCompleted(const std::shared_ptr<Connection>& connection, MHD_Connection* owner,
                          std::function<void()> headBegins);

private:
    struct Look;
    // `first`: the connection's first head, which has its own deadline.
    void await(const std::shared_ptr<Look>& look, bool first);

    HTTPWaitingConnections& waiting_;
    const HTTPHeadLimits limits_;
    const std::size_t peekBytes_;
    const std::chrono::milliseconds firstHeadTimeout_;
    const Resume resume_;
};

} // namespace tandrel

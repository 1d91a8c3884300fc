#include "media/http/HTTPConnectionDeadlines.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>
#include <vector>

namespace tandrel {

namespace {

// What the kernel counts for the connection: bytes received, and bytes of ours the peer has
// acknowledged. None when the socket is no TCP socket (or gone).
struct SocketProgress {
    std::uint64_t received = 0;
    std::uint64_t acknowledged = 0;
};

bool readProgress(int socket, SocketProgress& progress) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return false;
    progress.received = info.tcpi_bytes_received;
    progress.acknowledged = info.tcpi_bytes_acked;
    return true;
}

// Whether some of what was written to the socket has not been acknowledged by the peer yet.
bool answerStillQueued(int socket) {
    int queued = 0;
    return ::ioctl(socket, SIOCOUTQ, &queued) == 0 && queued > 0;
}

} // namespace

struct HTTPConnectionDeadlines::Connection {
    enum class Phase { awaitingHead, receivingBody, working, sending };
    explicit Connection(int socket) : socket(socket) {}
    // Held over each look at the connection (and the socket's counts), never over all of them: a
    // request's steps wait for their own connection's look at most.
    std::mutex mutex;
    bool closed = false; // the socket may be closed and its number reused: not to be read
    const int socket;
    Phase phase = Phase::awaitingHead;
    bool keptAlive = false;
    Clock::time_point deadline{}; // of the head
    // Of the body's current rate window, or of the time the client has to take some of the answer.
    Clock::time_point windowOpen{};
    std::uint64_t countAtWindowOpen = 0;
};

HTTPConnectionDeadlines::HTTPConnectionDeadlines(HTTPConnectionTiming timing) : timing_(timing) {}

HTTPConnectionDeadlines::~HTTPConnectionDeadlines() = default;

HTTPConnectionDeadlines::Connection* HTTPConnectionDeadlines::opened(int socket, Clock::time_point now) {
    auto connection = std::make_shared<Connection>(socket);
    connection->deadline = now + timing_.headTimeout;
    std::lock_guard lock(mutex_);
    return connections_.emplace(connection.get(), connection).first->first;
}

void HTTPConnectionDeadlines::requestLineArrived(Connection* connection, Clock::time_point now) {
    std::lock_guard lock(connection->mutex);
    if (connection->keptAlive) {
        connection->keptAlive = false;
        connection->deadline = now + timing_.headTimeout;
    }
}

void HTTPConnectionDeadlines::headArrived(Connection* connection, bool bodyFollows, Clock::time_point now) {
    SocketProgress progress;
    readProgress(connection->socket, progress);
    std::lock_guard lock(connection->mutex);
    connection->phase = bodyFollows ? Connection::Phase::receivingBody : Connection::Phase::working;
    connection->windowOpen = now;
    connection->countAtWindowOpen = progress.received;
}

void HTTPConnectionDeadlines::bodyReceived(Connection* connection) {
    std::lock_guard lock(connection->mutex);
    if (connection->phase == Connection::Phase::receivingBody)
        connection->phase = Connection::Phase::working;
}

void HTTPConnectionDeadlines::answerStarted(Connection* connection, Clock::time_point now) {
    SocketProgress progress;
    readProgress(connection->socket, progress);
    std::lock_guard lock(connection->mutex);
    connection->phase = Connection::Phase::sending;
    connection->windowOpen = now;
    connection->countAtWindowOpen = progress.acknowledged;
}

void HTTPConnectionDeadlines::requestFinished(Connection* connection, Clock::time_point now) {
    SocketProgress progress;
    readProgress(connection->socket, progress);
    std::lock_guard lock(connection->mutex);
    connection->phase = Connection::Phase::awaitingHead;
    connection->keptAlive = true;
    connection->deadline = now + timing_.idleTimeout;
    connection->countAtWindowOpen = progress.acknowledged;
}

void HTTPConnectionDeadlines::closed(Connection* connection) {
    std::shared_ptr<Connection> held;
    {
        std::lock_guard lock(mutex_);
        auto found = connections_.find(connection);
        held = std::move(found->second);
        connections_.erase(found);
    }
    std::lock_guard lock(held->mutex);
    held->closed = true;
}

std::size_t HTTPConnectionDeadlines::expire(Clock::time_point now) {
    using Phase = Connection::Phase;
    // Whether a body arriving at `rate` bytes a second is late at the end of its window; a window
    // that passes opens the next one.
    auto slowerThan = [&](Connection& connection, std::uint64_t rate) {
        if (rate == 0 || now - connection.windowOpen < timing_.rateWindow)
            return false;
        SocketProgress progress;
        if (!readProgress(connection.socket, progress))
            return false;
        const std::uint64_t count = progress.received;
        const double seconds = std::chrono::duration<double>(now - connection.windowOpen).count();
        if (static_cast<double>(count - connection.countAtWindowOpen) < static_cast<double>(rate) * seconds)
            return true;
        connection.windowOpen = now;
        connection.countAtWindowOpen = count;
        return false;
    };
    // Whether the client has acknowledged nothing of the answer since the last look; a look that
    // finds progress starts the count again.
    auto tookNothing = [&](Connection& connection) {
        SocketProgress progress;
        if (!readProgress(connection.socket, progress))
            return false;
        if (progress.acknowledged != connection.countAtWindowOpen) {
            connection.countAtWindowOpen = progress.acknowledged;
            connection.windowOpen = now;
            return false;
        }
        return true;
    };
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(mutex_);
        open.reserve(connections_.size());
        for (const auto& [key, connection] : connections_)
            open.push_back(connection);
    }
    std::size_t count = 0;
    for (const auto& connection : open) {
        std::lock_guard lock(connection->mutex);
        if (connection->closed)
            continue;
        bool late = false;
        switch (connection->phase) {
        case Phase::awaitingHead:
            late = now >= connection->deadline;
            // The client may still be taking the last answer from the socket; one that has taken it
            // all is idle, whatever it took since the answer was finished.
            if (late && connection->keptAlive && answerStillQueued(connection->socket) &&
                !tookNothing(*connection)) {
                connection->deadline = now + timing_.idleTimeout;
                late = false;
            }
            break;
        case Phase::receivingBody:
            // Only the rate: a client's end is no lateness, since the whole body may have come before
            // it (and wait in the socket); the engine reads on to the end, and closes a body cut short.
            late = slowerThan(*connection, timing_.minimumBodyRate);
            break;
        case Phase::sending:
            late = now - connection->windowOpen >= timing_.idleTimeout && tookNothing(*connection);
            break;
        case Phase::working:
            break;
        }
        if (late) {
            connection->phase = Phase::working; // nothing more to watch until it closes
            ::shutdown(connection->socket, SHUT_RDWR);
            ++count;
        }
    }
    return count;
}

std::size_t HTTPConnectionDeadlines::openConnections() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
}

} // namespace tandrel

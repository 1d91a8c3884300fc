#include "media/http/HTTPConnectionDeadlines.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

namespace tandrel {

namespace {

// What the kernel counts for the connection: bytes received, and bytes of ours the peer has
// acknowledged. None when the socket is no TCP socket (or gone).
struct SocketProgress {
    std::uint64_t received = 0;
    std::uint64_t acknowledged = 0;
    bool peerClosed = false;
};

constexpr std::uint8_t closeWaitState = 8; // the kernel's TCP_CLOSE_WAIT: the peer sent its FIN

bool readProgress(int socket, SocketProgress& progress) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return false;
    progress.received = info.tcpi_bytes_received;
    progress.acknowledged = info.tcpi_bytes_acked;
    progress.peerClosed = info.tcpi_state == closeWaitState;
    return true;
}

} // namespace

struct HTTPConnectionDeadlines::Connection {
    enum class Phase { awaitingHead, receivingBody, working, sending };
    int socket;
    Phase phase = Phase::awaitingHead;
    bool keptAlive = false;
    Clock::time_point deadline{};   // of the head
    Clock::time_point windowOpen{}; // of the body's or the answer's current rate window
    std::uint64_t countAtWindowOpen = 0;
};

HTTPConnectionDeadlines::HTTPConnectionDeadlines(HTTPConnectionTiming timing) : timing_(timing) {}

HTTPConnectionDeadlines::~HTTPConnectionDeadlines() {
    for (auto* connection : connections_)
        delete connection;
}

HTTPConnectionDeadlines::Connection* HTTPConnectionDeadlines::opened(int socket, Clock::time_point now) {
    auto* connection = new Connection{socket};
    connection->deadline = now + timing_.headTimeout;
    std::lock_guard lock(mutex_);
    connections_.insert(connection);
    return connection;
}

void HTTPConnectionDeadlines::requestLineArrived(Connection* connection, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (connection->keptAlive) {
        connection->keptAlive = false;
        connection->deadline = now + timing_.headTimeout;
    }
}

void HTTPConnectionDeadlines::headArrived(Connection* connection, bool bodyFollows, Clock::time_point now) {
    SocketProgress progress;
    readProgress(connection->socket, progress);
    std::lock_guard lock(mutex_);
    connection->phase = bodyFollows ? Connection::Phase::receivingBody : Connection::Phase::working;
    connection->windowOpen = now;
    connection->countAtWindowOpen = progress.received;
}

void HTTPConnectionDeadlines::bodyReceived(Connection* connection) {
    std::lock_guard lock(mutex_);
    if (connection->phase == Connection::Phase::receivingBody)
        connection->phase = Connection::Phase::working;
}

void HTTPConnectionDeadlines::answerStarted(Connection* connection, Clock::time_point now) {
    SocketProgress progress;
    readProgress(connection->socket, progress);
    std::lock_guard lock(mutex_);
    connection->phase = Connection::Phase::sending;
    connection->windowOpen = now;
    connection->countAtWindowOpen = progress.acknowledged;
}

void HTTPConnectionDeadlines::requestFinished(Connection* connection, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    connection->phase = Connection::Phase::awaitingHead;
    connection->keptAlive = true;
    connection->deadline = now + timing_.idleTimeout;
}

void HTTPConnectionDeadlines::closed(Connection* connection) {
    {
        std::lock_guard lock(mutex_);
        connections_.erase(connection);
    }
    delete connection;
}

std::size_t HTTPConnectionDeadlines::expire(Clock::time_point now) {
    using Phase = Connection::Phase;
    // Whether a connection moving `rate` bytes a second is late at the end of its window; a
    // window that passes opens the next one.
    auto slowerThan = [&](Connection& connection, std::uint64_t rate, bool sending) {
        if (rate == 0 || now - connection.windowOpen < timing_.rateWindow)
            return false;
        SocketProgress progress;
        if (!readProgress(connection.socket, progress))
            return false;
        const std::uint64_t count = sending ? progress.acknowledged : progress.received;
        const double seconds = std::chrono::duration<double>(now - connection.windowOpen).count();
        if (static_cast<double>(count - connection.countAtWindowOpen) < static_cast<double>(rate) * seconds)
            return true;
        connection.windowOpen = now;
        connection.countAtWindowOpen = count;
        return false;
    };
    std::size_t count = 0;
    std::lock_guard lock(mutex_);
    for (auto* connection : connections_) {
        bool late = false;
        switch (connection->phase) {
        case Phase::awaitingHead:
            late = now >= connection->deadline;
            break;
        case Phase::receivingBody: {
            // A body whose client has gone will never be finished; libmicrohttpd, which then reads
            // no more, may not notice for a long time.
            SocketProgress progress;
            late = (readProgress(connection->socket, progress) && progress.peerClosed) ||
                   slowerThan(*connection, timing_.minimumBodyRate, false);
            break;
        }
        case Phase::sending:
            late = slowerThan(*connection, timing_.minimumSendRate, true);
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

#include "media/http/HTTPConnectionDeadlines.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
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

constexpr auto unjudgedRetry = std::chrono::milliseconds(100);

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

namespace {

HTTPConnectionDeadlines::Clock::duration shortestTimeOf(const HTTPConnectionTiming& timing) {
    auto shortest = std::min({timing.headTimeout, timing.idleTimeout, timing.closingTimeout});
    if (timing.minimumBodyRate > 0)
        shortest = std::min(shortest, timing.rateWindow);
    // Never a look in a busy loop, whatever the times.
    return std::max<HTTPConnectionDeadlines::Clock::duration>(shortest, std::chrono::milliseconds(1));
}

} // namespace

HTTPConnectionDeadlines::HTTPConnectionDeadlines(HTTPConnectionTiming timing,
                                                 std::function<void(Clock::time_point)> due)
    : timing_(timing), due_(std::move(due)), shortestTime_(shortestTimeOf(timing)) {}

std::optional<HTTPConnectionDeadlines::Clock::time_point>
HTTPConnectionDeadlines::deadlineOf(const Connection& connection) const {
    switch (connection.phase) {
    case Connection::Phase::awaitingHead:
        return connection.deadline;
    case Connection::Phase::receivingBody:
        if (timing_.minimumBodyRate == 0)
            return std::nullopt;
        return connection.windowOpen + timing_.rateWindow;
    case Connection::Phase::sending:
        return connection.windowOpen + timing_.idleTimeout;
    case Connection::Phase::working:
        return std::nullopt;
    }
    return std::nullopt;
}

// With the connection's look held.
void HTTPConnectionDeadlines::tellDue(const Connection& connection) {
    if (!due_)
        return;
    if (auto deadline = deadlineOf(connection))
        due_(*deadline);
}

HTTPConnectionDeadlines::~HTTPConnectionDeadlines() = default;

HTTPConnectionDeadlines::Connection* HTTPConnectionDeadlines::opened(int socket, Clock::time_point now) {
    auto connection = std::make_shared<Connection>(socket);
    connection->deadline = now + timing_.headTimeout;
    {
        std::lock_guard lock(mutex_);
        connections_.emplace(connection.get(), connection);
    }
    std::lock_guard lock(connection->mutex);
    tellDue(*connection);
    return connection.get();
}

void HTTPConnectionDeadlines::requestLineArrived(Connection* connection, Clock::time_point now) {
    std::lock_guard lock(connection->mutex);
    if (connection->keptAlive) {
        connection->keptAlive = false;
        connection->deadline = now + timing_.headTimeout;
        tellDue(*connection);
    }
}

void HTTPConnectionDeadlines::headArrived(Connection* connection, bool bodyFollows, Clock::time_point now) {
    // Only a body's rate needs the count of bytes received.
    SocketProgress progress;
    if (bodyFollows)
        readProgress(connection->socket, progress);
    std::lock_guard lock(connection->mutex);
    connection->phase = bodyFollows ? Connection::Phase::receivingBody : Connection::Phase::working;
    connection->windowOpen = now;
    connection->countAtWindowOpen = progress.received;
    tellDue(*connection);
}

void HTTPConnectionDeadlines::bodyReceived(Connection* connection) {
    std::lock_guard lock(connection->mutex);
    if (connection->phase == Connection::Phase::receivingBody)
        connection->phase = Connection::Phase::working;
}

void HTTPConnectionDeadlines::answerStarted(Connection* connection, Clock::time_point now,
                                            std::uint64_t sentBefore) {
    // Counted, not asked of the socket: a client still taking an earlier answer counts as taking at
    // the first look, which starts the window again from what it has taken.
    std::lock_guard lock(connection->mutex);
    connection->phase = Connection::Phase::sending;
    connection->windowOpen = now;
    connection->countAtWindowOpen = sentBefore;
    tellDue(*connection);
}

void HTTPConnectionDeadlines::requestFinished(Connection* connection, Clock::time_point now, bool closing) {
    SocketProgress progress;
    readProgress(connection->socket, progress);
    std::lock_guard lock(connection->mutex);
    connection->phase = Connection::Phase::awaitingHead;
    connection->keptAlive = true;
    connection->deadline = now + (closing ? timing_.closingTimeout : timing_.idleTimeout);
    connection->countAtWindowOpen = progress.acknowledged;
    tellDue(*connection);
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

HTTPConnectionDeadlines::Expiry HTTPConnectionDeadlines::expire(Clock::time_point now) {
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
    Expiry expiry;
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
            ++expiry.late;
        } else if (auto deadline = deadlineOf(*connection)) {
            // One passed that could not be judged (the socket's counts unreadable) is looked at again
            // a little later.
            if (*deadline <= now)
                deadline = now + unjudgedRetry;
            expiry.next = std::min(expiry.next.value_or(*deadline), *deadline);
        }
    }
    // Deadlines set after this look are at least the shortest time away: looking again within it,
    // the timer need not be told of them.
    if (expiry.next)
        expiry.next = std::min(*expiry.next, now + shortestTime_);
    return expiry;
}

std::size_t HTTPConnectionDeadlines::openConnections() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
}

} // namespace tandrel

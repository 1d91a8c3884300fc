/*
 * Keeps one heap record per open connection in a mutex-guarded set, holding its socket and the
 * point by which its next head must come. opened() creates and registers a record and closed()
 * unregisters and frees it, so the pointer is valid only between those two calls. The other calls
 * move a record between waiting on the head time, waiting on the idle time and not waiting at all.
 * expire() shuts down the late sockets.
 */
#include "media/http/HTTPHeadDeadlines.h"

#include <sys/socket.h>

namespace tandrel {

struct HTTPHeadDeadlines::Connection {
    int socket;
    bool awaitingHead = true;
    bool keptAlive = false;
    Clock::time_point deadline;
};

HTTPHeadDeadlines::HTTPHeadDeadlines(std::chrono::milliseconds headTimeout,
                                     std::chrono::milliseconds idleTimeout)
    : headTimeout_(headTimeout), idleTimeout_(idleTimeout) {}

HTTPHeadDeadlines::~HTTPHeadDeadlines() {
    for (auto* connection : connections_)
        delete connection;
}

HTTPHeadDeadlines::Connection* HTTPHeadDeadlines::opened(int socket, Clock::time_point now) {
    // A new connection waits on the head time from the moment it is opened, before any byte has
    // come.
    auto* connection = new Connection{socket, true, false, now + headTimeout_};
    std::lock_guard lock(mutex_);
    connections_.insert(connection);
    return connection;
}

void HTTPHeadDeadlines::requestLineArrived(Connection* connection, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Only a kept-alive connection swaps its idle deadline for a head deadline. Example: head 10
    // s, idle 60 s; finished at t=0 gives t=60, and a request line at t=5 gives t=15. A new
    // connection keeps its first deadline, so trickled bytes never extend it.
    if (connection->keptAlive) {
        connection->keptAlive = false;
        connection->deadline = now + headTimeout_;
    }
}

void HTTPHeadDeadlines::headArrived(Connection* connection) {
    std::lock_guard lock(mutex_);
    connection->awaitingHead = false;
}

void HTTPHeadDeadlines::requestFinished(Connection* connection, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    connection->awaitingHead = true;
    connection->keptAlive = true;
    connection->deadline = now + idleTimeout_;
}

void HTTPHeadDeadlines::closed(Connection* connection) {
    {
        std::lock_guard lock(mutex_);
        connections_.erase(connection);
    }
    // The record is freed after the lock is released; the caller must not use the pointer
    // afterwards.
    delete connection;
}

std::size_t HTTPHeadDeadlines::expire(Clock::time_point now) {
    std::size_t count = 0;
    std::lock_guard lock(mutex_);
    for (auto* connection : connections_) {
        if (connection->awaitingHead && now >= connection->deadline) {
            // Clearing the flag stops expire from shutting down or counting the connection again
            // while it stays in the set until closed().
            connection->awaitingHead = false;
            ::shutdown(connection->socket, SHUT_RDWR);
            ++count;
        }
    }
    return count;
}

std::size_t HTTPHeadDeadlines::openConnections() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
}

} // namespace tandrel

#pragma once
// The deadline each connection has for sending a request head, counted from when it began to wait
// for one, not per read: a client that trickles a byte now and then is cut off all the same. A
// new connection has the head time; a kept-alive one the idle time until its request line arrives,
// then the head time again. The engine's timer thread shuts late sockets down, and the engine then
// closes them as it closes any connection whose peer went.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <unordered_set>

namespace tandrel {

class HTTPHeadDeadlines {
public:
    using Clock = std::chrono::steady_clock;
    struct Connection;

    HTTPHeadDeadlines(std::chrono::milliseconds headTimeout, std::chrono::milliseconds idleTimeout);
    ~HTTPHeadDeadlines();
    HTTPHeadDeadlines(const HTTPHeadDeadlines&) = delete;
    HTTPHeadDeadlines& operator=(const HTTPHeadDeadlines&) = delete;

    // The socket stays the engine's; it is only shut down, and only until closed() is called.
    Connection* opened(int socket, Clock::time_point now);
    void requestLineArrived(Connection* connection, Clock::time_point now);
    void headArrived(Connection* connection);
    void requestFinished(Connection* connection, Clock::time_point now);
    void closed(Connection* connection);

    // Shuts down the sockets of the connections whose head is late; answers how many.
    std::size_t expire(Clock::time_point now);
    std::size_t openConnections() const;

private:
    const Clock::duration headTimeout_;
    const Clock::duration idleTimeout_;
    mutable std::mutex mutex_;
    std::unordered_set<Connection*> connections_;
};

} // namespace tandrel

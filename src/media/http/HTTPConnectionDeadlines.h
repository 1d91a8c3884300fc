#pragma once
// The time each connection has for what it is doing, so that no client can hold the server's
// memory by going slowly. The request head must arrive within the head time, counted from when the
// connection began to wait for it, not per read: a client that trickles a byte now and then is cut
// off all the same (a kept-alive connection has the idle time until its request line arrives, then
// the head time again). A request body must move at a minimum rate: in each window, the body's
// bytes received must reach the rate times the window. An answer has no rate: a client on a slow
// link that keeps taking it is served to the end (also what still waits in the socket once the
// engine is done with it), and only one that acknowledges nothing for the idle time is cut off.
// The engine's timer shuts late sockets down, and the engine then closes them as it closes any
// connection whose peer went. The timer looks when the earliest deadline comes: each deadline set is
// told to it (`due`), and each look answers when to look next.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace tandrel {

struct HTTPConnectionTiming {
    std::chrono::milliseconds headTimeout{10'000};
    std::chrono::milliseconds idleTimeout{30'000};
    // After an answer that closes the connection (see HTTPServerLimits).
    std::chrono::milliseconds closingTimeout{5'000};
    std::chrono::milliseconds rateWindow{10'000};
    std::uint64_t minimumBodyRate = 0; // bytes per second; 0: none
};

class HTTPConnectionDeadlines {
public:
    using Clock = std::chrono::steady_clock;
    struct Connection;

    // `due` is told each deadline as it is set (on the thread that sets it).
    explicit HTTPConnectionDeadlines(HTTPConnectionTiming timing,
                                     std::function<void(Clock::time_point)> due = {});
    ~HTTPConnectionDeadlines();
    HTTPConnectionDeadlines(const HTTPConnectionDeadlines&) = delete;
    HTTPConnectionDeadlines& operator=(const HTTPConnectionDeadlines&) = delete;

    // The socket stays the engine's; it is only shut down, and only until closed() is called.
    Connection* opened(int socket, Clock::time_point now);
    void requestLineArrived(Connection* connection, Clock::time_point now);
    // With a body to come, the body's rate is watched until bodyReceived.
    void headArrived(Connection* connection, bool bodyFollows, Clock::time_point now);
    void bodyReceived(Connection* connection);
    // From here until the request is finished, the client must take some of the answer in each
    // idle time. `sentBefore`: the bytes written to the socket before this answer, which a client
    // that waited for its earlier answers has all acknowledged by now.
    void answerStarted(Connection* connection, Clock::time_point now, std::uint64_t sentBefore);
    // The connection waits for its next head (the idle time), or, `closing`, for its client to end (the
    // closing time); either is extended while the client is still taking the answer.
    void requestFinished(Connection* connection, Clock::time_point now, bool closing = false);
    void closed(Connection* connection);

    struct Expiry {
        std::size_t late = 0;
        // When to look again: none while no connection has a deadline.
        std::optional<Clock::time_point> next;
    };
    // Shuts down the sockets of the connections that are late.
    Expiry expire(Clock::time_point now);
    std::size_t openConnections() const;

private:
    std::optional<Clock::time_point> deadlineOf(const Connection& connection) const;
    void tellDue(const Connection& connection);

    const HTTPConnectionTiming timing_;
    const std::function<void(Clock::time_point)> due_;
    // No deadline is set nearer than this: a look again within it misses none set meanwhile.
    const Clock::duration shortestTime_;
    // Held only to add, remove or list the connections.
    mutable std::mutex mutex_;
    std::unordered_map<Connection*, std::shared_ptr<Connection>> connections_;
};

} // namespace tandrel

#pragma once
// Connections that hold a place doing nothing, oldest first: those waiting for their request's head
// (new, kept alive after an answer, or with part of a head come, counted from its last bytes), and,
// in a list of their own, file answers whose clients have stopped taking them. When the server has no place
// left, the oldest of them is closed to make room for a newcomer, which would otherwise be refused while they
// hold places doing nothing. A client of a kept-alive connection expects it may be closed while idle, and
// asks again on a new one.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace tandrel {

class HTTPConnection;

class HTTPIdleConnections {
public:
    using Clock = std::chrono::steady_clock;
    using Place = std::uint64_t;
    // Counts the connection idle from `since` (added in that order); the place withdraws it.
    Place add(std::weak_ptr<HTTPConnection> connection, Clock::time_point since = {});
    void remove(Place place);
    // Withdraws and answers the connection idle longest, if it has been idle since `before` at the
    // latest; none when none is.
    std::weak_ptr<HTTPConnection> takeOldest(Clock::time_point before = Clock::time_point::max());

private:
    struct Idle {
        std::weak_ptr<HTTPConnection> connection;
        Clock::time_point since;
    };
    std::mutex mutex_;
    Place next_ = 1;
    std::map<Place, Idle> idle_;
};

} // namespace tandrel

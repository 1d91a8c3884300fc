#pragma once
// The request bodies on their way in, with the pace each arrives at, so that a body arriving at
// full speed is not refused because slow ones hold the budget of bodies in memory: the slowest of
// those slower than it are cut off to make room (their memory comes back as their connections
// refuse them, each with one answer that closes the connection), and the fast one may draw on that
// room at once.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <unordered_set>

namespace tandrel {

class HTTPBodyArrivals {
public:
    using Clock = std::chrono::steady_clock;

    // One body, registered while it lives.
    class Arrival {
    public:
        // `cutOff` is told (on the thread of the body that needs the room, with the arrivals held) that
        // this body is cut off: it must let go of it soon, on a thread of its own.
        Arrival(HTTPBodyArrivals& arrivals, std::function<void()> cutOff, Clock::time_point began);
        ~Arrival();
        Arrival(const Arrival&) = delete;
        Arrival& operator=(const Arrival&) = delete;

        // What has arrived, and the budget the body's memory holds.
        void progressed(std::size_t received, std::size_t held);
        // When this body arrives at full speed: cuts off bodies slower than it, slowest first, until
        // together they hold `needed` bytes of the budget; answers what they hold (0, cutting none,
        // when they cannot free that much or this body is slow itself).
        std::size_t makeRoom(std::size_t needed, Clock::time_point now);
        // The budget that bodies cut off hold until their connections have closed.
        std::size_t roomBeingMade() const;
        // Whether this body was cut off to make room for another.
        bool isCutOff() const;

    private:
        friend class HTTPBodyArrivals;
        HTTPBodyArrivals& arrivals_;
        const std::function<void()> cutOff_;
        const Clock::time_point began_;
        std::size_t received_ = 0;
        std::size_t held_ = 0;
        bool cut_ = false;
    };

private:
    mutable std::mutex mutex_;
    std::unordered_set<Arrival*> arrivals_;
};

} // namespace tandrel

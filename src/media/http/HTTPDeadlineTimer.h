#pragma once
// Wakes the engine when the earliest of its deadlines comes, and never while nothing has one: an
// engine whose connections are idle, or that has none, spends nothing on timing them. The look it
// runs answers the deadline to look again at (none: the timer rests until due() names one); looks
// come a tenth of a second apart at least.
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>

namespace tandrel {

class HTTPDeadlineTimer {
public:
    using Clock = std::chrono::steady_clock;
    using Look = std::function<std::optional<Clock::time_point>(Clock::time_point now)>;

    HTTPDeadlineTimer(boost::asio::io_context& loop, Look look);
    HTTPDeadlineTimer(const HTTPDeadlineTimer&) = delete;
    HTTPDeadlineTimer& operator=(const HTTPDeadlineTimer&) = delete;

    // A deadline has been set (on any thread): the look runs by then at the latest. Costs an atomic
    // read unless the deadline comes before the look already planned.
    void due(Clock::time_point deadline);
    // Once the loop has stopped.
    void stop();

private:
    void lookNow();

    const Look look_;
    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    boost::asio::steady_timer timer_;
    static constexpr Clock::rep resting = std::numeric_limits<Clock::rep>::max();
    // When the next look runs (`resting`: none planned), and whether one is queued to run now.
    std::atomic<Clock::rep> armedFor_{resting};
    std::atomic<bool> lookQueued_{false};
};

} // namespace tandrel

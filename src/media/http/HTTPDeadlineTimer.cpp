#include "media/http/HTTPDeadlineTimer.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>

namespace tandrel {

namespace {
// Looks come a tenth of a second apart at least: deadlines close together (connections opened in a
// burst time out in one) are taken in one look, each late by that at most.
constexpr auto lookSpacing = std::chrono::milliseconds(100);
} // namespace

HTTPDeadlineTimer::HTTPDeadlineTimer(boost::asio::io_context& loop, Look look)
    : look_(std::move(look)), strand_(boost::asio::make_strand(loop)), timer_(strand_) {}

void HTTPDeadlineTimer::due(Clock::time_point deadline) {
    if (deadline.time_since_epoch().count() >= armedFor_.load())
        return;
    if (!lookQueued_.exchange(true))
        boost::asio::post(strand_, [this] { lookNow(); });
}

void HTTPDeadlineTimer::lookNow() {
    lookQueued_.store(false);
    // A deadline set while the look runs (which it may not see) asks for another.
    armedFor_.store(resting);
    const auto now = Clock::now();
    auto next = look_(now);
    if (!next) {
        timer_.cancel();
        return;
    }
    next = std::max(*next, now + lookSpacing);
    timer_.expires_at(*next);
    timer_.async_wait(boost::asio::bind_executor(strand_, [this](const boost::system::error_code& error) {
        if (!error)
            lookNow();
    }));
    armedFor_.store(next->time_since_epoch().count());
}

void HTTPDeadlineTimer::stop() {
    timer_.cancel();
}

} // namespace tandrel

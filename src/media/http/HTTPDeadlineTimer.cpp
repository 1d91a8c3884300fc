#include "media/http/HTTPDeadlineTimer.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>

namespace tandrel {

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
    const auto next = look_(Clock::now());
    if (!next) {
        timer_.cancel();
        return;
    }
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

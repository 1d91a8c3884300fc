/*
 * Watches connections that wait for a later answer, on one epoll instance served by a thread of
 * its own. wait registers a socket under a fresh id and returns its pending answer; settling that
 * answer removes the entry, drops the socket from epoll and calls resume. The watcher calls
 * arrived for incoming bytes and abandons the answer on a hang-up. expireDeadlines runs the
 * callbacks of answers past their deadline. abandonAll, which the destructor calls first, abandons
 * every waiting answer and waits until no resume runs; only then is the watcher woken through an
 * eventfd and joined.
 */
#include "media/http/HTTPWaitingConnections.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace tandrel {

namespace {
// Marks the eventfd's events in epoll; a connection given this id would be taken for a wake.
constexpr std::uint64_t wakeId = 0;
}

HTTPWaitingConnections::HTTPWaitingConnections() {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epoll_ < 0 || wake_ < 0)
        throw std::system_error(errno, std::generic_category(), "HTTP connection watch");
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = wakeId;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
    // The thread starts last, once epoll and the eventfd exist.
    watcher_ = std::thread([this] { watch(); });
}

HTTPWaitingConnections::~HTTPWaitingConnections() {
    abandonAll();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    std::uint64_t one = 1;
    // The write wakes epoll_wait, and the watcher returns on the wake id now that stopping_ is
    // set.
    [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    watcher_.join();
    ::close(wake_);
    ::close(epoll_);
}

std::shared_ptr<HTTPPendingAnswer> HTTPWaitingConnections::wait(int socket, std::function<void()> resume,
                                                                Arrived arrived) {
    std::unique_lock lock(mutex_);
    const std::uint64_t id = nextId_++;
    auto answer = std::make_shared<HTTPPendingAnswer>([this, id](HTTPPendingAnswer&) { settle(id); });
    // Else hang-ups only: a pipelined request waiting in the socket is no reason to wake. Arrivals are
    // edges, as the bytes stay in the socket.
    epoll_event event{};
    event.events = arrived ? EPOLLRDHUP | EPOLLIN | EPOLLET : EPOLLRDHUP;
    // arrived is held through a shared_ptr so that watch can copy it under the lock and call it
    // after releasing.
    waiting_.emplace(id, Waiting{answer, socket, std::move(resume),
                                 arrived ? std::make_shared<Arrived>(std::move(arrived)) : nullptr});
    event.data.u64 = id;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, socket, &event);
    // A wait that begins after abandonAll has started is abandoned at once; the lock is released
    // first because settle takes it.
    if (closing_) {
        lock.unlock();
        if (answer->abandon())
            settle(id);
    }
    return answer;
}

void HTTPWaitingConnections::settle(std::uint64_t id) {
    Waiting waiting;
    {
        std::lock_guard lock(mutex_);
        auto found = waiting_.find(id);
        if (found == waiting_.end())
            return;
        waiting = std::move(found->second);
        waiting_.erase(found);
        // resuming_ counts the resumes running outside the lock, which abandonAll waits out.
        ++resuming_;
    }
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, waiting.socket, nullptr);
    waiting.resume();
    // Told under the lock: once abandonAll sees none resuming, this object may be destroyed.
    std::lock_guard lock(mutex_);
    --resuming_;
    settled_.notify_all();
}

void HTTPWaitingConnections::watch() {
    std::vector<epoll_event> events(64);
    for (;;) {
        int count = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), -1);
        // Any error but an interruption ends the watcher.
        if (count < 0 && errno != EINTR)
            return;
        for (int index = 0; index < count; ++index) {
            const auto& event = events[static_cast<std::size_t>(index)];
            const std::uint64_t id = event.data.u64;
            if (id == wakeId) {
                std::lock_guard lock(mutex_);
                if (stopping_)
                    return;
                continue;
            }
            std::shared_ptr<HTTPPendingAnswer> answer;
            std::shared_ptr<Arrived> arrived;
            {
                std::lock_guard lock(mutex_);
                auto found = waiting_.find(id);
                if (found != waiting_.end()) {
                    // The copies keep the answer and its callback alive though another thread
                    // settles the entry meanwhile.
                    answer = found->second.answer;
                    arrived = found->second.arrived;
                }
            }
            if (!answer)
                continue;
            // What came before a hang-up is looked at first: a client may send and then close its side.
            if (arrived)
                (*arrived)(*answer);
            const bool hungUp = (event.events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0;
            if (hungUp && answer->abandon())
                settle(id);
        }
    }
}

void HTTPWaitingConnections::expireDeadlines(std::chrono::steady_clock::time_point now) {
    // Callbacks are gathered under the lock and run after it, as one may settle and settle takes
    // mutex_.
    std::vector<std::function<void()>> expired;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, waiting] : waiting_)
            if (auto callback = waiting.answer->takeExpired(now))
                expired.push_back(std::move(callback));
    }
    for (auto& callback : expired)
        callback();
}

void HTTPWaitingConnections::abandonAll() {
    std::unique_lock lock(mutex_);
    closing_ = true;
    // Repeats until the map is empty: an entry whose abandon returns false is left for the thread
    // that settles it.
    while (!waiting_.empty()) {
        std::vector<std::pair<std::uint64_t, std::shared_ptr<HTTPPendingAnswer>>> answers;
        for (auto& [id, waiting] : waiting_)
            answers.emplace_back(id, waiting.answer);
        lock.unlock();
        for (auto& [id, answer] : answers)
            if (answer->abandon())
                settle(id);
        lock.lock();
        // Answers given meanwhile settle on their own threads.
        settled_.wait(lock, [this] { return resuming_ == 0; });
    }
    // Covers a settle that removed the last entry but is still running its resume.
    settled_.wait(lock, [this] { return resuming_ == 0; });
}

std::size_t HTTPWaitingConnections::count() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

} // namespace tandrel

/*
 * Runs one background thread that waits on epoll for registered listening sockets and an eventfd.
 * On each ready socket it accepts every waiting connection as non-blocking and hands it to that
 * listener's Hand. mutex_ guards listeners_ and stopping_, and it stays held while a Hand runs.
 * Destruction closes the listeners, sets stopping_, then wakes the thread through the eventfd and
 * joins it.
 */
#include "media/http/HTTPAcceptor.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace tandrel {

namespace {
// When descriptors run out, the waiting connections stay in the backlog a while.
constexpr auto exhaustedPause = std::chrono::milliseconds(50);
} // namespace

HTTPAcceptor::HTTPAcceptor() {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epoll_ < 0 || wake_ < 0)
        throw std::system_error(errno, std::generic_category(), "HTTP acceptor");
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wake_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
    // The thread starts only after epoll and the wake descriptor are ready, because run uses both
    // at once.
    thread_ = std::thread([this] { run(); });
}

HTTPAcceptor::~HTTPAcceptor() {
    // Listeners are closed before stopping, so no accept runs while the thread is told to finish.
    closeAll();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    std::uint64_t one = 1;
    // The eventfd counter is never read back, so it stays readable and epoll_wait returns at once.
    [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(wake_);
    ::close(epoll_);
}

void HTTPAcceptor::add(int listening, Hand hand) {
    std::lock_guard lock(mutex_);
    listeners_.emplace(listening, std::move(hand));
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listening;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listening, &event);
}

void HTTPAcceptor::closeAll() {
    std::lock_guard lock(mutex_);
    for (auto& [listening, hand] : listeners_) {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listening, nullptr);
        ::close(listening);
    }
    listeners_.clear();
}

bool HTTPAcceptor::acceptWaiting(int listening) {
    std::lock_guard lock(mutex_);
    auto found = listeners_.find(listening);
    // An event can arrive for a socket that closeAll removed between epoll_wait and taking the
    // lock.
    if (found == listeners_.end())
        return true; // closed meanwhile
    // Keeps accepting until accept4 fails, draining the backlog in one event.
    for (;;) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        int socket = ::accept4(listening, reinterpret_cast<sockaddr*>(&address), &length,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket >= 0) {
            found->second(socket, reinterpret_cast<sockaddr*>(&address), length);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        // Returns false only when descriptors or memory run out, which makes run pause; any other
        // failure, such as an empty backlog, returns true.
        return !(errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM);
    }
}

void HTTPAcceptor::run() {
    epoll_event events[8];
    for (;;) {
        // A timeout of -1 waits indefinitely. On EINTR the count is negative, so the loop below is
        // skipped and the wait repeats.
        int count = ::epoll_wait(epoll_, events, 8, -1);
        if (count < 0 && errno != EINTR)
            return;
        for (int index = 0; index < count; ++index) {
            if (events[index].data.fd == wake_) {
                std::lock_guard lock(mutex_);
                // A wake without stopping_ set is ignored.
                if (stopping_)
                    return;
                continue;
            }
            if (!acceptWaiting(events[index].data.fd))
                std::this_thread::sleep_for(exhaustedPause);
        }
    }
}

} // namespace tandrel

#pragma once
// A TCP server on loopback for tests that play a host: each connection is served on a thread of its
// own by the function given, and closed once it returns; destroying the server tells every serving
// thread to stop (the flag it is handed) and waits for them. It counts the connections accepted.
#include "support/LoopbackListener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tandrel::testing {

class LoopbackServer {
public:
    using Serve = std::function<void(int connection, const std::atomic<bool>& stopping)>;

    explicit LoopbackServer(Serve serve) : serve_(std::move(serve)) {
        listening_ = listenOnLoopback(port_);
        acceptor_ = std::thread([this] { acceptUntilStopped(); });
    }
    ~LoopbackServer() {
        stopping_ = true;
        acceptor_.join();
        std::vector<std::thread> serving;
        {
            std::lock_guard lock(mutex_);
            serving.swap(serving_);
        }
        for (std::thread& thread : serving)
            thread.join();
        ::close(listening_);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const { return port_; }
    int accepted() const { return accepted_; }

private:
    void acceptUntilStopped() {
        while (!stopping_) {
            pollfd waiting{listening_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const int connection = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            ++accepted_;
            std::lock_guard lock(mutex_);
            serving_.emplace_back([this, connection] {
                serve_(connection, stopping_);
                ::close(connection);
            });
        }
    }

    const Serve serve_;
    std::uint16_t port_ = 0;
    int listening_ = -1;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> accepted_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> serving_;
};

} // namespace tandrel::testing

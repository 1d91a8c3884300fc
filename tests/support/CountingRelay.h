#pragma once
// A TCP relay on loopback in front of a source (a camera's RTSP or RTMP server, say): it counts the
// connections clients make to the source, and may fail them as a source does (see Answer) without
// the source seeing them; a connection it passes is relayed both ways until either end closes.
#include "support/LoopbackServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace tandrel::testing {

class CountingRelay {
public:
    // What a connection gets: the source; a reset at once; nothing until the relay answers otherwise
    // or the client gives up; the source's first `dropAfter` bytes, then the end.
    enum class Answer { pass, refuse, hang, drop };

    explicit CountingRelay(std::uint16_t source) : source_(source) {}

    // How later connections are answered (hanging ones too, once they notice).
    void answer(Answer answer, std::size_t dropAfter = 0) {
        dropAfter_ = dropAfter;
        answer_ = answer;
    }
    std::uint16_t port() const { return server_.port(); }
    int connections() const { return server_.accepted(); }

private:
    void relay(int client, const std::atomic<bool>& stopping) {
        while (!stopping && answer_ == Answer::hang && !peerClosed(client))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const Answer answer = answer_;
        if (stopping || answer == Answer::hang)
            return;
        if (answer == Answer::refuse) {
            const linger reset{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            return;
        }
        // A source that is not listening yet (a program starting) is waited for a while.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const int source = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(source_);
            const bool connected =
                source >= 0 && ::connect(source, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            if (connected)
                pump(client, source, stopping, answer == Answer::drop ? dropAfter_.load() : SIZE_MAX);
            if (source >= 0)
                ::close(source);
            if (connected || stopping || peerClosed(client) || std::chrono::steady_clock::now() > giveUp)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Relays both ways until either end closes or `limit` bytes went to the client.
    void pump(int client, int source, const std::atomic<bool>& stopping, std::size_t limit) {
        std::size_t sent = 0;
        char buffer[16384];
        while (!stopping && sent < limit) {
            pollfd ends[2]{{client, POLLIN, 0}, {source, POLLIN, 0}};
            if (::poll(ends, 2, 20) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!ends[i].revents)
                    continue;
                const std::size_t most = i == 1 ? std::min(sizeof buffer, limit - sent) : sizeof buffer;
                const ssize_t got = ::recv(ends[i].fd, buffer, most, 0);
                if (got <= 0 || !sendAll(ends[1 - i].fd, buffer, std::size_t(got), stopping))
                    return;
                if (i == 1)
                    sent += std::size_t(got);
            }
        }
    }

    static bool sendAll(int to, const char* bytes, std::size_t size, const std::atomic<bool>& stopping) {
        while (size > 0 && !stopping) {
            pollfd writable{to, POLLOUT, 0};
            if (::poll(&writable, 1, 20) <= 0)
                continue;
            const ssize_t wrote = ::send(to, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (wrote <= 0)
                return false;
            bytes += wrote;
            size -= std::size_t(wrote);
        }
        return size == 0;
    }

    const std::uint16_t source_;
    std::atomic<Answer> answer_ = Answer::pass;
    std::atomic<std::size_t> dropAfter_ = 0;
    // Last: it stops before what it serves with goes.
    LoopbackServer server_{
        [this](int client, const std::atomic<bool>& stopping) { relay(client, stopping); }};
};

} // namespace tandrel::testing

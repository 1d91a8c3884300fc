#pragma once
// A host on loopback that answers every request with a large 200 (saying `declaredLength` bytes) and
// then sends its body at `bytesPerStep` bytes (one unless told) every `interval`, until the client goes,
// `bytesBeforeClosing` were sent (then it closes the connection, the body unfinished) or the host is
// destroyed: a slow host that never stops making some progress. Its pace is kept by the clock, not
// by its wakes: what fell due while a loaded machine held it up goes at its next wake, so its rate
// is the one asked for however late it runs. `burstBytes` of the body (none unless told) go at once
// before it starts to trickle, as a host that sends fast and then slows down. It counts the
// transfers it still holds and those it ended itself. Files it is given it sends whole and at once,
// as a host that is slow only for some of its files.
#include "support/LoopbackListener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tandrel::testing {

class TricklingHost {
public:
    explicit TricklingHost(std::chrono::milliseconds interval = std::chrono::milliseconds(300),
                           int bytesBeforeClosing = 100, std::map<std::string, std::string> quickFiles = {},
                           std::size_t declaredLength = 100000000, int bytesPerStep = 1,
                           std::size_t burstBytes = 0)
        : interval_(interval), bytesBeforeClosing_(std::size_t(bytesBeforeClosing)),
          quickFiles_(std::move(quickFiles)), declaredLength_(declaredLength),
          bytesPerStep_(std::size_t(bytesPerStep)), burst_(burstBytes, 'x') {
        // A thousand clients may connect at once: none waits for a turn of the loop to be taken in
        // (a full backlog drops connections, which their clients try again only seconds later).
        listening_ = listenOnLoopback(port_, 1024);
        ::fcntl(listening_, F_SETFL, O_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }
    ~TricklingHost() {
        stopping_ = true;
        thread_.join();
        ::close(listening_);
    }
    TricklingHost(const TricklingHost&) = delete;
    TricklingHost& operator=(const TricklingHost&) = delete;

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
    }
    // Transfers accepted and not yet given up by their client.
    int openTransfers() const { return open_; }
    int acceptedTransfers() const { return accepted_; }
    // Transfers the host closed after its last byte, while their client still waited.
    int endedByTheHost() const { return endedByHost_; }

private:
    using Clock = std::chrono::steady_clock;

    struct Client {
        int socket;
        std::size_t sent = 0;   // of the trickled part
        bool trickling = false; // its head is read, and its body on its way
        std::size_t burstSent = 0;
        std::string head;
        std::optional<Clock::time_point> pacedFrom; // once its burst went
    };

    // The bytes of the trickled part due by `now`: a step for each interval since it began.
    std::size_t dueBy(const Client& client, Clock::time_point now) const {
        const auto steps = std::size_t((now - *client.pacedFrom) / interval_);
        return std::min(steps * bytesPerStep_, bytesBeforeClosing_);
    }

    // Sends what is due of the trickled part, as much as the socket takes now; true when the
    // connection is done.
    bool trickle(Client& client, Clock::time_point now) {
        if (!client.pacedFrom)
            client.pacedFrom = now;
        const std::size_t due = dueBy(client, now);
        if (client.sent < due) {
            const std::size_t length = std::min(due - client.sent, filler_.size());
            const auto sent = ::send(client.socket, filler_.data(), length, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return true;
            client.sent += sent > 0 ? std::size_t(sent) : 0;
        }
        if (client.sent < bytesBeforeClosing_)
            return false;
        ++endedByHost_;
        return true;
    }

    void run() {
        std::vector<Client> clients;
        // Woken at least once a step, so that its bytes go in pieces of about a step's size.
        const int wake = int(std::clamp<std::chrono::milliseconds::rep>(interval_.count(), 1, 20));
        while (!stopping_) {
            std::vector<pollfd> watched{{listening_, POLLIN, 0}};
            for (const Client& client : clients)
                watched.push_back({client.socket, POLLIN, 0});
            ::poll(watched.data(), watched.size(), wake);
            const auto now = Clock::now();
            std::vector<Client> kept;
            for (std::size_t at = 1; at < watched.size(); ++at) {
                Client client = clients[at - 1];
                char discarded[4096];
                bool gone = (watched[at].revents & (POLLHUP | POLLERR)) != 0;
                if (!gone && (watched[at].revents & POLLIN)) {
                    const auto read = ::recv(client.socket, discarded, sizeof discarded, MSG_DONTWAIT);
                    gone = read <= 0;
                    if (!gone && !client.trickling)
                        client.head.append(discarded, std::size_t(read));
                }
                if (!gone && !client.trickling && client.head.find("\r\n\r\n") != std::string::npos)
                    gone = answer(client.socket, client.head, client.trickling);
                // The burst goes as fast as the client takes it, before any step.
                if (!gone && client.trickling && client.burstSent < burst_.size()) {
                    const auto sent = ::send(client.socket, burst_.data() + client.burstSent,
                                             burst_.size() - client.burstSent, MSG_NOSIGNAL | MSG_DONTWAIT);
                    gone = sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
                    client.burstSent += sent > 0 ? std::size_t(sent) : 0;
                } else if (!gone && client.trickling) {
                    gone = trickle(client, now);
                }
                if (gone)
                    ::close(client.socket);
                else
                    kept.push_back(client);
            }
            if (watched[0].revents & POLLIN) {
                for (int client; (client = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
                    kept.push_back({client});
                    // Without files to tell apart, the answer goes before the request is read.
                    if (quickFiles_.empty())
                        answer(client, {}, kept.back().trickling);
                    ++accepted_;
                }
            }
            clients = std::move(kept);
            open_ = static_cast<int>(clients.size());
        }
        for (const Client& client : clients)
            ::close(client.socket);
    }

    // Sends the whole file the request head asks for (true: the connection is done), else the head of
    // a trickled answer.
    bool answer(int socket, const std::string& request, bool& trickling) {
        const auto file = request.starts_with("GET /")
                              ? quickFiles_.find(request.substr(4, request.find(' ', 4) - 4))
                              : quickFiles_.end();
        if (file != quickFiles_.end()) {
            const std::string whole = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n"
                                      "Content-Length: " +
                                      std::to_string(file->second.size()) + "\r\n\r\n" + file->second;
            ::send(socket, whole.data(), whole.size(), MSG_NOSIGNAL);
            return true;
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                 std::to_string(declaredLength_) + "\r\n\r\n";
        ::send(socket, head.data(), head.size(), MSG_NOSIGNAL);
        trickling = true;
        return false;
    }

    std::chrono::milliseconds interval_;
    std::size_t bytesBeforeClosing_;
    std::map<std::string, std::string> quickFiles_;
    std::size_t declaredLength_;
    std::size_t bytesPerStep_;
    std::string burst_;
    // What a trickle's sends are cut from: at most this much goes in one send.
    const std::string filler_ = std::string(64 << 10, 'x');
    int listening_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> open_{0};
    std::atomic<int> accepted_{0};
    std::atomic<int> endedByHost_{0};
    std::thread thread_;
};

} // namespace tandrel::testing

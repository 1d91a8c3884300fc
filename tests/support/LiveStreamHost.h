#pragma once

// A host that serves a live stream over HTTP as a camera's or encoder's web server does: every
// request gets the stream from its start (a few seconds at once, as such a server holds them,
// then at the pace they play, each of its parts at its own) until the host goes away. Going away
// cuts every connection and refuses new ones, as a machine switched off and restarted does; coming back
// listens again on the same port. While listening it may fail as a source does (see Answer), and it counts
// the connections made to it and the most it held at once. Loopback only.

#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tandrel::testing {

class LiveStreamHost {
public:
    // What a connection gets: the stream; a reset at once, as a source that refuses clients does;
    // no answer until the host goes away or answers otherwise, as one that hangs does; the stream's
    // first `dropAfter` bytes, then the end, as one that breaks off does.
    enum class Answer { stream, refuse, hang, drop };

    // MPEG-TS bytes that play for `seconds`.
    struct Part {
        std::string bytes;
        double seconds;
    };
    // The parts one after the other.
    explicit LiveStreamHost(const std::vector<Part>& parts) {
        double from = 0;
        for (const Part& part : parts) {
            stream_ += part.bytes;
            from += part.seconds;
            schedule_.push_back({stream_.size(), from});
        }
    }
    LiveStreamHost(std::string stream, double seconds) : LiveStreamHost({Part{std::move(stream), seconds}}) {}
    ~LiveStreamHost() { goAway(); }
    LiveStreamHost(const LiveStreamHost&) = delete;
    LiveStreamHost& operator=(const LiveStreamHost&) = delete;

    // Listens on the loopback, on `port` (0: a free one, kept for later returns); false when it
    // cannot.
    bool comeBack(std::uint16_t port = 0) {
        goAway();
        const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port ? port : port_);
        socklen_t length = sizeof address;
        if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listening, 16) != 0 ||
            ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (listening >= 0)
                ::close(listening);
            return false;
        }
        port_ = ntohs(address.sin_port);
        away_ = false;
        listening_ = listening;
        acceptor_ = std::thread([this] { acceptUntilAway(); });
        return true;
    }

    // Cuts every connection and refuses new ones until it comes back.
    void goAway() {
        away_ = true;
        if (acceptor_.joinable())
            acceptor_.join();
        if (listening_ >= 0)
            ::close(std::exchange(listening_, -1));
        std::vector<std::thread> serving;
        {
            std::lock_guard lock(mutex_);
            serving.swap(serving_);
        }
        for (std::thread& thread : serving)
            thread.join();
    }

    // Serves the stream as a file host serves a clip (`asFile`): with its length, from where a
    // request's range starts, all at once.
    void serveAsFile(bool asFile) { asFile_ = asFile; }

    // How later connections are answered (hanging ones too, once they notice).
    void answer(Answer answer, std::size_t dropAfter = 0) {
        dropAfter_ = dropAfter;
        answer_ = answer;
    }

    std::uint16_t port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/live.ts"; }
    // Requests answered since the host was made.
    int requests() const { return requests_; }
    // Connections accepted since the host was made; the most open at once (a connection counts until
    // either end closes it), and the most of those that came within `burstSeconds` of each other,
    // as the connections of one client's opening do.
    static constexpr double burstSeconds = 0.25;
    int connections() const { return connections_; }
    int mostAtOnce() const { return mostAtOnce_; }
    int mostInABurst() const { return mostInABurst_; }

private:
    void acceptUntilAway() {
        while (!away_) {
            pollfd waiting{listening_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int connection = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            ++connections_;
            noteOpened(connection);
            if (answer_ == Answer::refuse) {
                const linger reset{1, 0};
                ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                closeConnection(connection);
                continue;
            }
            std::lock_guard lock(mutex_);
            serving_.emplace_back([this, connection] { serve(connection); });
        }
    }

    void serve(int connection) {
        // The request's head is read and not looked at: every path is the stream.
        char head[4096];
        std::string request;
        while (!away_ && request.find("\r\n\r\n") == std::string::npos) {
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, 50) <= 0)
                continue;
            const ssize_t got = ::recv(connection, head, sizeof head, 0);
            if (got <= 0)
                break;
            request.append(head, std::size_t(got));
        }
        // Hanging: nothing until the host goes away or answers otherwise, or the client gives up.
        while (!away_ && answer_ == Answer::hang && !peerClosed(connection))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++requests_;
        const bool asFile = asFile_;
        const auto range = request.find("Range: bytes=");
        const std::size_t from =
            asFile && range != std::string::npos
                ? std::min<std::size_t>(std::stoull(request.substr(range + 13)), stream_.size())
                : 0;
        const std::string answer =
            asFile ? std::string(range != std::string::npos ? "HTTP/1.1 206 Partial Content\r\n"
                                                            : "HTTP/1.1 200 OK\r\n") +
                         "Content-Type: video/mp2t\r\nAccept-Ranges: bytes\r\nContent-Length: " +
                         std::to_string(stream_.size() - from) + "\r\nContent-Range: bytes " +
                         std::to_string(from) + "-" + std::to_string(stream_.size() - 1) + "/" +
                         std::to_string(stream_.size()) + "\r\nConnection: close\r\n\r\n"
                   : "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\n";
        bool open = answer_ == Answer::stream || answer_ == Answer::drop;
        open = open && sendAll(connection, answer.data(), answer.size());
        const std::size_t end =
            answer_ == Answer::drop ? std::min(stream_.size(), from + dropAfter_.load()) : stream_.size();
        const auto start = std::chrono::steady_clock::now();
        std::size_t sent = from;
        if (asFile && open && end > sent)
            sendAll(connection, stream_.data() + sent, end - sent);
        while (open && !asFile && !away_ && sent < end && !peerClosed(connection)) {
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // A whole number of transport packets, as far as the pace allows.
            const std::size_t due = std::min(end, bytesDue(elapsed + leadSeconds) / 188 * 188);
            if (due > sent) {
                open = sendAll(connection, stream_.data() + sent, due - sent);
                sent = due;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        closeConnection(connection);
    }

    void noteOpened(int connection) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        opened_[connection] = now;
        int burst = 0;
        for (const auto& [other, at] : opened_)
            burst += now - at < std::chrono::duration<double>(burstSeconds) ? 1 : 0;
        mostAtOnce_ = std::max(mostAtOnce_.load(), int(opened_.size()));
        mostInABurst_ = std::max(mostInABurst_.load(), burst);
    }

    void closeConnection(int connection) {
        {
            std::lock_guard lock(mutex_);
            opened_.erase(connection);
        }
        ::close(connection);
    }

    // The bytes that play within the first `seconds`, each part's at an even pace.
    std::size_t bytesDue(double seconds) const {
        std::size_t from = 0;
        double fromSeconds = 0;
        for (const auto& [to, toSeconds] : schedule_) {
            if (seconds < toSeconds)
                return from +
                       std::size_t(double(to - from) * (seconds - fromSeconds) / (toSeconds - fromSeconds));
            from = to;
            fromSeconds = toSeconds;
        }
        return stream_.size();
    }

    bool sendAll(int connection, const char* data, std::size_t size) {
        while (size > 0 && !away_) {
            pollfd writable{connection, POLLOUT, 0};
            if (::poll(&writable, 1, 50) <= 0)
                continue;
            const ssize_t wrote = ::send(connection, data, size, MSG_NOSIGNAL);
            if (wrote <= 0)
                return false;
            data += wrote;
            size -= std::size_t(wrote);
        }
        return size == 0;
    }

    // What the server holds and sends at once: enough for a player to open the stream.
    static constexpr double leadSeconds = 6;
    std::string stream_;
    // Where each part ends: in the stream's bytes, and in seconds from its start.
    std::vector<std::pair<std::size_t, double>> schedule_;
    std::uint16_t port_ = 0;
    int listening_ = -1;
    std::atomic<bool> away_{true};
    std::atomic<int> requests_{0};
    std::atomic<int> connections_{0};
    std::atomic<int> mostAtOnce_{0};
    std::atomic<int> mostInABurst_{0};
    std::atomic<Answer> answer_{Answer::stream};
    std::atomic<bool> asFile_{false};
    std::atomic<std::size_t> dropAfter_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> serving_;
    // The connections open, by descriptor, with when each was accepted.
    std::map<int, std::chrono::steady_clock::time_point> opened_;
};

} // namespace tandrel::testing

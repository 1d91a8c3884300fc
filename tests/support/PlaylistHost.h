#pragma once
// A web host serving files from memory as a plain file server does (lengths, byte ranges, one
// request a connection), for tests of playlist streams: a path it does not hold is answered 404, a
// moved one 302 to where it went, and a made one (a live playlist) is made anew at each request.
// It counts the requests for each path. Loopback only.
#include "support/LoopbackServer.h"

#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace tandrel::testing {

class PlaylistHost {
public:
    PlaylistHost()
        : server_(
              [this](int connection, const std::atomic<bool>& stopping) { serve(connection, stopping); }) {}

    void put(const std::string& path, std::string body) {
        std::lock_guard lock(mutex_);
        files_[path] = [body = std::move(body)] { return body; };
    }
    void make(const std::string& path, std::function<std::string()> body) {
        std::lock_guard lock(mutex_);
        files_[path] = std::move(body);
    }
    void move(const std::string& from, const std::string& to) {
        std::lock_guard lock(mutex_);
        moved_[from] = to;
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
    }
    // Requests for each path asked, whatever the answer.
    std::map<std::string, int> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    void serve(int connection, const std::atomic<bool>& stopping) {
        std::string request;
        char chunk[4096];
        while (!stopping && request.find("\r\n\r\n") == std::string::npos) {
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, 50) <= 0)
                continue;
            const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0)
                return;
            request.append(chunk, std::size_t(got));
        }
        const auto pathStart = request.find(' ') + 1;
        const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
        std::string answer;
        std::function<std::string()> body;
        {
            std::lock_guard lock(mutex_);
            ++asked_[path];
            if (const auto moved = moved_.find(path); moved != moved_.end())
                answer = "HTTP/1.1 302 Found\r\nLocation: " + moved->second +
                         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            else if (const auto file = files_.find(path); file != files_.end()) {
                body = file->second;
            } else
                answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        if (body) {
            const std::string bytes = body();
            const auto range = request.find("Range: bytes=");
            const std::size_t from =
                range == std::string::npos
                    ? 0
                    : std::min<std::size_t>(std::stoull(request.substr(range + 13)), bytes.size());
            answer = std::string(range == std::string::npos ? "HTTP/1.1 200 OK\r\n"
                                                            : "HTTP/1.1 206 Partial Content\r\n") +
                     "Accept-Ranges: bytes\r\nContent-Length: " + std::to_string(bytes.size() - from) +
                     (range == std::string::npos
                          ? std::string()
                          : "\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                                std::to_string(bytes.size() - 1) + "/" + std::to_string(bytes.size())) +
                     "\r\nConnection: close\r\n\r\n" + bytes.substr(from);
        }
        std::size_t sent = 0;
        while (!stopping && sent < answer.size()) {
            pollfd writable{connection, POLLOUT, 0};
            if (::poll(&writable, 1, 50) <= 0)
                continue;
            const ssize_t wrote =
                ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0)
                return;
            sent += std::size_t(wrote);
        }
    }

    mutable std::mutex mutex_;
    std::map<std::string, std::function<std::string()>> files_;
    std::map<std::string, std::string> moved_;
    std::map<std::string, int> asked_;
    // Last: it stops serving before what it serves goes.
    LoopbackServer server_;
};

} // namespace tandrel::testing

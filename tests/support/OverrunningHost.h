#pragma once
// A host on loopback that keeps its connections alive and serves files that grow while it serves
// them: each answer announces the file's length and sends it whole, then `overrun` bytes more (what
// was appended meanwhile), which it sends only when the next request comes on the same connection
// (just before that request's answer), so that they reach a client after it took the length
// announced. Any method is answered so (a request's body, by its Content-Length, is read past);
// paths it does not hold are answered 404.
#include "support/LoopbackListener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tandrel::testing {

class OverrunningHost {
public:
    OverrunningHost(std::map<std::string, std::string> files, std::size_t overrun)
        : files_(std::move(files)), overrun_(overrun) {
        listening_ = listenOnLoopback(port_);
        thread_ = std::thread([this] { run(); });
    }
    ~OverrunningHost() {
        stopping_ = true;
        thread_.join();
        ::close(listening_);
    }
    OverrunningHost(const OverrunningHost&) = delete;
    OverrunningHost& operator=(const OverrunningHost&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
    }
    // Requests that came on a connection that had already been answered.
    int laterRequestsOnAConnection() const { return later_; }

private:
    struct Client {
        int socket;
        std::string received;
        std::string heldBack; // the overrun of the last answer
        int answered = 0;
    };

    void run() {
        std::vector<Client> clients;
        while (!stopping_) {
            std::vector<pollfd> watched{{listening_, POLLIN, 0}};
            for (const Client& client : clients)
                watched.push_back({client.socket, POLLIN, 0});
            ::poll(watched.data(), watched.size(), 20);
            std::vector<Client> kept;
            for (std::size_t at = 1; at < watched.size(); ++at) {
                Client client = std::move(clients[at - 1]);
                bool gone = false;
                if (watched[at].revents & (POLLIN | POLLHUP | POLLERR)) {
                    char bytes[4096];
                    const auto read = ::recv(client.socket, bytes, sizeof bytes, MSG_DONTWAIT);
                    gone = read <= 0;
                    if (!gone)
                        client.received.append(bytes, std::size_t(read));
                }
                for (auto end = client.received.find("\r\n\r\n"); !gone && end != std::string::npos;
                     end = client.received.find("\r\n\r\n")) {
                    const std::string head = client.received.substr(0, end);
                    const std::size_t whole = end + 4 + bodyLength(head);
                    if (client.received.size() < whole)
                        break;
                    client.received.erase(0, whole);
                    gone = !answer(client, head);
                }
                if (gone)
                    ::close(client.socket);
                else
                    kept.push_back(std::move(client));
            }
            if (watched[0].revents & POLLIN)
                if (int socket = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC); socket >= 0)
                    kept.push_back({socket});
            clients = std::move(kept);
        }
        for (const Client& client : clients)
            ::close(client.socket);
    }

    static std::size_t bodyLength(std::string head) {
        std::transform(head.begin(), head.end(), head.begin(), [](char c) { return char(std::tolower(c)); });
        const auto field = head.find("\r\ncontent-length:");
        return field == std::string::npos ? 0 : std::strtoull(head.c_str() + field + 17, nullptr, 10);
    }

    // False when the connection is done.
    bool answer(Client& client, const std::string& head) {
        if (client.answered++ > 0)
            ++later_;
        const auto target = head.find(" /");
        const auto path = target == std::string::npos
                              ? std::string()
                              : head.substr(target + 2, head.find(' ', target + 2) - target - 2);
        const auto file = files_.find(path);
        std::string sent = std::exchange(client.heldBack, {});
        if (file == files_.end()) {
            sent += "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        } else {
            sent += "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                    std::to_string(file->second.size()) + "\r\n\r\n" + file->second;
            client.heldBack = std::string(overrun_, '\x5A');
        }
        return ::send(client.socket, sent.data(), sent.size(), MSG_NOSIGNAL) == ssize_t(sent.size());
    }

    std::map<std::string, std::string> files_;
    std::size_t overrun_;
    int listening_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> later_{0};
    std::thread thread_;
};

} // namespace tandrel::testing

#include "LoopbackClients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tandrel::bench {

using namespace std::chrono_literals;

namespace {

// A TCP socket bound to the loopback address `source`, not yet connected.
int socketFrom(const std::string& source, int flags, int receiveBuffer = 0) {
    int socket = ::socket(AF_INET, SOCK_STREAM | flags, 0);
    if (receiveBuffer > 0)
        ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    ::bind(socket, reinterpret_cast<sockaddr*>(&from), sizeof from);
    return socket;
}

// Takes up to `most` bytes of what has come, without waiting; false once the server has closed.
bool take(int socket, std::size_t most) {
    char buffer[64 << 10];
    while (most > 0) {
        auto count = ::recv(socket, buffer, std::min(most, sizeof buffer), MSG_DONTWAIT);
        if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        if (count < 0)
            return true;
        most -= static_cast<std::size_t>(count);
    }
    return true;
}

int connectToLoopback(int socket, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(socket, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

} // namespace

int connectFrom(const std::string& source, int port, int receiveBuffer) {
    int socket = socketFrom(source, SOCK_CLOEXEC, receiveBuffer);
    if (connectToLoopback(socket, port) != 0) {
        ::close(socket);
        return -1;
    }
    timeval timeout{10, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return socket;
}

bool sendAll(int socket, const std::string& text) {
    return ::send(socket, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
           static_cast<ssize_t>(text.size());
}

bool readAnswer(int socket, bool headOnly) {
    std::string data;
    char buffer[65536];
    std::size_t end = std::string::npos;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        auto count = ::recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(count));
    }
    auto at = data.find("Content-Length: ");
    if (at == std::string::npos)
        at = data.find("content-length: ");
    std::size_t length = at == std::string::npos || headOnly ? 0 : std::stoul(data.substr(at + 16));
    std::size_t have = data.size() - end - 4;
    while (have < length) {
        auto count = ::recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0)
            return false;
        have += static_cast<std::size_t>(count);
    }
    return true;
}

std::string source(int group) {
    return "127.0." + std::to_string(1 + group / 200) + "." + std::to_string(1 + group % 200);
}

long residentKibibytes(const std::vector<int>& processes) {
    long total = 0;
    for (int process : processes) {
        std::ifstream status("/proc/" + std::to_string(process) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                total += std::atol(line.c_str() + 6);
    }
    return total;
}

long openDescriptors(const std::vector<int>& processes) {
    long total = 0;
    for (int process : processes) {
        std::error_code error;
        for (std::filesystem::directory_iterator entry("/proc/" + std::to_string(process) + "/fd", error),
             end;
             !error && entry != end; entry.increment(error))
            ++total;
    }
    return total;
}

std::vector<int> processIds(const std::string& commaSeparated) {
    std::vector<int> processes;
    std::stringstream ids(commaSeparated);
    for (std::string id; std::getline(ids, id, ',');)
        processes.push_back(std::atoi(id.c_str()));
    return processes;
}

double downloadSeconds(int port, const std::string& path, const std::string& source, double bound) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bound));
    int socket = socketFrom(source, SOCK_CLOEXEC | SOCK_NONBLOCK);
    connectToLoopback(socket, port);
    // Waits for the socket until the deadline; false when it passed.
    auto ready = [&](short events) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd poll{socket, events, 0};
        return left.count() > 0 && ::poll(&poll, 1, static_cast<int>(left.count())) == 1;
    };
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    std::string head;
    long long expected = -1;
    long long body = 0;
    bool whole = false;
    if (ready(POLLOUT) && sendAll(socket, request)) {
        std::vector<char> buffer(1u << 20);
        while (!whole && ready(POLLIN)) {
            auto count = ::recv(socket, buffer.data(), buffer.size(), 0);
            if (count <= 0)
                break;
            if (expected >= 0) {
                body += count;
            } else {
                head.append(buffer.data(), static_cast<std::size_t>(count));
                auto end = head.find("\r\n\r\n");
                auto length = head.find("Content-Length: ");
                if (end == std::string::npos)
                    continue;
                if (head.compare(0, 12, "HTTP/1.1 200") != 0 || length == std::string::npos || length > end)
                    break;
                expected = std::atoll(head.c_str() + length + 16);
                body = static_cast<long long>(head.size() - end - 4);
            }
            whole = expected >= 0 && body >= expected;
        }
    }
    ::close(socket);
    return whole ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
}

void raiseDescriptorLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

bool letGo(int socket, bool answerEnds) {
    char buffer[20 << 10];
    auto count = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    return count == 0 || (count < 0 && errno != EAGAIN) || (count > 0 && answerEnds);
}

Latency latencies(int port, const std::string& path, int requests) {
    std::vector<double> milliseconds;
    for (int index = 0; index < requests; ++index) {
        auto start = std::chrono::steady_clock::now();
        int socket = connectFrom("127.0.0.1", port);
        sendAll(socket, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        bool answered = socket >= 0 && readAnswer(socket);
        ::close(socket);
        auto took =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        milliseconds.push_back(answered ? took : 1e9);
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    return {milliseconds[milliseconds.size() / 2], milliseconds[milliseconds.size() * 99 / 100]};
}

UnderAttack underAttack(int port, const std::string& path, int requests, const std::vector<int>& processes,
                        const std::function<void()>& step) {
    std::atomic<bool> stop{false};
    std::atomic<long> most{0};
    std::thread attacker([&] {
        while (!stop) {
            step();
            most = std::max(most.load(), residentKibibytes(processes));
            std::this_thread::sleep_for(100ms);
        }
    });
    std::this_thread::sleep_for(2s); // the attack under way
    auto measured = latencies(port, path, requests);
    stop = true;
    attacker.join();
    return {measured, most.load()};
}

Attackers::~Attackers() {
    closeAll();
}

void Attackers::closeAll() {
    for (int socket : sockets)
        if (socket >= 0)
            ::close(socket);
    sockets.clear();
}

TrickledBodies::TrickledBodies(int port, const std::string& postPath, int count) : piece_(8 << 10, 'x') {
    const std::string head = "POST " + postPath +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                             "Content-Length: 8388608\r\n\r\n";
    clients_.open = [port, head](int index) {
        int socket = connectFrom(source(400 + index / 20), port);
        sendAll(socket, head + std::string(1 << 20, 'x'));
        return socket;
    };
    for (int index = 0; index < count; ++index)
        clients_.sockets.push_back(clients_.open(index));
}

void TrickledBodies::step() {
    for (std::size_t index = 0; index < clients_.sockets.size(); ++index) {
        int& socket = clients_.sockets[index];
        if (socket < 0 || letGo(socket, true) || !sendAll(socket, piece_)) {
            ::close(socket);
            socket = clients_.open(static_cast<int>(index));
        }
    }
}

SlowReaders::SlowReaders(int port, std::string request, int count, int firstGroup, bool reconnect,
                         int receiveBuffer)
    : reconnect_(reconnect) {
    clients_.open = [=, request = std::move(request)](int index) {
        int socket = connectFrom(source(firstGroup + index / 50), port, receiveBuffer);
        sendAll(socket, request);
        return socket;
    };
    for (int index = 0; index < count; ++index)
        clients_.sockets.push_back(clients_.open(index));
}

int SlowReaders::connected() const {
    return static_cast<int>(std::count_if(clients_.sockets.begin(), clients_.sockets.end(),
                                          [](int socket) { return socket >= 0; }));
}

void SlowReaders::step(std::size_t bytes) {
    for (std::size_t index = 0; index < clients_.sockets.size(); ++index) {
        int& socket = clients_.sockets[index];
        if (socket < 0 ? !reconnect_ : take(socket, bytes))
            continue;
        if (socket >= 0) {
            ::close(socket);
            ++cutOff_;
        }
        socket = reconnect_ ? clients_.open(static_cast<int>(index)) : -1;
    }
}

} // namespace tandrel::bench

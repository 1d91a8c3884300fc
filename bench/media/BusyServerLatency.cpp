// A normal request's latency while a server holds many slow and idle connections, for
// nginx_comparison.sh: measures first on the quiet server, then with <slow> connections that trickle
// a request head and <idle> kept-alive connections open. Each connection group uses its own
// loopback source addresses, as separate machines would. Prints "quiet <median> <p99>" and
// "busy <median> <p99>" in milliseconds.
//
// usage: busy_server_latency <port> <path> <slow> <idle> [requests]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int connectFrom(const std::string& source, int port) {
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    ::bind(socket, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(socket);
        return -1;
    }
    timeval timeout{10, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return socket;
}

void sendAll(int socket, const std::string& text) {
    [[maybe_unused]] auto sent = ::send(socket, text.data(), text.size(), MSG_NOSIGNAL);
}

// Reads one answer's head and, unless it answers HEAD, its Content-Length body.
bool readAnswer(int socket, bool headOnly = false) {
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

std::pair<double, double> latencies(int port, const std::string& path, int requests) {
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

std::string source(int group) {
    return "127.0." + std::to_string(1 + group / 200) + "." + std::to_string(1 + group % 200);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: busy_server_latency <port> <path> <slow> <idle> [requests]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string path = argv[2];
    const int slow = std::atoi(argv[3]);
    const int idle = std::atoi(argv[4]);
    const int requests = argc > 5 ? std::atoi(argv[5]) : 200;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);

    auto quiet = latencies(port, path, requests);
    std::printf("quiet %.2f %.2f\n", quiet.first, quiet.second);

    std::vector<int> held;
    for (int index = 0; index < slow; ++index) {
        int socket = connectFrom(source(index / 20), port);
        sendAll(socket, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
        held.push_back(socket);
    }
    for (int index = 0; index < idle; ++index) {
        int socket = connectFrom(source(100 + index / 20), port);
        sendAll(socket, "HEAD " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        held.push_back(socket);
    }
    for (std::size_t index = static_cast<std::size_t>(slow); index < held.size(); ++index)
        if (held[index] >= 0)
            readAnswer(held[index], true);
    auto busy = latencies(port, path, requests);
    std::printf("busy %.2f %.2f\n", busy.first, busy.second);
    for (int socket : held)
        ::close(socket);
    return 0;
}

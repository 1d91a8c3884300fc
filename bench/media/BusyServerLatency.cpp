// A normal request's latency and the server's memory while it is under one attack after another,
// for nginx_comparison.sh. Measures first on the quiet server, then with <slow> connections that
// trickle a request head and <idle> kept-alive connections open ("busy"), then with 8 clients that
// download <large> at 200 KiB/s each ("slow-readers"), then with 100 clients that each declare an
// 8 MiB body and trickle it ("trickled-bodies"; a client refused or cut off starts again). Each
// connection group uses its own loopback source addresses, as separate machines would. Prints
// "<phase> <median> <p99>" in milliseconds and, for the attacks, the most resident memory of the
// server's processes (their ids given, comma-separated) while the attack lasted, in KiB.
//
// usage: busy_server_latency <port> <path> <slow> <idle> <large> <post-path> <pids> [requests]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

int connectFrom(const std::string& source, int port, int receiveBuffer = 0) {
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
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

bool sendAll(int socket, const std::string& text) {
    return ::send(socket, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
           static_cast<ssize_t>(text.size());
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

// Runs `step` every 100 ms on a thread of its own while the latency is measured, and the most
// resident memory seen meanwhile.
void underAttack(const char* name, int port, const std::string& path, int requests,
                 const std::vector<int>& processes, const std::function<void()>& step) {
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
    std::printf("%s %.2f %.2f rss %ld\n", name, measured.first, measured.second, most.load());
    std::fflush(stdout);
}

// Whether a read without waiting finds the connection closed (or an answer, when `answerEnds`).
bool letGo(int socket, bool answerEnds) {
    char buffer[20 << 10];
    auto count = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    return count == 0 || (count < 0 && errno != EAGAIN) || (count > 0 && answerEnds);
}

// Clients that keep a connection busy in their own way, reconnecting when the server lets them go.
struct Attackers {
    std::vector<int> sockets;
    std::function<int(int)> open; // a new connection for client `index`
    ~Attackers() {
        for (int socket : sockets)
            if (socket >= 0)
                ::close(socket);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr,
                     "usage: busy_server_latency <port> <path> <slow> <idle> <large> <post-path> <pids> "
                     "[requests]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string path = argv[2];
    const int slow = std::atoi(argv[3]);
    const int idle = std::atoi(argv[4]);
    const std::string large = argv[5];
    const std::string postPath = argv[6];
    std::vector<int> processes;
    std::stringstream pids(argv[7]);
    for (std::string pid; std::getline(pids, pid, ',');)
        processes.push_back(std::atoi(pid.c_str()));
    const int requests = argc > 8 ? std::atoi(argv[8]) : 200;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);

    auto quiet = latencies(port, path, requests);
    std::printf("quiet %.2f %.2f\n", quiet.first, quiet.second);

    {
        Attackers held;
        for (int index = 0; index < slow; ++index) {
            int socket = connectFrom(source(index / 20), port);
            sendAll(socket, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
            held.sockets.push_back(socket);
        }
        for (int index = 0; index < idle; ++index) {
            int socket = connectFrom(source(100 + index / 20), port);
            sendAll(socket, "HEAD " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            held.sockets.push_back(socket);
        }
        for (std::size_t index = static_cast<std::size_t>(slow); index < held.sockets.size(); ++index)
            if (held.sockets[index] >= 0)
                readAnswer(held.sockets[index], true);
        underAttack("busy", port, path, requests, processes, [] {});
    }

    {
        // 20 KiB every 100 ms from a small receive buffer: 200 KiB/s each.
        Attackers readers;
        readers.open = [&](int index) {
            int socket = connectFrom(source(300 + index), port, 32 << 10);
            sendAll(socket, "GET " + large + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            return socket;
        };
        for (int index = 0; index < 8; ++index)
            readers.sockets.push_back(readers.open(index));
        underAttack("slow-readers", port, path, requests, processes, [&] {
            for (int index = 0; index < 8; ++index) {
                int& socket = readers.sockets[static_cast<std::size_t>(index)];
                if (socket < 0 || letGo(socket, false)) {
                    ::close(socket);
                    socket = readers.open(index);
                }
            }
        });
    }

    {
        // 8 KiB every 100 ms of a declared 8 MiB body: 80 KiB/s each.
        Attackers tricklers;
        const std::string head = "POST " + postPath +
                                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                 "Content-Length: 8388608\r\n\r\n";
        tricklers.open = [&](int index) {
            int socket = connectFrom(source(400 + index / 20), port);
            sendAll(socket, head + std::string(1 << 20, 'x'));
            return socket;
        };
        for (int index = 0; index < 100; ++index)
            tricklers.sockets.push_back(tricklers.open(index));
        const std::string piece(8 << 10, 'x');
        underAttack("trickled-bodies", port, path, requests, processes, [&] {
            for (int index = 0; index < 100; ++index) {
                int& socket = tricklers.sockets[static_cast<std::size_t>(index)];
                if (socket < 0 || letGo(socket, true) || !sendAll(socket, piece)) {
                    ::close(socket);
                    socket = tricklers.open(index);
                }
            }
        });
    }
    return 0;
}

// The receiving side of serve_throughput.sh without curl: n connections to 127.0.0.1 at once,
// each asking for one path over HTTP/1.1 and reading the answer into a large buffer that is then
// dropped. Prints the aggregate rate of the bodies in MiB/s; fails when an answer is not 200 or
// the connection ends before its Content-Length.
//
// usage: loopback_receiver <port> <path> <connections>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t receiveBufferBytes = 1u << 20;

// The body bytes of one answer, or -1 when it was not a whole 200 answer.
long long receiveOne(std::uint16_t port, const std::string& path) {
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket < 0 || ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (socket >= 0)
            ::close(socket);
        return -1;
    }
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ::send(socket, request.data(), request.size(), MSG_NOSIGNAL);
    std::vector<char> buffer(receiveBufferBytes);
    std::string head;
    long long expected = -1;
    long long body = 0;
    for (ssize_t count; (count = ::recv(socket, buffer.data(), buffer.size(), 0)) > 0;) {
        if (expected >= 0) {
            body += count;
            continue;
        }
        head.append(buffer.data(), static_cast<std::size_t>(count));
        auto end = head.find("\r\n\r\n");
        if (end == std::string::npos)
            continue;
        auto length = head.find("Content-Length: ");
        if (head.compare(0, 12, "HTTP/1.1 200") != 0 || length == std::string::npos || length > end)
            break;
        expected = std::atoll(head.c_str() + length + 16);
        body = static_cast<long long>(head.size() - end - 4);
    }
    ::close(socket);
    return expected >= 0 && body == expected ? body : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: loopback_receiver <port> <path> <connections>\n";
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    const std::string path = argv[2];
    const int connections = std::atoi(argv[3]);
    std::atomic<long long> total{0};
    std::atomic<bool> failed{false};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> receivers;
    for (int index = 0; index < connections; ++index)
        receivers.emplace_back([&] {
            auto bytes = receiveOne(port, path);
            if (bytes < 0)
                failed = true;
            else
                total += bytes;
        });
    for (auto& receiver : receivers)
        receiver.join();
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (failed) {
        std::cerr << "loopback_receiver: an answer was not received whole\n";
        return 1;
    }
    std::printf("%.1f\n", static_cast<double>(total) / 1048576.0 / seconds.count());
    return 0;
}

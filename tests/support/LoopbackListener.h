#pragma once
// A listening TCP socket on 127.0.0.1 at a port the system picks, for tests that play a host.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace tandrel::testing {

// The listening socket (the caller closes it); `port` is set to its port.
inline int listenOnLoopback(std::uint16_t& port, int backlog = 64) {
    int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listening, backlog) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listening >= 0)
            ::close(listening);
        throw std::runtime_error("no loopback socket to listen on");
    }
    port = ntohs(address.sin_port);
    return listening;
}

// A socket of `type` (SOCK_DGRAM, say) bound to 127.0.0.1 at a port the system picks (the caller
// closes it); `port` is set to its port.
inline int bindOnLoopback(int type, std::uint16_t& port) {
    const int socket = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (socket >= 0)
            ::close(socket);
        throw std::runtime_error("no loopback socket to bind");
    }
    port = ntohs(address.sin_port);
    return socket;
}

// Both ends of a TCP connection over loopback, for tests that play its server and its client: the
// client's end with a receive buffer of `receiveBufferBytes` when given (so that the server sees the
// client's pace in what it reads), and the server's end, non-blocking. -1 where an end could not be
// made; the caller closes them.
struct LoopbackConnection {
    int client = -1;
    int server = -1;
};

inline LoopbackConnection connectOnLoopback(int receiveBufferBytes = 0) {
    std::uint16_t port = 0;
    const int listening = listenOnLoopback(port, 1);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    LoopbackConnection ends;
    ends.client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBufferBytes > 0)
        ::setsockopt(ends.client, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    if (::connect(ends.client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        ends.server = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    ::close(listening);
    return ends;
}

// The client of `connection` closed its end (what it sent is read and dropped).
inline bool peerClosed(int connection) {
    pollfd readable{connection, POLLIN | POLLRDHUP, 0};
    if (::poll(&readable, 1, 0) <= 0)
        return false;
    if (readable.revents & (POLLRDHUP | POLLHUP | POLLERR))
        return true;
    char ignored[512];
    return ::recv(connection, ignored, sizeof ignored, MSG_DONTWAIT) == 0;
}

} // namespace tandrel::testing

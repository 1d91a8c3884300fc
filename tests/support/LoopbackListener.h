#pragma once
// A listening TCP socket on 127.0.0.1 at a port the system picks, for tests that play a host.
#include <arpa/inet.h>
#include <netinet/in.h>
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

} // namespace tandrel::testing

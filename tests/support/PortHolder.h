#pragma once
// A listening TCP socket (or a bound UDP one) on a loopback address, holding its port, so that a
// server started on it meets a port in use; and a port free for a program's servers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>

namespace tandrel {

struct PortHolder {
    int socket = -1;
    std::uint16_t port = 0;
    PortHolder(int family, std::uint16_t wanted = 0, int type = SOCK_STREAM) {
        // Close-on-exec: a program the test starts meanwhile must not hold the port as well.
        socket = ::socket(family, type | SOCK_CLOEXEC, 0);
        int yes = 1;
        if (family == AF_INET6)
            ::setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        sockaddr_storage address{};
        socklen_t length;
        if (family == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(&address);
            in->sin_family = AF_INET;
            in->sin_port = htons(wanted);
            in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(sockaddr_in);
        } else {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(wanted);
            in6->sin6_addr = in6addr_loopback;
            length = sizeof(sockaddr_in6);
        }
        if (::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            (type == SOCK_STREAM && ::listen(socket, 4) != 0)) {
            ::close(socket);
            socket = -1;
            return;
        }
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                       : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }
    ~PortHolder() {
        if (socket >= 0)
            ::close(socket);
    }
    bool holds() const { return socket >= 0; }
};

// Claims `port` for this test process until it ends, against every other test process of the
// machine (of its network namespace): a name of the abstract socket namespace, which the system lets
// go with the process. False when another holds it.
inline bool claimTestPort(std::uint16_t port) {
    const int claim = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int name = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "tandrel-test-port-%u",
                                   unsigned(port));
    const auto length = socklen_t(sizeof(sa_family_t) + 1 + name);
    if (::bind(claim, reinterpret_cast<sockaddr*>(&address), length) == 0)
        return true; // held open on purpose: the claim lasts as long as the process
    ::close(claim);
    return false;
}

// A port free for UDP and for TCP on IPv4 and IPv6 just now (a program's servers take all three),
// below the range the system hands out for other programs' outgoing connections, which could take
// it before the program starts, and claimed for this test process: program tests run side by side,
// and one must never be given a port another was given for a program it has yet to start; 0 when
// none was found.
inline std::uint16_t freeProgramPort() {
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = std::uint16_t(std::uniform_int_distribution<int>(20000, 32000)(random));
        if (!claimTestPort(port))
            continue;
        PortHolder tcp4(AF_INET, port);
        PortHolder tcp6(AF_INET6, port);
        int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        const bool udpFree = ::bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(udp);
        if (tcp4.socket >= 0 && tcp6.socket >= 0 && udpFree)
            return port;
    }
    return 0;
}

} // namespace tandrel

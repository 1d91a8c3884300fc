#include "media/http/HTTPListenSocket.h"

#include "media/http/HTTPServer.h"

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tandrel {

namespace {
[[noreturn]] void fail(int error, const std::string& what, int descriptor) {
    if (descriptor >= 0)
        ::close(descriptor);
    throw HTTPListenError(error, what + ": " + std::strerror(error));
}
} // namespace

ListenSocket openListenSocket(const std::string& address, std::uint16_t port, int backlog) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = 0;
    auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, address.c_str(), &in4->sin_addr) == 1) {
        family = in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr) == 1) {
        family = in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
    } else {
        throw HTTPListenError(EINVAL, "Not an IP address: " + address);
    }
    int descriptor = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0)
        fail(errno, "socket", -1);
    int yes = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Urgent bytes stay in line with the rest from the first byte on (accepted sockets inherit it), so
    // a head that holds one is read whole.
    ::setsockopt(descriptor, SOL_SOCKET, SO_OOBINLINE, &yes, sizeof yes);
    // Answers go as they are written, never held back for more: set here, as accepted sockets inherit
    // it, it costs no call per connection.
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (family == AF_INET6)
        ::setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&storage), length) != 0)
        fail(errno, "bind " + address, descriptor);
    if (::listen(descriptor, backlog) != 0)
        fail(errno, "listen", descriptor);
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        fail(errno, "getsockname", descriptor);
    port = ntohs(family == AF_INET ? in4->sin_port : in6->sin6_port);
    return {descriptor, family, port};
}

} // namespace tandrel

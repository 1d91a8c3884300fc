#pragma once
// A listening TCP socket, opened as the engine wants it: close-on-exec, SO_REUSEADDR (a restart
// does not wait for old connections) but not SO_REUSEPORT (a taken port fails), IPV6_V6ONLY on an
// IPv6 address, and a long backlog so that a burst of connects is not dropped.
#include <cstdint>
#include <string>

namespace tandrel {

struct ListenSocket {
    int descriptor = -1;
    int family = 0;
    std::uint16_t port = 0;
};

// Throws HTTPListenError with the errno of the call that failed (EADDRINUSE for a taken port,
// EAFNOSUPPORT or EADDRNOTAVAIL without IPv6, EINVAL for an address that is none).
ListenSocket openListenSocket(const std::string& address, std::uint16_t port, int backlog);

} // namespace tandrel

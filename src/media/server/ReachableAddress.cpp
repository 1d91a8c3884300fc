/*
 * Lists the machine's IPv4 interface addresses through getifaddrs and picks the first usable one;
 * separately, asks the routing table which local address faces a given peer. `reachableAddress`
 * only chooses among what `interfaceAddresses` collected, while `addressFacing` works alone
 * through a connected but unused datagram socket.
 */
#include "media/server/ReachableAddress.h"

#include <algorithm>
#include <memory>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tandrel {

std::vector<InterfaceAddress> interfaceAddresses() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    // Frees the list through freeifaddrs on every way out of the function, including the loop's
    // skips.
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owned(list, freeifaddrs);
    std::vector<InterfaceAddress> addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Entries with no address, and every non-IPv4 family (IPv6, link-layer), are left out.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* inet = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        // An address that cannot be formatted is skipped rather than listed empty.
        if (!inet_ntop(AF_INET, &inet->sin_addr, text, sizeof text))
            continue;
        const unsigned flags = entry->ifa_flags;
        // An interface counts as up only with both flags set: one marked up but not running is not
        // offered.
        addresses.push_back({.up = (flags & IFF_UP) && (flags & IFF_RUNNING),
                             .loopback = (flags & IFF_LOOPBACK) != 0,
                             .address = text});
    }
    return addresses;
}

std::optional<std::string> reachableAddress(const std::vector<InterfaceAddress>& addresses) {
    auto found = std::find_if(addresses.begin(), addresses.end(),
                              [](const InterfaceAddress& entry) { return entry.up && !entry.loopback; });
    return found == addresses.end() ? std::nullopt : std::optional(found->address);
}

std::optional<std::string> addressFacing(const std::string& peer) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9); // any port: connecting a datagram socket only picks its route
    if (inet_pton(AF_INET, peer.c_str(), &to.sin_addr) != 1)
        return std::nullopt;
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return std::nullopt;
    const int broadcasts = 1; // else the system refuses a route to a broadcast address
    ::setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &broadcasts, sizeof broadcasts);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    // Connecting a datagram socket only fixes its route, so getsockname then yields the local
    // address the system picked; the socket is closed before the result is read, whichever step
    // failed.
    const bool routed = ::connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
                        ::getsockname(socket, reinterpret_cast<sockaddr*>(&from), &length) == 0;
    ::close(socket);
    char text[INET_ADDRSTRLEN] = {};
    if (!routed || !inet_ntop(AF_INET, &from.sin_addr, text, sizeof text))
        return std::nullopt;
    return std::string(text);
}

} // namespace tandrel

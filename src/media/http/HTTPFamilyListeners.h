#pragma once
// One listener per address family on one port, on what the machine has: a machine without IPv6 (its
// sockets refused, as where IPv6 is disabled) is served on IPv4, and one without IPv4 on IPv6.
#include "media/http/HTTPServer.h"

#include <cstdint>
#include <string>

namespace tandrel {

// A family the machine has could not be listened on; `family` is "IPv4" or "IPv6".
struct HTTPFamilyListenError : HTTPListenError {
    HTTPFamilyListenError(const HTTPListenError& error, std::string family)
        : HTTPListenError(error), family(std::move(family)) {}
    std::string family;
};

// Whether the error says the machine lacks the address's family.
bool isMissingFamily(int error);

// Listens on the IPv4 address, then on the IPv6 one with the port the first took (0: one the system
// picks); answers the port. A missing family is passed over; throws HTTPFamilyListenError for any
// other failure (the listener opened before stays open: the caller stops the server), and the IPv4
// error when neither family is there.
std::uint16_t listenOnEachFamily(HTTPServer& server, const std::string& ipv4Address,
                                 const std::string& ipv6Address, std::uint16_t port);

} // namespace tandrel

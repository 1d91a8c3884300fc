/*
 * Opens one listener per address family on a shared port, IPv4 first and then IPv6. An error
 * saying a family is absent is set aside, and it is thrown only when the other family is absent
 * too.
 */
#include "media/http/HTTPFamilyListeners.h"

#include <cerrno>
#include <optional>

namespace tandrel {

bool isMissingFamily(int error) {
    return error == EAFNOSUPPORT || error == EPFNOSUPPORT || error == EPROTONOSUPPORT ||
           error == EADDRNOTAVAIL;
}

std::uint16_t listenOnEachFamily(HTTPServer& server, const std::string& ipv4Address,
                                 const std::string& ipv6Address, std::uint16_t port) {
    std::optional<HTTPListenError> noIPv4;
    try {
        port = server.listen(ipv4Address, port);
    } catch (const HTTPListenError& error) {
        if (!isMissingFamily(error.error))
            throw HTTPFamilyListenError(error, "IPv4");
        noIPv4 = error;
    }
    try {
        // Passing the port IPv4 got makes both listeners share it when the caller asked for 0.
        port = server.listen(ipv6Address, port);
    } catch (const HTTPListenError& error) {
        if (!isMissingFamily(error.error))
            throw HTTPFamilyListenError(error, "IPv6");
        if (noIPv4)
            throw HTTPFamilyListenError(*noIPv4, "IPv4");
    }
    return port;
}

} // namespace tandrel

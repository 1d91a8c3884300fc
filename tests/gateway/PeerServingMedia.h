#pragma once
// A controller's peer socket whose port also carries its media server: a player fetches media from
// its controller's address and gateway port. The system picks the UDP port among those free of UDP
// sockets only, and a TCP connection of another program may hold the same number: another is tried.
#include "GatewayEndpointFixture.h"
#include "media/http/HTTPServer.h"

#include <memory>

namespace tandrel::testing {

// None when twenty ports in a row were taken for TCP.
inline std::unique_ptr<PeerSocket> peerServingMedia(HTTPServer& media) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto socket = std::make_unique<PeerSocket>();
        try {
            media.listen("127.0.0.1", socket->address().port());
            return socket;
        } catch (const HTTPListenError&) {
        }
    }
    return nullptr;
}

} // namespace tandrel::testing

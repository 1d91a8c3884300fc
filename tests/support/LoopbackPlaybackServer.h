#pragma once

// A playback server for tests and benchmarks that live on loopback: its gateway and HTTP server on
// free ports, its scans and announcements sent to one controller socket from the calling thread.

#include "runtime/PlaybackServer.h"

#include <cstdint>

namespace tandrel::testing {

inline PlaybackServerConfiguration loopbackPlaybackServer(std::uint16_t controllerPort) {
    PlaybackServerConfiguration configuration;
    configuration.gateway.localPort = 0;
    configuration.gateway.serverPort = controllerPort;
    configuration.gateway.bindAddress = "127.0.0.1";
    configuration.gateway.broadcastAddress = "127.0.0.1";
    configuration.gateway.sending = SendQueue::Mode::callingThread;
    configuration.controllerPort = controllerPort;
    configuration.httpPort = 0;
    configuration.httpIPv4Address = "127.0.0.1";
    configuration.httpIPv6Address = "::1";
    return configuration;
}

} // namespace tandrel::testing

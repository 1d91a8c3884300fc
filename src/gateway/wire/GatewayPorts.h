#pragma once
// The well-known ports of the gateway (UDP) and of the HTTP servers that carry it (TCP).
#include <cstdint>

namespace tandrel {

// Players' gateway, and their HTTP server.
inline constexpr std::uint16_t playerGatewayPort = 44188;
// Controllers' gateway, and their media server; also the sender port given to a posted message.
inline constexpr std::uint16_t controllerGatewayPort = 48184;

} // namespace tandrel

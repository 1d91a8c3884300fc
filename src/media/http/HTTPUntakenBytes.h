#pragma once
// What was written to a socket and not yet taken by its client: what waits in the socket, and what
// waits unread in the client's receive buffer. A client that reads slowly takes the first bytes into
// its buffer as fast as one that reads at once; only its window tells them apart: its shortfall from
// the widest window it has offered (`widestWindow`, kept by the caller for the connection).
#include <cstdint>
#include <optional>

namespace tandrel {

std::uint64_t untakenBytes(int socket, std::uint32_t& widestWindow);

// What the client has acknowledged of all written to the socket; none where the system does not count
// it (no TCP socket).
std::optional<std::uint64_t> acknowledgedBytes(int socket);

} // namespace tandrel

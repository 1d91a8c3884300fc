#pragma once

// Damage to the times a clip's container stamps on its pictures, as a damaged header or a clock
// that went round leaves them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tandrel {

// The times of the clusters of a Matroska file, in its ticks (milliseconds unless it says
// otherwise), in the order they are stored.
std::vector<std::uint64_t> matroskaClusterTimes(const std::filesystem::path& file);

// Moves the times (presentation and decoding) of the `index`th video packet of an MPEG transport
// stream (counted from the last, -1, when negative) by `seconds`, round its 33-bit clock as a clock
// that goes round does. False when it has no such packet.
bool shiftTransportStreamPicture(const std::filesystem::path& file, int index, double seconds);

// The same for its sound's packets.
bool shiftTransportStreamSound(const std::filesystem::path& file, int index, double seconds);

// Moves the times of the `index`th video packet of an MPEG transport stream and of every video and
// sound packet after it by `seconds`: a clock that jumped and went on from there.
bool shiftTransportStreamFrom(const std::filesystem::path& file, int index, double seconds);

// The bytes of an MPEG transport stream from the transport packet that starts its `index`th video
// packet on, as one who joins a live stream there gets them; empty when it has no such packet.
std::string transportStreamFromPicture(const std::filesystem::path& file, int index);

} // namespace tandrel

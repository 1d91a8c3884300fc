#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tandrel::lzfse {

// Decodes the LZVN payload of a "bvxn" block into output[blockStart, blockStart + rawBytes).
// Matches may reach back into earlier blocks, down to output[0]. The payload must end with its
// end-of-stream opcode exactly at its last byte and fill the block exactly. With wanted < rawBytes
// decoding stops once the block's first `wanted` bytes are out, and nothing past them is written.
bool decodeLzvn(std::span<const std::uint8_t> payload, std::uint8_t* output, std::size_t blockStart,
                std::size_t rawBytes, std::size_t wanted);

} // namespace tandrel::lzfse

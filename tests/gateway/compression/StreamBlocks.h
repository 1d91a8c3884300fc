#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The blocks of the framed streams our coders write, walked from their headers alone: where each
// lies in the stream and how many bytes it decodes to.

namespace tandrel::samples {

struct StreamBlock {
    std::string tag;
    std::size_t rawBytes = 0;
    std::size_t end = 0; // offset just past the block in the stream
};

// "bvx-", "bvx2" and "bvx$" blocks, the last one included; the walk stops at any other tag.
std::vector<StreamBlock> lzfseBlocks(std::span<const std::uint8_t> stream);
// "bv41", "bv4-" and "bv4$" blocks, the last one included; the walk stops at any other tag.
std::vector<StreamBlock> lz4Blocks(std::span<const std::uint8_t> stream);

} // namespace tandrel::samples

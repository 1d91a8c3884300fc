#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

// The blocks of the framed streams our coders write, walked from their headers alone: where each
// lies in the stream and how many bytes it decodes to; and streams of one block written by hand.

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

// A stream of one block: its tag, its header's 32-bit fields and its payload, then the end tag.
std::vector<std::uint8_t> oneBlockStream(const char (&tag)[5], std::initializer_list<std::uint32_t> fields,
                                         std::span<const std::uint8_t> payload, const char (&endTag)[5]);

} // namespace tandrel::samples

#pragma once

#include "gateway/compression/DecompressionResult.h"
#include "gateway/compression/FseTables.h"
#include "gateway/compression/LzfseFormat.h"
#include "gateway/compression/OutputLimit.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tandrel::lzfse {

struct LzfseBlockHeader;

// Reads an LZFSE stream: "bvx-" stored, "bvx1"/"bvx2" FSE-coded and "bvxn" LZVN blocks up to "bvx$".
// Every length, distance, count and table is checked, so malformed input gives an error and never
// reads or writes out of bounds. A block whose size would pass the limit is refused from its header,
// or, when the limit stops short, decoded only up to the limit.
class LzfseDecoder {
public:
    DecompressionResult decode(std::span<const std::uint8_t> input, OutputLimit limit);

private:
    // Decodes the first `wanted` of the block's header.rawBytes into output_ from blockStart; the
    // payload is the literal payload followed by the L, M, D payload. All the block's literals are
    // decoded (the format bounds them), its sequences only until `wanted` bytes are out.
    bool decodeFseBlock(const LzfseBlockHeader& header, std::span<const std::uint8_t> payload,
                        std::size_t blockStart, std::size_t wanted);
    bool decodeLiterals(const LzfseBlockHeader& header, std::span<const std::uint8_t> payload);
    bool decodeMatches(const LzfseBlockHeader& header, std::span<const std::uint8_t> payload,
                       std::size_t blockStart, std::size_t wanted);

    std::vector<std::uint8_t> output_;
    std::vector<std::uint8_t> literals_;
    std::array<fse::SymbolDecoderEntry, kLiteralStates> literalTable_{};
    std::array<fse::ValueDecoderEntry, kLStates> lTable_{};
    std::array<fse::ValueDecoderEntry, kMStates> mTable_{};
    std::array<fse::ValueDecoderEntry, kDStates> dTable_{};
    // The distance a repeated-distance match uses; it carries over from block to block.
    std::uint32_t distance_ = 0;
};

} // namespace tandrel::lzfse

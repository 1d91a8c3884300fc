#pragma once

#include "gateway/compression/LzfseFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tandrel::lzfse {

// The fields of an FSE-coded block header, whichever of the two layouts carried them:
// "bvx1" stores every field in full, "bvx2" packs the counts and states into three 64-bit words and
// the frequency tables into a variable-length bit code.
struct LzfseBlockHeader {
    // "bvx1": the header record with 16- and 32-bit fields in order, 2 bytes of alignment at the end.
    static constexpr std::size_t kV1Size = 772;
    // "bvx2": tag, raw size and the three packed words come before the frequency code.
    static constexpr std::size_t kV2FixedSize = 32;

    std::uint32_t rawBytes = 0;
    std::uint32_t literalCount = 0; // a multiple of 4: the literal streams run in four lanes
    std::uint32_t matchCount = 0;
    std::uint32_t literalPayloadBytes = 0;
    std::uint32_t lmdPayloadBytes = 0;
    int literalBits = 0; // where each bit stream's reader starts, -7..0
    std::array<std::uint16_t, 4> literalStates{};
    int lmdBits = 0;
    std::uint16_t lState = 0;
    std::uint16_t mState = 0;
    std::uint16_t dState = 0;
    // The L, M, D and literal frequency tables, in this order.
    std::array<std::uint16_t, kFrequencyCount> frequencies{};

    std::span<const std::uint16_t> lFrequencies() const {
        return std::span(frequencies).subspan(0, kLSymbols);
    }
    std::span<const std::uint16_t> mFrequencies() const {
        return std::span(frequencies).subspan(kLSymbols, kMSymbols);
    }
    std::span<const std::uint16_t> dFrequencies() const {
        return std::span(frequencies).subspan(kLSymbols + kMSymbols, kDSymbols);
    }
    std::span<const std::uint16_t> literalFrequencies() const {
        return std::span(frequencies).subspan(kLSymbols + kMSymbols + kDSymbols);
    }

    // Each reads a header (tag included) from the start of block and gives it with its size in bytes.
    // The fields are not yet checked against each other: see isConsistent().
    static std::optional<std::pair<LzfseBlockHeader, std::size_t>>
    parseV1(std::span<const std::uint8_t> block);
    static std::optional<std::pair<LzfseBlockHeader, std::size_t>>
    parseV2(std::span<const std::uint8_t> block);

    // Counts within the per-block limits and no more than the block's output needs, states within
    // their tables, and the frequency tables of the streams in use filling their states exactly.
    bool isConsistent() const;

    void appendV2(std::vector<std::uint8_t>& out) const;
};

} // namespace tandrel::lzfse

#pragma once

#include "gateway/compression/Compression.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace tandrel::fuzz {

// One fuzz input for the compressions. The first byte picks the algorithm (low 3 bits, modulo 5)
// and the mode: with its high bit clear the rest is decompressed as outside input, with it set the
// rest is compressed and must come back whole. False means a fault (the fuzzer stops on it).
inline bool runCompressionInput(std::span<const std::uint8_t> input) {
    if (input.empty())
        return true;
    const auto algorithm = static_cast<CompressionAlgorithm>((input[0] & 7) % 5);
    const std::span<const std::uint8_t> payload = input.subspan(1);
    if (input[0] & 0x80) {
        const DecompressionResult result =
            decompress(algorithm, compress(algorithm, payload), payload.size());
        return result.ok() && std::ranges::equal(result.bytes(), payload);
    }
    constexpr std::size_t kCap = 1 << 20;
    const DecompressionResult result = decompress(algorithm, payload, kCap);
    return !result.ok() || result.bytes().size() <= kCap;
}

} // namespace tandrel::fuzz

#pragma once

#include "gateway/compression/Compression.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace tandrel::fuzz {

// A prefix agrees with the whole decoding `all` (capped far above it): where that succeeds, the prefix
// is its start, whole exactly when it is all of it; a prefix said to be whole was checked to the
// stream's end, so the whole decoding gives the same bytes.
inline bool prefixAgrees(CompressionAlgorithm algorithm, std::span<const std::uint8_t> stream,
                         const DecompressionResult& all, std::size_t prefixBytes) {
    const DecompressionResult prefix = decompressPrefix(algorithm, stream, prefixBytes);
    if (all.ok()) {
        const std::size_t length = std::min(prefixBytes, all.bytes().size());
        return prefix.ok() && prefix.whole() == (prefixBytes >= all.bytes().size()) &&
               std::ranges::equal(prefix.bytes(), std::span(all.bytes()).first(length));
    }
    return !prefix.ok() || (prefix.bytes().size() <= prefixBytes && !prefix.whole());
}

// One fuzz input for the compressions. The first byte picks the algorithm (low 3 bits, modulo 5),
// the mode and a prefix length: with its high bit clear the rest is decompressed as outside input,
// with it set the rest is compressed and must come back whole; bits 3 to 6, when not all clear, ask
// for a prefix of 2^(bits - 1) bytes as well, which must agree with the whole.
// False means a fault (the fuzzer stops on it).
inline bool runCompressionInput(std::span<const std::uint8_t> input) {
    if (input.empty())
        return true;
    const auto algorithm = static_cast<CompressionAlgorithm>((input[0] & 7) % 5);
    const unsigned prefixBits = (input[0] >> 3) & 15;
    const std::span<const std::uint8_t> payload = input.subspan(1);
    const auto agrees = [&](std::span<const std::uint8_t> stream, const DecompressionResult& all) {
        return prefixBits == 0 || prefixAgrees(algorithm, stream, all, std::size_t(1) << (prefixBits - 1));
    };
    if (input[0] & 0x80) {
        const std::vector<std::uint8_t> compressed = compress(algorithm, payload);
        const DecompressionResult result = decompress(algorithm, compressed, payload.size());
        return result.ok() && std::ranges::equal(result.bytes(), payload) && agrees(compressed, result);
    }
    constexpr std::size_t kCap = 1 << 20;
    const DecompressionResult result = decompress(algorithm, payload, kCap);
    return (!result.ok() || result.bytes().size() <= kCap) && agrees(payload, result);
}

} // namespace tandrel::fuzz

#pragma once

#include "gateway/compression/DecompressionResult.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The payload compressions peers exchange, byte-compatible with the platform compression library's
// one-shot buffer formats. No header of our own is added: the bytes are exactly the algorithm's stream.

namespace tandrel {

enum class CompressionAlgorithm {
    lzfse,  // "bvx" block stream: FSE-coded, LZVN or stored blocks, ended by "bvx$"
    zlib,   // raw DEFLATE, no zlib header or checksum
    lzma,   // .xz stream, preset 6, CRC64
    lz4,    // "bv41"/"bv4-" blocks of LZ4, ended by "bv4$"
    lz4Raw, // one bare LZ4 block
};

// Default cap on what one decompression may produce, so a small datagram cannot make the
// process allocate without bound.
inline constexpr std::size_t kMaxDecompressedSize = 8 * 1024 * 1024;

// Payloads are datagram- or request-sized; larger inputs are a programming error.
inline constexpr std::size_t kMaxCompressInputSize = std::size_t(1) << 30;

// Succeeds for any input up to kMaxCompressInputSize (beyond it: std::length_error). The result may
// be larger than the input: callers keep the smaller form.
std::vector<std::uint8_t> compress(CompressionAlgorithm algorithm, std::span<const std::uint8_t> input);

// Never asserts on outside input: malformed, truncated or oversized streams give an error.
DecompressionResult decompress(CompressionAlgorithm algorithm, std::span<const std::uint8_t> input,
                               std::size_t maxOutput = kMaxDecompressedSize);

// The first min(prefixBytes, all) bytes of the stream's output, and whether they are all of it
// (whole()). The stream is read as decompress(algorithm, input, prefixBytes) reads it, and is
// malformed where that finds it malformed; where that would refuse it as too large, the first
// prefixBytes bytes come back instead, with whole() false.
//
// What a prefix costs, whatever sizes the stream's blocks claim: at most prefixBytes of output are
// produced (and held, plus one byte for the streaming formats, which must see one more byte to
// know there is more); the work is that output, the input read to reach it, and for the LZFSE
// block the prefix ends in, its literals, which the format bounds at 40,000 a block. Input past what
// the prefix needs is not read: a stream truncated or damaged after it still gives the prefix.
DecompressionResult decompressPrefix(CompressionAlgorithm algorithm, std::span<const std::uint8_t> input,
                                     std::size_t prefixBytes);

} // namespace tandrel

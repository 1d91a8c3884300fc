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
// What a prefix costs, whatever sizes the stream's blocks claim: no more than prefixBytes of output
// are made (one byte more for zlib and lzma, which must make it to know there is more), in a buffer
// of at most twice that.
// The work is that output, the input read to reach it, and in the LZFSE block the prefix ends in,
// its literals and sequences, which the format bounds at 40,000 and 10,000 a block (earlier blocks
// may hold no more of either than their output needs). The input needed is, for the block formats,
// the blocks up to the first that reaches past the prefix, whole; for the others, what decodes to
// the prefix and one byte more. Anything after it is not read: a stream cut or damaged there still
// gives the prefix.
DecompressionResult decompressPrefix(CompressionAlgorithm algorithm, std::span<const std::uint8_t> input,
                                     std::size_t prefixBytes);

} // namespace tandrel

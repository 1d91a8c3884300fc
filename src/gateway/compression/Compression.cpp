/*
 * Routes each algorithm to its coder. Both decompression entry points share one decoder switch and
 * differ only in what happens at the output limit. decompress refuses output beyond maxOutput with
 * outputTooLarge. decompressPrefix stops at prefixBytes and returns the bytes made so far, marked
 * as a prefix. The caller-facing size caps live here, so each coder receives only inputs and
 * limits these functions allow.
 */
#include "gateway/compression/Compression.h"

#include "gateway/compression/Lz4.h"
#include "gateway/compression/LzfseDecoder.h"
#include "gateway/compression/LzfseEncoder.h"
#include "gateway/compression/RawDeflate.h"
#include "gateway/compression/Xz.h"

#include <stdexcept>

namespace tandrel {

std::vector<std::uint8_t> compress(CompressionAlgorithm algorithm, std::span<const std::uint8_t> input) {
    // Checked before any coder runs, so coders that narrow sizes to int, as the LZ4 coder does,
    // stay in range.
    if (input.size() > kMaxCompressInputSize)
        throw std::length_error("payload too large to compress");
    switch (algorithm) {
    case CompressionAlgorithm::lzfse:
        return lzfse::encodeLzfse(input);
    case CompressionAlgorithm::zlib:
        return compressRawDeflate(input);
    case CompressionAlgorithm::lzma:
        return compressXz(input);
    case CompressionAlgorithm::lz4:
        return compressLz4Framed(input);
    case CompressionAlgorithm::lz4Raw:
        return compressLz4Raw(input);
    }
    // Reached only for a value outside the enumerators; it gives empty output instead of throwing.
    return {};
}

namespace {

DecompressionResult decode(CompressionAlgorithm algorithm, std::span<const std::uint8_t> input,
                           OutputLimit limit) {
    switch (algorithm) {
    case CompressionAlgorithm::lzfse:
        return lzfse::LzfseDecoder().decode(input, limit);
    case CompressionAlgorithm::zlib:
        return decompressRawDeflate(input, limit);
    case CompressionAlgorithm::lzma:
        return decompressXz(input, limit);
    case CompressionAlgorithm::lz4:
        return decompressLz4Framed(input, limit);
    case CompressionAlgorithm::lz4Raw:
        return decompressLz4Raw(input, limit);
    }
    // An algorithm value outside the enumerators is reported as malformed input, not as a failure
    // of the caller.
    return DecompressionError::malformed;
}

} // namespace

DecompressionResult decompress(CompressionAlgorithm algorithm, std::span<const std::uint8_t> input,
                               std::size_t maxOutput) {
    return decode(algorithm, input, {.bytes = maxOutput, .past = OutputLimit::Past::refuse});
}

DecompressionResult decompressPrefix(CompressionAlgorithm algorithm, std::span<const std::uint8_t> input,
                                     std::size_t prefixBytes) {
    // This is the same decoder as decompress, but reaching the limit ends decoding, and the result
    // comes back with whole() false.
    return decode(algorithm, input, {.bytes = prefixBytes, .past = OutputLimit::Past::stop});
}

} // namespace tandrel

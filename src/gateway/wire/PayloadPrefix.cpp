#include "gateway/wire/PayloadCoding.h"

#include <algorithm>
#include <lzma.h>
#include <zlib.h>

namespace tandrel {
namespace {

// What an xz stream's decoder may take, as for a whole decode: the largest preset's dictionary.
constexpr std::uint64_t xzDecoderMemory = (64 + 1) * 1024 * 1024;

// The streaming decoders stop once `most` bytes came out, one byte more telling whether the stream
// goes on.
PayloadPrefix inflatePrefix(std::span<const std::uint8_t> input, std::size_t most) {
    PayloadPrefix prefix;
    z_stream stream{};
    if (input.size() > UINT32_MAX || inflateInit2(&stream, -15) != Z_OK)
        return prefix;
    prefix.bytes.resize(most + 1);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = prefix.bytes.data();
    stream.avail_out = static_cast<uInt>(prefix.bytes.size());
    int status = Z_OK;
    while (status == Z_OK && stream.avail_out > 0)
        status = inflate(&stream, Z_NO_FLUSH);
    prefix.bytes.resize(stream.total_out);
    prefix.whole = status == Z_STREAM_END && stream.avail_in == 0 && prefix.bytes.size() <= most;
    inflateEnd(&stream);
    return prefix;
}

PayloadPrefix xzPrefix(std::span<const std::uint8_t> input, std::size_t most) {
    PayloadPrefix prefix;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&stream, xzDecoderMemory, 0) != LZMA_OK)
        return prefix;
    prefix.bytes.resize(most + 1);
    stream.next_in = input.data();
    stream.avail_in = input.size();
    stream.next_out = prefix.bytes.data();
    stream.avail_out = prefix.bytes.size();
    lzma_ret status = LZMA_OK;
    while (status == LZMA_OK && stream.avail_out > 0)
        status = lzma_code(&stream, LZMA_FINISH);
    prefix.bytes.resize(prefix.bytes.size() - stream.avail_out);
    prefix.whole = status == LZMA_STREAM_END && stream.avail_in == 0 && prefix.bytes.size() <= most;
    lzma_end(&stream);
    return prefix;
}

} // namespace

std::optional<PayloadPrefix> payloadPrefix(GTandrelCoder coder, std::span<const std::uint8_t> payload,
                                           std::size_t most) {
    PayloadPrefix prefix;
    auto algorithm = compressionAlgorithm(coder);
    if (!algorithm) {
        prefix.bytes.assign(payload.begin(),
                            payload.begin() + std::ptrdiff_t(std::min(most, payload.size())));
        prefix.whole = payload.size() <= most;
    } else if (*algorithm == CompressionAlgorithm::zlib) {
        prefix = inflatePrefix(payload, most);
    } else if (*algorithm == CompressionAlgorithm::lzma) {
        prefix = xzPrefix(payload, most);
    } else {
        // Block formats, decoded a block at a time: only a stream that ends within `most` is had.
        DecompressionResult result = decompress(*algorithm, payload, most);
        if (!result)
            return std::nullopt;
        prefix.bytes = std::move(result).bytes();
        prefix.whole = true;
    }
    prefix.bytes.resize(std::min(prefix.bytes.size(), most));
    return prefix;
}

} // namespace tandrel

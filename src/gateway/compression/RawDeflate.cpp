/*
 * Compresses into and decompresses from raw DEFLATE through zlib, with negative window bits so no
 * zlib header or trailer is written or expected. Compression makes a single Z_FINISH call into a
 * buffer sized by deflateBound. Decompression offers the whole input at once, then inflates into
 * the GrowingOutput's free space, committing what each call wrote. It stops when the stream ends,
 * the output passes the limit, or zlib reports an error or can make no progress.
 */
#include "gateway/compression/RawDeflate.h"

#include "gateway/compression/GrowingOutput.h"

#include <algorithm>
#include <stdexcept>
#include <zlib.h>

namespace tandrel {
namespace {

constexpr int kRawWindowBits = -15; // negative: no zlib header or trailer

} // namespace

std::vector<std::uint8_t> compressRawDeflate(std::span<const std::uint8_t> input) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawWindowBits, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::bad_alloc();
    // deflateBound is zlib's worst case for this input, so one Z_FINISH call should reach
    // Z_STREAM_END.
    std::vector<std::uint8_t> output(deflateBound(&stream, static_cast<uLong>(input.size())));
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int status = deflate(&stream, Z_FINISH);
    // total_out is read before deflateEnd releases the stream.
    output.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish within its bound");
    return output;
}

DecompressionResult decompressRawDeflate(std::span<const std::uint8_t> input, OutputLimit limit) {
    // avail_in is a uInt, so a larger input could not be offered in one piece.
    if (input.size() > UINT32_MAX)
        return DecompressionError::malformed;
    z_stream stream{};
    if (inflateInit2(&stream, kRawWindowBits) != Z_OK)
        throw std::bad_alloc();
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    GrowingOutput output(limit, input.size() * 4);
    for (;;) {
        const std::span<std::uint8_t> space = output.space();
        stream.next_out = space.data();
        stream.avail_out = static_cast<uInt>(std::min<std::size_t>(space.size(), UINT32_MAX));
        // The written count is what was offered minus what is left: offering 4096 and having 1000
        // left commits 3096 bytes.
        const uInt offered = stream.avail_out;
        const int status = inflate(&stream, Z_NO_FLUSH);
        output.commit(offered - stream.avail_out);
        // Checked before Z_STREAM_END, so a stream that finishes past the limit still goes through
        // takeOverLimit.
        if (output.overLimit()) {
            inflateEnd(&stream);
            return std::move(output).takeOverLimit();
        }
        if (status == Z_STREAM_END) {
            inflateEnd(&stream);
            if (stream.avail_in != 0) // bytes after the final block
                return DecompressionError::malformed;
            return std::move(output).take();
        }
        // Out of input before the final block means a truncated stream.
        const bool stalled = status == Z_BUF_ERROR && stream.avail_in == 0;
        // Z_BUF_ERROR with input still left means the output space was full, so the loop asks for
        // more space.
        if ((status != Z_OK && status != Z_BUF_ERROR) || stalled)
            break;
    }
    inflateEnd(&stream);
    return DecompressionError::malformed;
}

} // namespace tandrel

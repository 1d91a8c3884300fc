#include "gateway/compression/Xz.h"

#include "gateway/compression/GrowingOutput.h"

#include <algorithm>
#include <bit>
#include <lzma.h>
#include <stdexcept>

namespace tandrel {
namespace {

constexpr std::uint32_t kPreset = 6;
// Enough for the largest dictionary of the standard presets (64 MiB, presets 7 to 9) and the
// decoder's own state; a stream that asks for more is refused, not honoured.
constexpr std::uint64_t kDecoderMemoryLimit = (64 + 1) * 1024 * 1024;

} // namespace

std::vector<std::uint8_t> compressXz(std::span<const std::uint8_t> input) {
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, kPreset))
        throw std::runtime_error("xz preset unavailable");
    // The preset's settings, with the dictionary no larger than the input needs: the same stream,
    // without setting up (and having every reader set up) an 8 MiB window for a small payload.
    options.dict_size = static_cast<std::uint32_t>(
        std::clamp<std::size_t>(std::bit_ceil(input.size()), LZMA_DICT_SIZE_MIN, options.dict_size));
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::vector<std::uint8_t> output(lzma_stream_buffer_bound(input.size()));
    std::size_t written = 0;
    const lzma_ret status =
        lzma_stream_buffer_encode(const_cast<lzma_filter*>(filters), LZMA_CHECK_CRC64, nullptr, input.data(),
                                  input.size(), output.data(), &written, output.size());
    if (status != LZMA_OK)
        throw std::runtime_error("xz encoding failed");
    output.resize(written);
    return output;
}

DecompressionResult decompressXz(std::span<const std::uint8_t> input, OutputLimit limit) {
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&stream, kDecoderMemoryLimit, 0) != LZMA_OK)
        throw std::bad_alloc();
    stream.next_in = input.data();
    stream.avail_in = input.size();
    GrowingOutput output(limit, input.size() * 4);
    DecompressionError error = DecompressionError::malformed;
    for (;;) {
        const std::span<std::uint8_t> space = output.space();
        stream.next_out = space.data();
        stream.avail_out = space.size();
        const lzma_ret status = lzma_code(&stream, LZMA_FINISH);
        output.commit(space.size() - stream.avail_out);
        if (status == LZMA_MEMLIMIT_ERROR) {
            error = DecompressionError::needsTooMuchMemory;
            break;
        }
        if (output.overLimit()) {
            lzma_end(&stream);
            return std::move(output).takeOverLimit();
        }
        if (status == LZMA_STREAM_END) {
            const bool trailing = stream.avail_in != 0;
            lzma_end(&stream);
            if (trailing)
                return DecompressionError::malformed;
            return std::move(output).take();
        }
        if (status != LZMA_OK)
            break;
    }
    lzma_end(&stream);
    return error;
}

} // namespace tandrel

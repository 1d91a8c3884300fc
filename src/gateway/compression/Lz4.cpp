#include "gateway/compression/Lz4.h"

#include "gateway/compression/ByteOrder.h"

#include <algorithm>
#include <climits>
#include <lz4.h>
#include <optional>
#include <stdexcept>

namespace tandrel {
namespace {

using byteorder::appendLe32;
using byteorder::readLe32;
using byteorder::tag;

constexpr std::uint32_t kCompressedBlockTag = tag("bv41");
constexpr std::uint32_t kStoredBlockTag = tag("bv4-");
constexpr std::uint32_t kEndTag = tag("bv4$");
// Independent blocks of this size: a decoder needs no history from earlier blocks.
constexpr std::size_t kBlockSize = 64 * 1024;
// LZ4 matches reach back at most this far, so earlier blocks matter only this far back.
constexpr std::size_t kLz4Window = 64 * 1024;

// Compresses into the end of output; returns the compressed size.
std::size_t appendLz4Block(std::vector<std::uint8_t>& output, std::span<const std::uint8_t> input) {
    const std::size_t start = output.size();
    output.resize(start + LZ4_compressBound(static_cast<int>(input.size())));
    const int written = LZ4_compress_default(
        reinterpret_cast<const char*>(input.data()), reinterpret_cast<char*>(output.data() + start),
        static_cast<int>(input.size()), static_cast<int>(output.size() - start));
    if (written <= 0)
        throw std::runtime_error("LZ4 compression failed");
    output.resize(start + static_cast<std::size_t>(written));
    return static_cast<std::size_t>(written);
}

// Walks the sequences of a bare LZ4 block to learn its decoded size without decoding it.
// Gives nothing for a block that ends inside a sequence, and stops counting past the limit.
std::optional<std::size_t> lz4BlockDecodedSize(std::span<const std::uint8_t> block, std::size_t limit) {
    std::size_t pos = 0;
    std::size_t total = 0;
    const auto readLength = [&](std::size_t length) -> std::optional<std::size_t> {
        if (length != 15)
            return length;
        for (;;) {
            if (pos >= block.size())
                return std::nullopt;
            const std::uint8_t extra = block[pos++];
            length += extra;
            if (length > limit + 0xFFFF) // already too long for the caller: stop reading more
                return length;
            if (extra != 255)
                return length;
        }
    };
    for (;;) {
        if (pos >= block.size())
            return std::nullopt;
        const std::uint8_t token = block[pos++];
        const std::optional<std::size_t> literals = readLength(token >> 4);
        if (!literals || *literals > block.size() - pos)
            return std::nullopt;
        pos += *literals;
        total += *literals;
        if (pos == block.size()) // the last sequence has literals only
            return total;
        if (block.size() - pos < 2)
            return std::nullopt;
        pos += 2;
        const std::optional<std::size_t> match = readLength(token & 15);
        if (!match)
            return std::nullopt;
        total += *match + 4;
        if (total > limit)
            return total;
    }
}

} // namespace

std::vector<std::uint8_t> compressLz4Framed(std::span<const std::uint8_t> input) {
    std::vector<std::uint8_t> output;
    for (std::size_t offset = 0; offset < input.size(); offset += kBlockSize) {
        const std::span<const std::uint8_t> chunk =
            input.subspan(offset, std::min(kBlockSize, input.size() - offset));
        const std::size_t headerStart = output.size();
        appendLe32(output, kCompressedBlockTag);
        appendLe32(output, static_cast<std::uint32_t>(chunk.size()));
        appendLe32(output, 0); // encoded size, filled in below
        const std::size_t encoded = appendLz4Block(output, chunk);
        if (encoded < chunk.size()) {
            byteorder::storeLe32(&output[headerStart + 8], static_cast<std::uint32_t>(encoded));
        } else {
            output.resize(headerStart);
            appendLe32(output, kStoredBlockTag);
            appendLe32(output, static_cast<std::uint32_t>(chunk.size()));
            output.insert(output.end(), chunk.begin(), chunk.end());
        }
    }
    appendLe32(output, kEndTag);
    return output;
}

DecompressionResult decompressLz4Framed(std::span<const std::uint8_t> input, OutputLimit limit) {
    std::vector<std::uint8_t> output;
    std::size_t pos = 0;
    const auto remaining = [&] { return input.size() - pos; };
    for (;;) {
        if (remaining() < 4)
            return DecompressionError::malformed;
        const std::uint32_t blockTag = readLe32(&input[pos]);
        pos += 4;
        if (blockTag == kEndTag) {
            if (remaining() != 0)
                return DecompressionError::malformed;
            return output;
        }
        if (blockTag != kCompressedBlockTag && blockTag != kStoredBlockTag)
            return DecompressionError::malformed;
        const std::size_t fieldsSize = blockTag == kCompressedBlockTag ? 8 : 4;
        if (remaining() < fieldsSize)
            return DecompressionError::malformed;
        const std::size_t decoded = readLe32(&input[pos]);
        const std::size_t encoded = blockTag == kCompressedBlockTag ? readLe32(&input[pos + 4]) : decoded;
        pos += fieldsSize;
        if (encoded > remaining())
            return DecompressionError::malformed;
        const std::size_t start = output.size();
        // A block past the limit is decoded only as far as the limit, whatever size it claims.
        const bool cut = decoded > limit.bytes - start;
        if (cut && !limit.stopsShort())
            return DecompressionError::outputTooLarge;
        const std::size_t wanted = cut ? limit.bytes - start : decoded;
        if (blockTag == kStoredBlockTag) {
            output.insert(output.end(), input.begin() + static_cast<std::ptrdiff_t>(pos),
                          input.begin() + static_cast<std::ptrdiff_t>(pos + wanted));
        } else if (!cut || wanted > 0) {
            if (wanted > INT_MAX || encoded > INT_MAX)
                return DecompressionError::malformed;
            output.resize(start + wanted);
            // Earlier blocks serve as history, for writers that keep it across blocks.
            const std::size_t historySize = std::min(start, kLz4Window);
            const auto* source = reinterpret_cast<const char*>(&input[pos]);
            auto* destination = reinterpret_cast<char*>(output.data() + start);
            const auto* history = reinterpret_cast<const char*>(output.data() + start - historySize);
            // A cut block stops at the limit; a whole one must also end exactly where its payload does.
            const int produced =
                cut ? LZ4_decompress_safe_partial_usingDict(
                          source, destination, static_cast<int>(encoded), static_cast<int>(wanted),
                          static_cast<int>(wanted), history, static_cast<int>(historySize))
                    : LZ4_decompress_safe_usingDict(source, destination, static_cast<int>(encoded),
                                                    static_cast<int>(wanted), history,
                                                    static_cast<int>(historySize));
            if (produced < 0 || static_cast<std::size_t>(produced) != wanted)
                return DecompressionError::malformed;
        }
        if (cut)
            return DecompressionResult::prefix(std::move(output));
        pos += encoded;
    }
}

std::vector<std::uint8_t> compressLz4Raw(std::span<const std::uint8_t> input) {
    std::vector<std::uint8_t> output;
    appendLz4Block(output, input);
    return output;
}

DecompressionResult decompressLz4Raw(std::span<const std::uint8_t> input, OutputLimit limit) {
    if (input.size() > INT_MAX)
        return DecompressionError::malformed;
    // The library writes at most INT_MAX bytes, whatever the caller allows.
    const std::size_t most = std::min<std::size_t>(limit.bytes, INT_MAX);
    const std::optional<std::size_t> decoded = lz4BlockDecodedSize(input, most);
    if (!decoded)
        return DecompressionError::malformed;
    // Past the limit the walk stopped counting: a prefix is decoded up to the limit only.
    const bool cut = *decoded > most;
    if (cut && !limit.stopsShort())
        return DecompressionError::outputTooLarge;
    const std::size_t wanted = std::min(*decoded, most);
    std::vector<std::uint8_t> output(wanted);
    const auto* source = reinterpret_cast<const char*>(input.data());
    auto* destination = reinterpret_cast<char*>(output.data());
    const int size = static_cast<int>(input.size());
    const int produced = cut ? LZ4_decompress_safe_partial(source, destination, size,
                                                           static_cast<int>(wanted), static_cast<int>(wanted))
                             : LZ4_decompress_safe(source, destination, size, static_cast<int>(wanted));
    if (produced < 0 || static_cast<std::size_t>(produced) != output.size())
        return DecompressionError::malformed;
    if (cut)
        return DecompressionResult::prefix(std::move(output));
    return output;
}

} // namespace tandrel

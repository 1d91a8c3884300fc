/*
 * Walks the framed LZFSE and LZ4 streams using only their block headers. walk reads a 4-byte tag
 * at each position and gives the end tag a fixed extent of 4 bytes and 0 decoded bytes. Any other
 * tag is sized by a format-specific measure lambda, and the walk stops at the end tag or at a tag
 * the lambda rejects. oneBlockStream writes the inverse layout by hand: tag, little-endian header
 * fields, payload, end tag.
 */
#include "StreamBlocks.h"

#include "gateway/compression/ByteOrder.h"

#include <optional>

namespace tandrel::samples {
namespace {

using byteorder::readLe32;
using byteorder::readLe64;

// A block's decoded size and its length in the stream, from the header at the start of `block`.
struct Extent {
    // Length counts the whole block including its header, so adding it to the block's start gives
    // the next tag's offset.
    std::size_t rawBytes;
    std::size_t length;
};

// Walks blocks until the end tag (included) or a tag `measure` does not know.
template <typename Measure>
std::vector<StreamBlock> walk(std::span<const std::uint8_t> stream, const std::string& endTag,
                              Measure measure) {
    std::vector<StreamBlock> blocks;
    // Fewer than 4 trailing bytes cannot hold a tag and are ignored.
    for (std::size_t pos = 0; pos + 4 <= stream.size();) {
        StreamBlock block{.tag = std::string(stream.begin() + static_cast<std::ptrdiff_t>(pos),
                                             stream.begin() + static_cast<std::ptrdiff_t>(pos + 4))};
        const std::optional<Extent> extent =
            block.tag == endTag ? Extent{0, 4} : measure(block.tag, stream.subspan(pos));
        if (!extent)
            break;
        block.rawBytes = extent->rawBytes;
        // The position advances by the length the header declares; block.end records that offset.
        pos += extent->length;
        block.end = pos;
        blocks.push_back(block);
        if (block.tag == endTag)
            break;
    }
    return blocks;
}

} // namespace

// A "bvx-" block is stored uncompressed: an 8-byte header (tag, size) followed by rawBytes bytes.
// A "bvx2" block spans its header size (at offset 24) plus two 20-bit payload lengths: bits 20–39
// of the word at 8 and bits 40–59 of the word at 16. Example: header 100, lengths 3000 and 500
// give a block of 3600 bytes.
std::vector<StreamBlock> lzfseBlocks(std::span<const std::uint8_t> stream) {
    return walk(stream, "bvx$", [](const std::string& tag, std::span<const std::uint8_t> block) {
        const std::size_t rawBytes = readLe32(&block[4]);
        if (tag == "bvx-")
            return std::optional<Extent>({rawBytes, 8 + rawBytes});
        if (tag != "bvx2")
            return std::optional<Extent>();
        const std::uint64_t counts = readLe64(&block[8]);
        const std::uint64_t literalFields = readLe64(&block[16]);
        const std::uint32_t headerSize = readLe32(&block[24]);
        return std::optional<Extent>(
            {rawBytes, headerSize + ((counts >> 20) & 0xFFFFF) + ((literalFields >> 40) & 0xFFFFF)});
    });
}

// "bv4-" is stored uncompressed like "bvx-". "bv41" has a 12-byte header (tag, decoded size,
// compressed size), and its compressed size at offset 8 sets the block length.
std::vector<StreamBlock> lz4Blocks(std::span<const std::uint8_t> stream) {
    return walk(stream, "bv4$", [](const std::string& tag, std::span<const std::uint8_t> block) {
        const std::size_t rawBytes = readLe32(&block[4]);
        if (tag == "bv4-")
            return std::optional<Extent>({rawBytes, 8 + rawBytes});
        if (tag == "bv41")
            return std::optional<Extent>({rawBytes, 12 + std::size_t(readLe32(&block[8]))});
        return std::optional<Extent>();
    });
}

// Example: ("bv41", {raw, n}, payload of n bytes, "bv4$") gives 12 + n + 4 bytes, exactly what
// lz4Blocks measures for it.
std::vector<std::uint8_t> oneBlockStream(const char (&tag)[5], std::initializer_list<std::uint32_t> fields,
                                         std::span<const std::uint8_t> payload, const char (&endTag)[5]) {
    std::vector<std::uint8_t> stream;
    byteorder::appendLe32(stream, byteorder::tag(tag));
    for (const std::uint32_t field : fields)
        byteorder::appendLe32(stream, field);
    stream.insert(stream.end(), payload.begin(), payload.end());
    byteorder::appendLe32(stream, byteorder::tag(endTag));
    return stream;
}

} // namespace tandrel::samples

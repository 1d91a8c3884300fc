/*
 * Decodes an LZFSE stream into the reused output_ buffer, block by block, until the end-of-stream
 * tag. decode first sums the raw sizes the headers claim, capped at the limit, so the output is
 * reserved once. For each block, layoutOf locates the header and payload, and the block is
 * dispatched by tag: stored blocks are copied, LZVN blocks go to decodeLzvn, and FSE blocks go to
 * decodeFseBlock. decodeFseBlock decodes every literal into literals_ before decodeMatches
 * interleaves them with matches. The output carries kCopySlack spare bytes so chunked copies may
 * run past the wanted end, and it is trimmed before returning.
 */
#include "gateway/compression/LzfseDecoder.h"

#include "gateway/compression/ByteOrder.h"
#include "gateway/compression/FseBitStream.h"
#include "gateway/compression/LzfseBlockHeader.h"
#include "gateway/compression/LzvnDecoder.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace tandrel::lzfse {
namespace {

using byteorder::readLe32;

// Room past the decoded bytes so literal and match copies may move whole 16-byte chunks.
constexpr std::size_t kCopySlack = 32;

inline std::uint8_t decodeSymbol(int& state, const fse::SymbolDecoderEntry* table, fse::InStream& in) {
    const fse::SymbolDecoderEntry entry = table[state];
    // The next state is the entry's delta plus entry.bits fresh bits from the stream.
    state = entry.delta + static_cast<int>(in.pull(entry.bits));
    return entry.symbol;
}

inline std::uint32_t decodeValue(int& state, const fse::ValueDecoderEntry* table, fse::InStream& in) {
    const fse::ValueDecoderEntry entry = table[state];
    const std::uint32_t bits = in.pull(entry.totalBits);
    state = entry.delta + static_cast<int>(bits >> entry.valueBits);
    // The pulled bits split into a high part that picks the next state and a low valueBits part
    // added to valueBase. For example, with totalBits 5, valueBits 2 and bits 10110, the state
    // becomes delta + 5 and the value valueBase + 2.
    return static_cast<std::uint32_t>(entry.valueBase) + (bits & ((1u << entry.valueBits) - 1));
}

// Rounds count up to a whole number of chunks, so up to chunk - 1 bytes past count are written
// into the slack; a count of 0 copies nothing.
inline void copyChunks(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, std::size_t chunk) {
    for (std::size_t i = 0; i < count; i += chunk)
        std::memcpy(dst + i, src + i, chunk);
}

// Copies a match whose source may overlap its destination (distance < length repeats a pattern).
inline void copyMatch(std::uint8_t* dst, std::size_t distance, std::size_t length) {
    const std::uint8_t* src = dst - distance;
    // When distance is at least the chunk size, each chunk's source lies wholly before its
    // destination, so earlier chunks are already in place. Below 8 bytes, a repeating pattern must
    // be built one byte at a time.
    if (distance >= 16)
        copyChunks(dst, src, length, 16);
    else if (distance >= 8)
        copyChunks(dst, src, length, 8);
    else
        for (std::size_t i = 0; i < length; ++i)
            dst[i] = src[i];
}

// Where a block's parts lie, from its header.
struct BlockLayout {
    std::uint32_t tag = 0;
    std::size_t rawBytes = 0;
    std::size_t headerBytes = 0;
    std::size_t payloadBytes = 0;
    LzfseBlockHeader header; // of FSE-coded blocks

    std::size_t size() const { return headerBytes + payloadBytes; }
};

// None for an unknown tag, a header that does not read, or a payload past the input's end.
std::optional<BlockLayout> layoutOf(std::span<const std::uint8_t> block) {
    if (block.size() < 4)
        return std::nullopt;
    // The tag is the block's first four bytes, read little-endian.
    BlockLayout layout{.tag = readLe32(block.data())};
    if (layout.tag == kEndOfStreamTag) {
        layout.headerBytes = 4;
    } else if (layout.tag == kStoredBlockTag) {
        if (block.size() < 8)
            return std::nullopt;
        layout.rawBytes = layout.payloadBytes = readLe32(block.data() + 4);
        layout.headerBytes = 8;
    } else if (layout.tag == kLzvnBlockTag) {
        if (block.size() < 12)
            return std::nullopt;
        layout.rawBytes = readLe32(block.data() + 4);
        layout.payloadBytes = readLe32(block.data() + 8);
        layout.headerBytes = 12;
    } else if (layout.tag == kV1BlockTag || layout.tag == kV2BlockTag) {
        auto parsed =
            layout.tag == kV1BlockTag ? LzfseBlockHeader::parseV1(block) : LzfseBlockHeader::parseV2(block);
        if (!parsed || !parsed->first.isConsistent())
            return std::nullopt;
        layout.header = parsed->first;
        layout.headerBytes = parsed->second;
        layout.rawBytes = layout.header.rawBytes;
        layout.payloadBytes = std::size_t(layout.header.literalPayloadBytes) + layout.header.lmdPayloadBytes;
    } else {
        return std::nullopt;
    }
    // Comparing with the remaining bytes, rather than adding payloadBytes to headerBytes, keeps a
    // huge claimed size from wrapping.
    if (layout.payloadBytes > block.size() - layout.headerBytes)
        return std::nullopt;
    return layout;
}

// What the blocks decode to, as far as their headers read, up to `limit`: the output is allocated
// once, where growing it block by block would hold up to twice as much at the end.
std::size_t decodedSize(std::span<const std::uint8_t> input, std::size_t limit) {
    std::size_t total = 0;
    // Stops at the limit, at the end tag, or at the first header that does not read; decode
    // reports that error when it reaches it. With blocks claiming 100 and 200 bytes and a limit of
    // 250, the total is 300 and 250 is returned.
    for (std::size_t pos = 0; total < limit;) {
        const std::optional<BlockLayout> layout = layoutOf(input.subspan(pos));
        if (!layout || layout->tag == kEndOfStreamTag)
            break;
        total += layout->rawBytes;
        pos += layout->size();
    }
    return std::min(total, limit);
}

} // namespace

DecompressionResult LzfseDecoder::decode(std::span<const std::uint8_t> input, OutputLimit limit) {
    output_.clear();
    // Later per-block resizes stay within this reservation as long as the headers tell the truth.
    output_.reserve(decodedSize(input, limit.bytes) + kCopySlack);
    distance_ = 0;
    std::size_t produced = 0;
    std::size_t pos = 0;
    for (;;) {
        const std::span<const std::uint8_t> block = input.subspan(pos);
        const std::optional<BlockLayout> layout = layoutOf(block);
        if (!layout)
            return DecompressionError::malformed;
        if (layout->tag == kEndOfStreamTag) {
            // Any byte after the end tag makes the stream malformed.
            if (block.size() != 4)
                return DecompressionError::malformed;
            output_.resize(produced);
            return std::move(output_);
        }
        // A block past the limit is decoded only as far as the limit, whatever size it claims.
        const bool cut = layout->rawBytes > limit.bytes - produced;
        if (cut && !limit.stopsShort())
            return DecompressionError::outputTooLarge;
        const std::size_t wanted = cut ? limit.bytes - produced : layout->rawBytes;
        output_.resize(produced + wanted + kCopySlack);
        const auto payload = block.subspan(layout->headerBytes, layout->payloadBytes);
        // This case is reached only when produced already equals the limit; the cut branch below
        // then returns the prefix.
        if (wanted == 0 && cut) {
            // Nothing of it is wanted: not even its literals are decoded.
        } else if (layout->tag == kStoredBlockTag) {
            if (wanted > 0)
                std::memcpy(output_.data() + produced, payload.data(), wanted);
        } else if (layout->tag == kLzvnBlockTag) {
            // rawBytes is passed along so the LZVN data is checked against the block's claimed
            // size even when fewer bytes are wanted.
            if (!decodeLzvn(payload, output_.data(), produced, layout->rawBytes, wanted))
                return DecompressionError::malformed;
        } else if (!decodeFseBlock(layout->header, payload, produced, wanted)) {
            return DecompressionError::malformed;
        }
        produced += wanted;
        if (cut) {
            output_.resize(produced);
            return DecompressionResult::prefix(std::move(output_));
        }
        pos += layout->size();
    }
}

bool LzfseDecoder::decodeFseBlock(const LzfseBlockHeader& header, std::span<const std::uint8_t> payload,
                                  std::size_t blockStart, std::size_t wanted) {
    return decodeLiterals(header, payload.first(header.literalPayloadBytes)) &&
           decodeMatches(header, payload.subspan(header.literalPayloadBytes), blockStart, wanted);
}

bool LzfseDecoder::decodeLiterals(const LzfseBlockHeader& header, std::span<const std::uint8_t> payload) {
    // The slack lets copyChunks read whole 16-byte chunks past the last literal.
    literals_.resize(header.literalCount + kCopySlack);
    fse::InStream in;
    if (!in.init(payload, header.literalBits))
        return false;
    if (header.literalCount > 0)
        fse::buildSymbolDecoder(header.literalFrequencies(), literalTable_);
    int states[4] = {header.literalStates[0], header.literalStates[1], header.literalStates[2],
                     header.literalStates[3]};
    std::uint8_t* literals = literals_.data();
    const fse::SymbolDecoderEntry* table = literalTable_.data();
    // states[k] decodes literals k, k+4, k+8 and so on, matching the encoder's four lanes, with
    // one refill per round of four symbols.
    for (std::uint32_t i = 0; i < header.literalCount; i += 4) {
        in.refill();
        literals[i + 0] = decodeSymbol(states[0], table, in);
        literals[i + 1] = decodeSymbol(states[1], table, in);
        literals[i + 2] = decodeSymbol(states[2], table, in);
        literals[i + 3] = decodeSymbol(states[3], table, in);
    }
    // Overrun means more bits were pulled than the payload held.
    return !in.overrun();
}

bool LzfseDecoder::decodeMatches(const LzfseBlockHeader& header, std::span<const std::uint8_t> payload,
                                 std::size_t blockStart, std::size_t wanted) {
    fse::InStream in;
    if (!in.init(payload, header.lmdBits))
        return false;
    // With no matches, the tables are left unbuilt because the loop below never reads them.
    if (header.matchCount > 0) {
        fse::buildValueDecoder(header.lFrequencies(), kLExtraBits, kLBaseValue, lTable_);
        fse::buildValueDecoder(header.mFrequencies(), kMExtraBits, kMBaseValue, mTable_);
        fse::buildValueDecoder(header.dFrequencies(), kDExtraBits, kDBaseValue, dTable_);
    }
    int lState = header.lState;
    int mState = header.mState;
    int dState = header.dState;
    // Distances are measured against the start of the whole stream, so a match may reach into
    // earlier blocks.
    std::uint8_t* const streamStart = output_.data();
    std::uint8_t* dst = streamStart + blockStart;
    // The block's sequences are checked against what it claims to hold, but written only up to what
    // is wanted of it: output past that is never produced.
    std::size_t owed = header.rawBytes;
    std::uint8_t* const stop = dst + wanted;
    const bool cut = wanted < header.rawBytes;
    const std::uint8_t* literal = literals_.data();
    const std::uint8_t* const literalEnd = literal + header.literalCount;
    // This is a local copy, written back to distance_ only when the block finishes whole.
    std::uint32_t distance = distance_;
    for (std::uint32_t i = 0; i < header.matchCount; ++i) {
        in.refill();
        const std::uint32_t literalLength = decodeValue(lState, lTable_.data(), in);
        const std::uint32_t matchLength = decodeValue(mState, mTable_.data(), in);
        const std::uint32_t newDistance = decodeValue(dState, dTable_.data(), in);
        if (newDistance != 0) // zero repeats the previous distance
            distance = newDistance;
        // Both checks come before any write: the literal run must lie within the decoded literals,
        // and the sequence must fit in what the block still owes.
        if (literalLength > std::size_t(literalEnd - literal) ||
            std::size_t(literalLength) + matchLength > owed)
            return false;
        owed -= std::size_t(literalLength) + matchLength;
        // The literals are clipped to stop; copyChunks may still write past stop, but only into
        // the slack.
        const std::size_t literalsOut = std::min<std::size_t>(literalLength, stop - dst);
        copyChunks(dst, literal, literalsOut, 16);
        dst += literalsOut;
        literal += literalLength;
        // Once a cut block reaches stop, its remaining sequences are neither decoded nor checked.
        if (cut && dst == stop)
            return !in.overrun();
        // A match may not reach before the stream's start. A distance of zero with a match means
        // no distance has been set yet.
        if (distance > std::size_t(dst - streamStart) || (matchLength > 0 && distance == 0))
            return false;
        const std::size_t matchOut = std::min<std::size_t>(matchLength, stop - dst);
        copyMatch(dst, distance, matchOut);
        dst += matchOut;
        if (cut && dst == stop)
            return !in.overrun();
    }
    distance_ = distance;
    // A whole block must account for exactly its rawBytes.
    return !in.overrun() && owed == 0;
}

} // namespace tandrel::lzfse

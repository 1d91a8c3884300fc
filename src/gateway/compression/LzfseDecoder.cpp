#include "gateway/compression/LzfseDecoder.h"

#include "gateway/compression/ByteOrder.h"
#include "gateway/compression/FseBitStream.h"
#include "gateway/compression/LzfseBlockHeader.h"
#include "gateway/compression/LzvnDecoder.h"

#include <cstring>
#include <optional>

namespace tandrel::lzfse {
namespace {

using byteorder::readLe32;

// Room past the decoded bytes so literal and match copies may move whole 16-byte chunks.
constexpr std::size_t kCopySlack = 32;

inline std::uint8_t decodeSymbol(int& state, const fse::SymbolDecoderEntry* table, fse::InStream& in) {
    const fse::SymbolDecoderEntry entry = table[state];
    state = entry.delta + static_cast<int>(in.pull(entry.bits));
    return entry.symbol;
}

inline std::uint32_t decodeValue(int& state, const fse::ValueDecoderEntry* table, fse::InStream& in) {
    const fse::ValueDecoderEntry entry = table[state];
    const std::uint32_t bits = in.pull(entry.totalBits);
    state = entry.delta + static_cast<int>(bits >> entry.valueBits);
    return static_cast<std::uint32_t>(entry.valueBase) + (bits & ((1u << entry.valueBits) - 1));
}

inline void copyChunks(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, std::size_t chunk) {
    for (std::size_t i = 0; i < count; i += chunk)
        std::memcpy(dst + i, src + i, chunk);
}

// Copies a match whose source may overlap its destination (distance < length repeats a pattern).
inline void copyMatch(std::uint8_t* dst, std::size_t distance, std::size_t length) {
    const std::uint8_t* src = dst - distance;
    if (distance >= 16)
        copyChunks(dst, src, length, 16);
    else if (distance >= 8)
        copyChunks(dst, src, length, 8);
    else
        for (std::size_t i = 0; i < length; ++i)
            dst[i] = src[i];
}

} // namespace

DecompressionResult LzfseDecoder::decode(std::span<const std::uint8_t> input, std::size_t maxOutput) {
    output_.clear();
    distance_ = 0;
    std::size_t produced = 0;
    std::size_t pos = 0;
    // Makes room for a block of rawBytes, or tells why not.
    const auto reserveBlock = [&](std::size_t rawBytes) -> std::optional<DecompressionError> {
        if (rawBytes > maxOutput - produced)
            return DecompressionError::outputTooLarge;
        output_.resize(produced + rawBytes + kCopySlack);
        return std::nullopt;
    };
    for (;;) {
        const std::span<const std::uint8_t> block = input.subspan(pos);
        if (block.size() < 4)
            return DecompressionError::malformed;
        const std::uint32_t tag = readLe32(block.data());
        if (tag == kEndOfStreamTag) {
            if (block.size() != 4)
                return DecompressionError::malformed;
            output_.resize(produced);
            return std::move(output_);
        }
        if (tag == kStoredBlockTag) {
            if (block.size() < 8)
                return DecompressionError::malformed;
            const std::size_t rawBytes = readLe32(block.data() + 4);
            if (rawBytes > block.size() - 8)
                return DecompressionError::malformed;
            if (const auto error = reserveBlock(rawBytes))
                return *error;
            if (rawBytes > 0)
                std::memcpy(output_.data() + produced, block.data() + 8, rawBytes);
            produced += rawBytes;
            pos += 8 + rawBytes;
        } else if (tag == kLzvnBlockTag) {
            if (block.size() < 12)
                return DecompressionError::malformed;
            const std::size_t rawBytes = readLe32(block.data() + 4);
            const std::size_t payloadBytes = readLe32(block.data() + 8);
            if (payloadBytes > block.size() - 12)
                return DecompressionError::malformed;
            if (const auto error = reserveBlock(rawBytes))
                return *error;
            if (!decodeLzvn(block.subspan(12, payloadBytes), output_.data(), produced, rawBytes))
                return DecompressionError::malformed;
            produced += rawBytes;
            pos += 12 + payloadBytes;
        } else if (tag == kV1BlockTag || tag == kV2BlockTag) {
            const auto parsed =
                tag == kV1BlockTag ? LzfseBlockHeader::parseV1(block) : LzfseBlockHeader::parseV2(block);
            if (!parsed || !parsed->first.isConsistent())
                return DecompressionError::malformed;
            const auto& [header, headerSize] = *parsed;
            const std::size_t payloadBytes = std::size_t(header.literalPayloadBytes) + header.lmdPayloadBytes;
            if (payloadBytes > block.size() - headerSize)
                return DecompressionError::malformed;
            if (const auto error = reserveBlock(header.rawBytes))
                return *error;
            if (!decodeFseBlock(header, block.subspan(headerSize, payloadBytes), produced))
                return DecompressionError::malformed;
            produced += header.rawBytes;
            pos += headerSize + payloadBytes;
        } else {
            return DecompressionError::malformed;
        }
    }
}

bool LzfseDecoder::decodeFseBlock(const LzfseBlockHeader& header, std::span<const std::uint8_t> payload,
                                  std::size_t blockStart) {
    return decodeLiterals(header, payload.first(header.literalPayloadBytes)) &&
           decodeMatches(header, payload.subspan(header.literalPayloadBytes), blockStart);
}

bool LzfseDecoder::decodeLiterals(const LzfseBlockHeader& header, std::span<const std::uint8_t> payload) {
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
    for (std::uint32_t i = 0; i < header.literalCount; i += 4) {
        in.refill();
        literals[i + 0] = decodeSymbol(states[0], table, in);
        literals[i + 1] = decodeSymbol(states[1], table, in);
        literals[i + 2] = decodeSymbol(states[2], table, in);
        literals[i + 3] = decodeSymbol(states[3], table, in);
    }
    return !in.overrun();
}

bool LzfseDecoder::decodeMatches(const LzfseBlockHeader& header, std::span<const std::uint8_t> payload,
                                 std::size_t blockStart) {
    fse::InStream in;
    if (!in.init(payload, header.lmdBits))
        return false;
    if (header.matchCount > 0) {
        fse::buildValueDecoder(header.lFrequencies(), kLExtraBits, kLBaseValue, lTable_);
        fse::buildValueDecoder(header.mFrequencies(), kMExtraBits, kMBaseValue, mTable_);
        fse::buildValueDecoder(header.dFrequencies(), kDExtraBits, kDBaseValue, dTable_);
    }
    int lState = header.lState;
    int mState = header.mState;
    int dState = header.dState;
    std::uint8_t* const streamStart = output_.data();
    std::uint8_t* dst = streamStart + blockStart;
    std::uint8_t* const blockEnd = dst + header.rawBytes;
    const std::uint8_t* literal = literals_.data();
    const std::uint8_t* const literalEnd = literal + header.literalCount;
    std::uint32_t distance = distance_;
    for (std::uint32_t i = 0; i < header.matchCount; ++i) {
        in.refill();
        const std::uint32_t literalLength = decodeValue(lState, lTable_.data(), in);
        const std::uint32_t matchLength = decodeValue(mState, mTable_.data(), in);
        const std::uint32_t newDistance = decodeValue(dState, dTable_.data(), in);
        if (newDistance != 0) // zero repeats the previous distance
            distance = newDistance;
        if (literalLength > std::size_t(literalEnd - literal) ||
            std::size_t(literalLength) + matchLength > std::size_t(blockEnd - dst))
            return false;
        copyChunks(dst, literal, literalLength, 16);
        dst += literalLength;
        literal += literalLength;
        if (distance > std::size_t(dst - streamStart) || (matchLength > 0 && distance == 0))
            return false;
        copyMatch(dst, distance, matchLength);
        dst += matchLength;
    }
    distance_ = distance;
    return !in.overrun() && dst == blockEnd;
}

} // namespace tandrel::lzfse

/*
 * Reads and writes the header of an FSE-coded block in its two layouts. parseV1 takes each field
 * from a fixed offset of a 772-byte record and checks only that the two payload sizes add up to
 * the stored total. parseV2 unpacks the fields from three 64-bit words, then decodes the frequency
 * tables from the bit code that follows them, up to the header size stored in the third word.
 * Neither checks the fields against each other; isConsistent does that after parsing. appendV2
 * writes the packed layout, encoding frequencies with the inverse of the code parseV2 reads.
 */
#include "gateway/compression/LzfseBlockHeader.h"

#include "gateway/compression/ByteOrder.h"

#include <numeric>

namespace tandrel::lzfse {
namespace {

using byteorder::readLe16;
using byteorder::readLe32;
using byteorder::readLe64;

// Takes `width` bits starting at bit `offset`; the widths used here (3, 10, 20, 32) keep the mask
// shift below 64.
std::uint32_t field(std::uint64_t word, int offset, int width) {
    return static_cast<std::uint32_t>((word >> offset) & ((std::uint64_t(1) << width) - 1));
}

// Variable-length code of a frequency value, read from its low bits first:
// 0 -> 00, 1 -> 10, 2 -> 100, 3 -> 101, 4..7 -> 2 value bits + 011,
// 8..23 -> 4 value bits + 0111, 24..1047 -> 10 value bits + 1111.
constexpr std::array<std::uint8_t, 32> kFrequencyCodeBits = {2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14,
                                                             2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14};
// Indexed by the low five bits of the code. Entries for lengths 8 and 14 are unused because those
// values come from the bits above the 4-bit prefix.
constexpr std::array<std::uint8_t, 32> kFrequencyCodeValue = {0, 2, 1, 4, 0, 3, 1, 0, 0, 2, 1, 5, 0, 3, 1, 0,
                                                              0, 2, 1, 6, 0, 3, 1, 0, 0, 2, 1, 7, 0, 3, 1, 0};

// The low five bits choose the code length, which covers every prefix since none is longer than
// five bits. Example: bits 0b10111 (23) give length 8 and value 8 + (23 >> 4 & 0xF) = 9.
std::uint32_t decodeFrequency(std::uint32_t bits, int& length) {
    length = kFrequencyCodeBits[bits & 31];
    if (length == 8)
        return 8 + ((bits >> 4) & 0xF);
    if (length == 14)
        return 24 + ((bits >> 4) & 0x3FF);
    return kFrequencyCodeValue[bits & 31];
}

// Inverse of decodeFrequency, with the prefix in the low bits. Example: 9 gives 7 | (1 << 4) = 23
// with length 8, which decodes back to 9.
std::uint32_t encodeFrequency(std::uint32_t value, int& length) {
    if (value < 2) {
        length = 2;
        return value == 0 ? 0 : 2;
    }
    if (value < 4) {
        length = 3;
        return value == 2 ? 1 : 5;
    }
    if (value < 8) {
        length = 5;
        return 3 | ((value - 4) << 3);
    }
    if (value < 24) {
        length = 8;
        return 7 | ((value - 8) << 4);
    }
    length = 14;
    return 15 | ((value - 24) << 4);
}

// Keeps up to 32 undecoded bits in accum, refilling a whole byte whenever one more fits. Every
// code is at most 14 bits, so one refill always holds a full code when the input has it.
bool decodeFrequencies(std::span<const std::uint8_t> code, std::array<std::uint16_t, kFrequencyCount>& out) {
    if (code.empty()) { // tables left out: every frequency is zero
        out.fill(0);
        return true;
    }
    std::uint32_t accum = 0;
    int available = 0;
    std::size_t next = 0;
    for (std::uint16_t& frequency : out) {
        while (next < code.size() && available + 8 <= 32) {
            accum |= std::uint32_t(code[next++]) << available;
            available += 8;
        }
        int length = 0;
        frequency = static_cast<std::uint16_t>(decodeFrequency(accum, length));
        // The zero bits above `available` were read as part of this code, so the input ended
        // inside it.
        if (length > available)
            return false;
        accum >>= length;
        available -= length;
    }
    // The code ends in the last byte, and its padding is zero.
    return next == code.size() && available < 8 && accum == 0;
}

// A stream in use must spread its symbols over exactly stateCount states. An unused one may sum to
// less, for example all zeros.
bool tableFits(std::span<const std::uint16_t> frequencies, int stateCount, bool used) {
    const int sum = std::accumulate(frequencies.begin(), frequencies.end(), 0);
    return used ? sum == stateCount : sum <= stateCount;
}

} // namespace

std::optional<std::pair<LzfseBlockHeader, std::size_t>>
LzfseBlockHeader::parseV1(std::span<const std::uint8_t> block) {
    if (block.size() < kV1Size)
        return std::nullopt;
    const std::uint8_t* p = block.data();
    LzfseBlockHeader header;
    header.rawBytes = readLe32(p + 4);
    const std::uint32_t payloadBytes = readLe32(p + 8);
    header.literalCount = readLe32(p + 12);
    header.matchCount = readLe32(p + 16);
    header.literalPayloadBytes = readLe32(p + 20);
    header.lmdPayloadBytes = readLe32(p + 24);
    header.literalBits = static_cast<std::int32_t>(readLe32(p + 28));
    for (int i = 0; i < 4; ++i)
        header.literalStates[i] = readLe16(p + 32 + 2 * i);
    header.lmdBits = static_cast<std::int32_t>(readLe32(p + 40));
    header.lState = readLe16(p + 44);
    header.mState = readLe16(p + 46);
    header.dState = readLe16(p + 48);
    for (int i = 0; i < kFrequencyCount; ++i)
        header.frequencies[i] = readLe16(p + 50 + 2 * i);
    // Added in 64 bits, so two sizes near 2^32 cannot wrap around to equal the total.
    if (std::uint64_t(header.literalPayloadBytes) + header.lmdPayloadBytes != payloadBytes)
        return std::nullopt;
    return std::pair(header, kV1Size);
}

std::optional<std::pair<LzfseBlockHeader, std::size_t>>
LzfseBlockHeader::parseV2(std::span<const std::uint8_t> block) {
    if (block.size() < kV2FixedSize)
        return std::nullopt;
    const std::uint8_t* p = block.data();
    const std::uint64_t counts = readLe64(p + 8);
    const std::uint64_t literalFields = readLe64(p + 16);
    const std::uint64_t stateFields = readLe64(p + 24);
    // Bits no field uses must be zero.
    if ((counts >> 63) != 0 || (literalFields >> 63) != 0 || (stateFields >> 62) != 0)
        return std::nullopt;
    // The low 32 bits of the third word hold the whole header size. It must cover the fixed part
    // and lie within the block; the frequency code is the bytes in between.
    const std::size_t headerSize = field(stateFields, 0, 32);
    if (headerSize < kV2FixedSize || headerSize > block.size())
        return std::nullopt;
    LzfseBlockHeader header;
    header.rawBytes = readLe32(p + 4);
    header.literalCount = field(counts, 0, 20);
    header.literalPayloadBytes = field(counts, 20, 20);
    header.matchCount = field(counts, 40, 20);
    // Stored as 0..7. Subtracting 7 gives -7..0, and appendV2's `bits` adds the 7 back.
    header.literalBits = static_cast<int>(field(counts, 60, 3)) - 7;
    for (int i = 0; i < 4; ++i)
        header.literalStates[i] = static_cast<std::uint16_t>(field(literalFields, 10 * i, 10));
    header.lmdPayloadBytes = field(literalFields, 40, 20);
    header.lmdBits = static_cast<int>(field(literalFields, 60, 3)) - 7;
    header.lState = static_cast<std::uint16_t>(field(stateFields, 32, 10));
    header.mState = static_cast<std::uint16_t>(field(stateFields, 42, 10));
    header.dState = static_cast<std::uint16_t>(field(stateFields, 52, 10));
    if (!decodeFrequencies(block.subspan(kV2FixedSize, headerSize - kV2FixedSize), header.frequencies))
        return std::nullopt;
    return std::pair(header, headerSize);
}

bool LzfseBlockHeader::isConsistent() const {
    // A table is held to an exact sum only when its stream carries symbols. The literal table
    // needs a literal, and the L, M and D tables need a match.
    const bool literalsUsed = literalCount > 0;
    const bool matchesUsed = matchCount > 0;
    // Every literal and every sequence makes at least one byte of the block, but for the padding of
    // the four literal lanes and one sequence that may close the block empty. More is decoding work
    // that makes nothing: a stream of empty blocks would cost 50,000 decoded symbols per 128 bytes.
    const bool countsWithinOutput = std::uint64_t(literalCount) <= std::uint64_t(rawBytes) + 3 &&
                                    std::uint64_t(matchCount) <= std::uint64_t(rawBytes) + 1;
    return countsWithinOutput && literalCount <= kLiteralsPerBlock && literalCount % 4 == 0 &&
           matchCount <= kMatchesPerBlock && literalBits >= -7 && literalBits <= 0 && lmdBits >= -7 &&
           lmdBits <= 0 && literalStates[0] < kLiteralStates && literalStates[1] < kLiteralStates &&
           literalStates[2] < kLiteralStates && literalStates[3] < kLiteralStates && lState < kLStates &&
           mState < kMStates && dState < kDStates && tableFits(lFrequencies(), kLStates, matchesUsed) &&
           tableFits(mFrequencies(), kMStates, matchesUsed) &&
           tableFits(dFrequencies(), kDStates, matchesUsed) &&
           tableFits(literalFrequencies(), kLiteralStates, literalsUsed);
}

// The frequency code is built into its own buffer first because its length becomes part of the
// header size written in the third word, ahead of the code. Codes are packed low bits first and
// flushed a byte at a time. The last partial byte is padded with zeros, which decodeFrequencies
// requires at the end.
void LzfseBlockHeader::appendV2(std::vector<std::uint8_t>& out) const {
    std::vector<std::uint8_t> code;
    std::uint64_t accum = 0;
    int pending = 0;
    for (const std::uint16_t frequency : frequencies) {
        int length = 0;
        accum |= std::uint64_t(encodeFrequency(frequency, length)) << pending;
        pending += length;
        for (; pending >= 8; pending -= 8, accum >>= 8)
            code.push_back(static_cast<std::uint8_t>(accum));
    }
    if (pending > 0)
        code.push_back(static_cast<std::uint8_t>(accum));

    // Turns a start position of -7..0 into the 3-bit field 0..7.
    const auto bits = [](int finalBits) { return std::uint64_t(finalBits + 7); };
    byteorder::appendLe32(out, kV2BlockTag);
    byteorder::appendLe32(out, rawBytes);
    byteorder::appendLe64(out, std::uint64_t(literalCount) | (std::uint64_t(literalPayloadBytes) << 20) |
                                   (std::uint64_t(matchCount) << 40) | (bits(literalBits) << 60));
    byteorder::appendLe64(out, std::uint64_t(literalStates[0]) | (std::uint64_t(literalStates[1]) << 10) |
                                   (std::uint64_t(literalStates[2]) << 20) |
                                   (std::uint64_t(literalStates[3]) << 30) |
                                   (std::uint64_t(lmdPayloadBytes) << 40) | (bits(lmdBits) << 60));
    // The header size is 32 plus the code bytes, the value parseV2 reads back from these low 32
    // bits to find where the code ends.
    byteorder::appendLe64(out, std::uint64_t(kV2FixedSize + code.size()) | (std::uint64_t(lState) << 32) |
                                   (std::uint64_t(mState) << 42) | (std::uint64_t(dState) << 52));
    out.insert(out.end(), code.begin(), code.end());
}

} // namespace tandrel::lzfse

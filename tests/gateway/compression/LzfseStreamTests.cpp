// The LZFSE decoder reads every block kind of the format exactly as laid out (streams written here
// field by field), rejects any field out of its range, and the encoder writes "bvx2" blocks with
// "bvx-" for data that does not shrink.

#include "SamplePayloads.h"
#include "StreamBlocks.h"
#include "gateway/compression/ByteOrder.h"
#include "gateway/compression/Compression.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace tandrel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using byteorder::appendLe32;
using byteorder::appendLe64;

void appendTag(Bytes& out, const char (&tag)[5]) {
    appendLe32(out, byteorder::tag(tag));
}
void appendLe16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void appendText(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

DecompressionResult decodeLzfse(const Bytes& stream) {
    return decompress(CompressionAlgorithm::lzfse, stream);
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// One FSE-coded block, small enough to follow by hand. Every table has two symbols of half the
// states each, so a state below the half names the first symbol and each read takes one bit.
//   literals: 'a' (states 0-511), 'b' (512-1023); lanes start in states 0, 512, 0, 600 -> "abab"
//   L: 0 (states 0-31), 4 (32-63)   M: 4 (0-31), 6 (32-63)   D: 0 (0-127), 2 (128-255)
//   first sequence from L 32, M 40, D 128: 4 literals, match 6 at distance 2
//   its reads lead to L 0-1, M 16-17, D 0-1: no literals, match 4 at the repeated distance 2
// Decoded: "abab" + "ababab" + "abab".
struct HandBlock {
    std::uint32_t rawBytes = 14;
    std::uint32_t literalCount = 4;
    std::uint32_t matchCount = 2;
    std::int32_t literalBits = -4; // 4 bits used in the literal byte
    std::uint16_t literalStates[4] = {0, 512, 0, 600};
    std::int32_t lmdBits = -2; // 6 bits used in the L, M, D byte
    std::uint16_t lState = 32, mState = 40, dState = 128;
    std::vector<std::uint16_t> frequencies = [] {
        std::vector<std::uint16_t> f(20 + 20 + 64 + 256, 0);
        f[0] = 32;
        f[4] = 32; // L
        f[20 + 4] = 32;
        f[20 + 6] = 32; // M
        f[40 + 0] = 128;
        f[40 + 2] = 128; // D
        f[104 + 'a'] = 512;
        f[104 + 'b'] = 512; // literals
        return f;
    }();
    std::uint8_t literalPayload = 0x05; // any low 4 bits decode the same; the top 4 are padding
    std::uint8_t lmdPayload = 0x2A;

    static constexpr const char* kDecoded = "ababababababab";

    Bytes v1() const {
        Bytes out;
        appendTag(out, "bvx1");
        appendLe32(out, rawBytes);
        appendLe32(out, 2); // payload bytes
        appendLe32(out, literalCount);
        appendLe32(out, matchCount);
        appendLe32(out, 1); // literal payload bytes
        appendLe32(out, 1); // L, M, D payload bytes
        appendLe32(out, static_cast<std::uint32_t>(literalBits));
        for (std::uint16_t state : literalStates)
            appendLe16(out, state);
        appendLe32(out, static_cast<std::uint32_t>(lmdBits));
        appendLe16(out, lState);
        appendLe16(out, mState);
        appendLe16(out, dState);
        for (std::uint16_t frequency : frequencies)
            appendLe16(out, frequency);
        appendLe16(out, 0); // alignment of the header record
        EXPECT_EQ(out.size(), 772u);
        out.push_back(literalPayload);
        out.push_back(lmdPayload);
        return out;
    }

    // The frequency code as the format lists it, lowest bit first.
    static void appendFrequencyCode(std::vector<bool>& bits, std::uint32_t value) {
        const auto push = [&](std::uint32_t code, int length) {
            for (int i = 0; i < length; ++i)
                bits.push_back((code >> i) & 1);
        };
        if (value == 0)
            push(0b00, 2);
        else if (value == 1)
            push(0b10, 2);
        else if (value == 2)
            push(0b001, 3);
        else if (value == 3)
            push(0b101, 3);
        else if (value < 8)
            push(0b011 | ((value - 4) << 3), 5);
        else if (value < 24)
            push(0b0111 | ((value - 8) << 4), 8);
        else
            push(0b1111 | ((value - 24) << 4), 14);
    }

    Bytes v2(std::uint64_t extraCountBits = 0) const {
        std::vector<bool> bits;
        for (std::uint16_t frequency : frequencies)
            appendFrequencyCode(bits, frequency);
        Bytes code((bits.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < bits.size(); ++i)
            code[i / 8] |= static_cast<std::uint8_t>(bits[i] << (i % 8));

        Bytes out;
        appendTag(out, "bvx2");
        appendLe32(out, rawBytes);
        appendLe64(out, extraCountBits | literalCount | (1ull << 20) | (std::uint64_t(matchCount) << 40) |
                            (std::uint64_t(literalBits + 7) << 60));
        appendLe64(out, literalStates[0] | (std::uint64_t(literalStates[1]) << 10) |
                            (std::uint64_t(literalStates[2]) << 20) |
                            (std::uint64_t(literalStates[3]) << 30) | (1ull << 40) |
                            (std::uint64_t(lmdBits + 7) << 60));
        appendLe64(out, (32 + code.size()) | (std::uint64_t(lState) << 32) | (std::uint64_t(mState) << 42) |
                            (std::uint64_t(dState) << 52));
        out.insert(out.end(), code.begin(), code.end());
        out.push_back(literalPayload);
        out.push_back(lmdPayload);
        return out;
    }
};

Bytes endOfStream() {
    return bytesOf("bvx$");
}

Bytes stream(std::initializer_list<Bytes> blocks) {
    Bytes out;
    for (const Bytes& block : blocks)
        out.insert(out.end(), block.begin(), block.end());
    return out;
}

Bytes storedBlock(const std::string& text) {
    Bytes out;
    appendTag(out, "bvx-");
    appendLe32(out, static_cast<std::uint32_t>(text.size()));
    appendText(out, text);
    return out;
}

Bytes lzvnBlock(std::uint32_t rawBytes, const Bytes& payload) {
    Bytes out;
    appendTag(out, "bvxn");
    appendLe32(out, rawBytes);
    appendLe32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

const Bytes kLzvnEnd = {0x06, 0, 0, 0, 0, 0, 0, 0};

void appendMatch(std::string& out, std::size_t distance, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        out.push_back(out[out.size() - distance]);
}

TEST(LzfseDecoder, ReadsAnFseBlockInBothHeaderLayouts) {
    const HandBlock block;
    for (const Bytes& encoded : {block.v1(), block.v2()}) {
        const DecompressionResult result = decodeLzfse(stream({encoded, endOfStream()}));
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.bytes(), bytesOf(HandBlock::kDecoded));
    }
}

TEST(LzfseDecoder, ReadsEveryLzvnOpcode) {
    Bytes payload;
    std::string expected;
    const auto literals = [&](const std::string& text) {
        appendText(payload, text);
        expected += text;
    };
    payload.push_back(0xE3); // small literal run
    literals("abc");
    payload.insert(payload.end(), {0xE0, 0x00}); // large literal run: 16 + 0
    literals("0123456789ABCDEF");
    payload.insert(payload.end(), {0x40, 19}); // small distance: L 1, M 3, D 19
    literals("x");
    appendMatch(expected, 19, 3);
    payload.insert(payload.end(), {0xA4, 0x0D, 0x00}); // medium distance: L 0, M 20, D 3
    appendMatch(expected, 3, 20);
    payload.insert(payload.end(), {0x97, 40, 0}); // large distance: L 2, M 5, D 40
    literals("yz");
    appendMatch(expected, 40, 5);
    payload.push_back(0x4E); // previous distance: L 1, M 4
    literals("q");
    appendMatch(expected, 40, 4);
    payload.push_back(0xF5); // small match: 5 at the previous distance
    appendMatch(expected, 40, 5);
    payload.insert(payload.end(), {0xF0, 0x04}); // large match: 16 + 4
    appendMatch(expected, 40, 20);
    payload.insert(payload.end(), {0x0E, 0x16}); // nops
    payload.insert(payload.end(), kLzvnEnd.begin(), kLzvnEnd.end());

    const auto raw = static_cast<std::uint32_t>(expected.size());
    const DecompressionResult result = decodeLzfse(stream({lzvnBlock(raw, payload), endOfStream()}));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.bytes(), bytesOf(expected));
}

TEST(LzfseDecoder, ReadsMixedBlocksWithMatchesIntoEarlierBlocks) {
    // The LZVN block starts with a match reaching back over both FSE blocks into the stored block:
    // L 0, M 5, D 11 + 14 + 14.
    Bytes lzvn = {0x10, 11 + 14 + 14};
    lzvn.insert(lzvn.end(), kLzvnEnd.begin(), kLzvnEnd.end());
    const HandBlock fse;
    const DecompressionResult result = decodeLzfse(
        stream({storedBlock("hello world"), fse.v1(), fse.v2(), lzvnBlock(5, lzvn), endOfStream()}));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.bytes(),
              bytesOf(std::string("hello world") + HandBlock::kDecoded + HandBlock::kDecoded + "hello"));
}

TEST(LzfseDecoder, RejectsFseBlocksWithAnyFieldOutOfRange) {
    const struct {
        const char* name;
        std::function<void(HandBlock&)> change;
    } cases[] = {
        {"literal count not a multiple of 4", [](HandBlock& b) { b.literalCount = 5; }},
        {"more literals than a block holds", [](HandBlock& b) { b.literalCount = 40004; }},
        {"more matches than a block holds", [](HandBlock& b) { b.matchCount = 10001; }},
        {"a table not filling its states", [](HandBlock& b) { b.frequencies[0] = 31; }},
        {"a table overfilling its states", [](HandBlock& b) { b.frequencies[104 + 'c'] = 1; }},
        {"an L state outside its table", [](HandBlock& b) { b.lState = 64; }},
        {"a D state outside its table", [](HandBlock& b) { b.dState = 256; }},
        {"a raw size the sequences do not fill", [](HandBlock& b) { b.rawBytes = 15; }},
        {"a raw size the sequences overrun", [](HandBlock& b) { b.rawBytes = 13; }},
        {"padding bits set above the literal bits", [](HandBlock& b) { b.literalPayload = 0x15; }},
        {"more L, M, D bits read than written", [](HandBlock& b) { b.lmdBits = -3; }},
        {"a match before any distance",
         [](HandBlock& b) { b.frequencies[40 + 2] = 0, b.frequencies[40] = 256; }},
        {"more literals used than decoded",
         [](HandBlock& b) { b.frequencies[4] = 0, b.frequencies[19] = 32; }},
    };
    for (const auto& testCase : cases) {
        HandBlock block;
        testCase.change(block);
        EXPECT_FALSE(decodeLzfse(stream({block.v2(), endOfStream()})).ok()) << testCase.name << " (bvx2)";
        EXPECT_FALSE(decodeLzfse(stream({block.v1(), endOfStream()})).ok()) << testCase.name << " (bvx1)";
    }
    EXPECT_FALSE(decodeLzfse(stream({HandBlock().v2(1ull << 63), endOfStream()})).ok())
        << "unused header bits";
    Bytes v1 = HandBlock().v1();
    v1[8] = 3; // payload size not the sum of the two payloads
    EXPECT_FALSE(decodeLzfse(stream({v1, endOfStream()})).ok());
}

// A block that decodes to nothing, its every table of one symbol, so that its symbols take no bits.
HandBlock idleBlock(std::uint32_t literals, std::uint32_t sequences) {
    HandBlock block;
    block.rawBytes = 0;
    block.literalCount = literals;
    block.matchCount = sequences;
    std::fill(block.frequencies.begin(), block.frequencies.end(), 0);
    block.frequencies[0] = 64;           // L 0
    block.frequencies[20] = 64;          // M 0
    block.frequencies[40] = 256;         // D 0, the previous distance
    block.frequencies[104 + 'a'] = 1024; // literals
    return block;
}

// Symbols cost decoding whether or not they make output: a block holds no more literals and
// sequences than its output needs (but for the lanes' padding and one closing sequence), so that a
// stream of empty blocks cannot keep a reader working for nothing.
TEST(LzfseDecoder, RefusesBlocksHoldingMoreSymbolsThanTheirOutputNeeds) {
    EXPECT_TRUE(decodeLzfse(stream({idleBlock(0, 1).v2(), endOfStream()})).ok());
    const std::pair<std::uint32_t, std::uint32_t> refused[] = {{4, 1}, {40000, 1}, {0, 2}, {0, 10000}};
    for (const auto& [literals, sequences] : refused) {
        const HandBlock block = idleBlock(literals, sequences);
        for (const Bytes& encoded : {block.v1(), block.v2()})
            EXPECT_FALSE(decodeLzfse(stream({encoded, endOfStream()})).ok())
                << literals << " literals, " << sequences << " sequences";
    }
}

// A prefix ending inside an FSE block decodes its sequences up to the prefix: a fault among them is
// an error, one after the prefix is not read, and the block still owes what it claims.
TEST(LzfseDecoder, APrefixOfAnFseBlockChecksTheSequencesItDecodes) {
    const auto claimingMore = [](const std::function<void(HandBlock&)>& change) {
        HandBlock block;
        block.rawBytes = 1000;
        change(block);
        return block;
    };
    const struct {
        const char* name;
        HandBlock block;
        std::size_t length;
        const char* prefix; // null: an error
    } cases[] = {
        {"literals and a match", claimingMore([](HandBlock&) {}), 7, "abababa"},
        {"into the second match", claimingMore([](HandBlock&) {}), 12,
         "ababababab"
         "ab"},
        {"sequences ending before the prefix", claimingMore([](HandBlock&) {}), 15, nullptr},
        {"a match before any distance, reached",
         claimingMore([](HandBlock& b) { b.frequencies[40 + 2] = 0, b.frequencies[40] = 256; }), 5, nullptr},
        {"a match before any distance, after the prefix",
         claimingMore([](HandBlock& b) { b.frequencies[40 + 2] = 0, b.frequencies[40] = 256; }), 4, "abab"},
        {"more literals used than decoded",
         claimingMore([](HandBlock& b) { b.frequencies[4] = 0, b.frequencies[19] = 32; }), 1, nullptr},
        {"padding bits set above the literal bits",
         claimingMore([](HandBlock& b) { b.literalPayload = 0x15; }), 1, nullptr},
    };
    for (const auto& [name, block, length, prefix] : cases) {
        for (const Bytes& encoded : {block.v1(), block.v2()}) {
            const DecompressionResult result =
                decompressPrefix(CompressionAlgorithm::lzfse, stream({encoded, endOfStream()}), length);
            if (prefix == nullptr) {
                EXPECT_FALSE(result.ok()) << name;
                continue;
            }
            ASSERT_TRUE(result.ok()) << name;
            EXPECT_EQ(result.bytes(), bytesOf(prefix)) << name;
            EXPECT_FALSE(result.whole()) << name;
        }
    }
}

TEST(LzfseDecoder, RejectsLzvnPayloadsOutsideTheOpcodeTable) {
    // Each raw size is what the opcodes would give if they were accepted.
    const struct {
        Bytes ops;
        std::uint32_t rawBytes;
    } cases[] = {
        {{0x1E}, 0},                              // undefined (no literals, low bits 110)
        {{0xE1, 'a', 0x70, 1, 'b'}, 11},          // undefined row 0x70-0x7F
        {{0xE1, 'a', 0xD0, 1, 'b', 'c', 'd'}, 9}, // undefined row 0xD0-0xDF
        {{0xE1, 'a', 0x46, 'b'}, 5},              // previous distance before any distance
        {{0xE1, 'a', 0x00, 5}, 4},                // distance beyond the output
        {{0xE2, 'a'}, 2},                         // literals running into the end opcode
    };
    for (const auto& [ops, rawBytes] : cases) {
        Bytes payload = ops;
        payload.insert(payload.end(), kLzvnEnd.begin(), kLzvnEnd.end());
        EXPECT_FALSE(decodeLzfse(stream({lzvnBlock(rawBytes, payload), endOfStream()})).ok());
    }
    // The end-of-stream opcode must close the payload and the block.
    Bytes early = {0xE1, 'a'};
    early.insert(early.end(), kLzvnEnd.begin(), kLzvnEnd.end());
    EXPECT_FALSE(decodeLzfse(stream({lzvnBlock(2, early), endOfStream()})).ok());
    early.push_back(0);
    EXPECT_FALSE(decodeLzfse(stream({lzvnBlock(1, early), endOfStream()})).ok());
    early.pop_back();
    EXPECT_TRUE(decodeLzfse(stream({lzvnBlock(1, early), endOfStream()})).ok());
}

TEST(LzfseDecoder, RejectsBrokenStreamFraming) {
    EXPECT_FALSE(decodeLzfse(storedBlock("no end")).ok());
    EXPECT_FALSE(decodeLzfse(stream({storedBlock("x"), endOfStream(), bytesOf("x")})).ok());
    EXPECT_FALSE(decodeLzfse(stream({bytesOf("bvx3"), endOfStream()})).ok());
    Bytes shortStored = storedBlock("abc");
    shortStored[4] = 200; // stored size beyond the input
    EXPECT_FALSE(decodeLzfse(stream({shortStored, endOfStream()})).ok());
    EXPECT_TRUE(decodeLzfse(endOfStream()).ok());
}

std::vector<std::string> blockTags(const Bytes& encoded) {
    std::vector<std::string> tags;
    for (const samples::StreamBlock& block : samples::lzfseBlocks(encoded))
        tags.push_back(block.tag);
    return tags;
}

TEST(LzfseEncoder, WritesFseBlocksForCompressibleData) {
    const Bytes json = samples::screenStateJson(100 * 1024);
    const Bytes encoded = compress(CompressionAlgorithm::lzfse, json);
    const std::vector<std::string> tags = blockTags(encoded);
    ASSERT_GE(tags.size(), 2u);
    EXPECT_EQ(tags.back(), "bvx$");
    for (std::size_t i = 0; i + 1 < tags.size(); ++i)
        EXPECT_EQ(tags[i], "bvx2");
}

TEST(LzfseEncoder, StoresDataThatDoesNotShrink) {
    const Bytes random = samples::randomBytes(100000, 5);
    const Bytes encoded = compress(CompressionAlgorithm::lzfse, random);
    for (const std::string& tag : blockTags(encoded))
        EXPECT_TRUE(tag == "bvx-" || tag == "bvx$") << tag;
    EXPECT_LE(encoded.size(), random.size() + 8 * (random.size() / 40000 + 1) + 4);
}

TEST(LzfseEncoder, SplitsBlocksAtTheSequenceLimit) {
    // Words from a small vocabulary: many short matches, so blocks fill up with sequences.
    static const char* const words[] = {"alpha", "beta", "gamma", "delta", "layer", "slide", "cue", "screen"};
    std::mt19937 random(9);
    std::string text;
    while (text.size() < 400000)
        text += std::string(words[random() % 8]) + (random() % 3 == 0 ? ", " : " ");
    const Bytes input = bytesOf(text);
    const Bytes encoded = compress(CompressionAlgorithm::lzfse, input);
    const std::vector<std::string> tags = blockTags(encoded);
    EXPECT_GE(std::count(tags.begin(), tags.end(), "bvx2"), 3);
    const DecompressionResult result = decodeLzfse(encoded);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.bytes(), input);
}

} // namespace
} // namespace tandrel

// A prefix of any stream is the start of its whole output, says whether it is all of it, is produced
// without decoding the rest whatever size the stream claims, and is had without the input past what
// it needs, while a fault inside it is still an error.

#include "AlgorithmCases.h"
#include "PrefixBombs.h"
#include "SamplePayloads.h"
#include "StreamBlocks.h"
#include "gateway/compression/ByteOrder.h"
#include "gateway/compression/Compression.h"
#include "support/Seeds.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace tandrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes startOf(const Bytes& bytes, std::size_t length) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
}

// Text of the gateway's kind, a phrase repeated, random bytes, or text then random bytes; sizes from
// 0 to 1 MiB, spread evenly over their orders of magnitude, the first two over 512 KiB.
Bytes seededPayload(std::mt19937& random, int index) {
    const std::size_t size =
        index < 2 ? (512 << 10) + random() % (512 << 10)
                  : static_cast<std::size_t>(
                        std::exp(std::uniform_real_distribution<>(0, std::log(1 << 20))(random))) -
                        1;
    const unsigned seed = random();
    switch (random() % 4) {
    case 0:
        return startOf(samples::screenStateJson(size + 100), size);
    case 1:
        return samples::repetitiveText(size);
    case 2:
        return samples::randomBytes(size, seed);
    default: {
        Bytes mixed = startOf(samples::screenStateJson(size / 2 + 100), size / 2);
        const Bytes tail = samples::randomBytes(size - mixed.size(), seed);
        mixed.insert(mixed.end(), tail.begin(), tail.end());
        return mixed;
    }
    }
}

// Where the stream's blocks end in its output, for the algorithms with blocks.
std::vector<std::size_t> blockEnds(CompressionAlgorithm algorithm, const Bytes& stream) {
    std::vector<samples::StreamBlock> blocks;
    if (algorithm == CompressionAlgorithm::lzfse)
        blocks = samples::lzfseBlocks(stream);
    else if (algorithm == CompressionAlgorithm::lz4)
        blocks = samples::lz4Blocks(stream);
    std::vector<std::size_t> ends;
    std::size_t end = 0;
    for (const samples::StreamBlock& block : blocks)
        ends.push_back(end += block.rawBytes);
    return ends;
}

// Empty, one byte, around each block's end and the whole output, past it, and a few at random.
std::vector<std::size_t> prefixLengths(CompressionAlgorithm algorithm, const Bytes& stream, std::size_t size,
                                       std::mt19937& random) {
    std::vector<std::size_t> lengths = {0, 1, size, size + 1, std::numeric_limits<std::size_t>::max()};
    for (const std::size_t end : blockEnds(algorithm, stream))
        for (const std::size_t length : {end - 1, end, end + 1})
            if (end > 0)
                lengths.push_back(length);
    for (int i = 0; i < 3; ++i)
        lengths.push_back(random() % (size + 1));
    return lengths;
}

class Prefix : public testing::TestWithParam<CompressionAlgorithm> {};

TEST_P(Prefix, IsTheStartOfTheWholeOutputAndWholeExactlyWhenItHasItAll) {
    const CompressionAlgorithm algorithm = GetParam();
    for (const std::uint32_t seed : testSeeds({1234 + static_cast<std::uint32_t>(algorithm)})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        for (int index = 0; index < 14; ++index) {
            const Bytes payload = seededPayload(random, index);
            const Bytes stream = compress(algorithm, payload);
            const DecompressionResult all = decompress(algorithm, stream, payload.size());
            ASSERT_TRUE(all.ok() && all.bytes() == payload) << "payload " << index;
            for (const std::size_t length : prefixLengths(algorithm, stream, payload.size(), random)) {
                SCOPED_TRACE("payload " + std::to_string(index) + " of " + std::to_string(payload.size()) +
                             " bytes, prefix " + std::to_string(length));
                const DecompressionResult prefix = decompressPrefix(algorithm, stream, length);
                ASSERT_TRUE(prefix.ok()) << describe(prefix.error());
                EXPECT_EQ(prefix.whole(), length >= payload.size());
                EXPECT_TRUE(prefix.bytes() == startOf(payload, length));
                if (length < payload.size()) { // only the prefix was ever held, give or take a doubling
                    EXPECT_LE(prefix.bytes().capacity(), 2 * length + 64);
                }
            }
        }
    }
}

TEST_P(Prefix, NeedsNoInputPastItsOwnAndIgnoresDamageThere) {
    const CompressionAlgorithm algorithm = GetParam();
    const Bytes json = samples::screenStateJson(300 * 1024);
    const Bytes stream = compress(algorithm, json);
    constexpr std::size_t kLength = 20000;
    const Bytes expected = startOf(json, kLength);
    const auto givesThePrefix = [&](std::span<const std::uint8_t> input) {
        const DecompressionResult result = decompressPrefix(algorithm, input, kLength);
        return result.ok() && !result.whole() && result.bytes() == expected;
    };

    // Cut short, the stream gives the prefix from some length on and an error before it.
    std::optional<std::size_t> enough;
    for (std::size_t length = 0; length <= stream.size(); length += 1 + stream.size() / 400) {
        const std::span<const std::uint8_t> cut = std::span(stream).first(length);
        if (givesThePrefix(cut)) {
            enough = enough.value_or(length);
            continue;
        }
        EXPECT_FALSE(enough) << "cut at " << length << " after the prefix came whole at " << *enough;
        const DecompressionResult result = decompressPrefix(algorithm, cut, kLength);
        // A bare LZ4 block cut after a run of literals is a shorter block in its own right.
        const bool shorterBlock = algorithm == CompressionAlgorithm::lz4Raw && result.ok() &&
                                  result.whole() && result.bytes() == startOf(json, result.bytes().size());
        EXPECT_TRUE(!result.ok() || shorterBlock) << "cut at " << length;
    }
    ASSERT_TRUE(enough);
    // Block streams need no more than the blocks up to the one the prefix ends in; the others about
    // their share.
    const std::vector<samples::StreamBlock> blocks =
        algorithm == CompressionAlgorithm::lzfse ? samples::lzfseBlocks(stream)
        : algorithm == CompressionAlgorithm::lz4 ? samples::lz4Blocks(stream)
                                                 : std::vector<samples::StreamBlock>{};
    std::size_t needed = stream.size() / 4;
    for (std::size_t i = 0, end = 0; i < blocks.size() && end <= kLength; ++i) {
        end += blocks[i].rawBytes;
        needed = blocks[i].end;
    }
    EXPECT_TRUE(givesThePrefix(std::span(stream).first(needed)));

    // Whatever comes after that is not read: other bytes, more bytes, or none.
    Bytes damaged = stream;
    for (std::size_t i = std::min(*enough, needed); i < damaged.size(); ++i)
        damaged[i] ^= 0xA5;
    EXPECT_TRUE(givesThePrefix(damaged));
    Bytes longer = stream;
    longer.insert(longer.end(), 100, 0xEE);
    EXPECT_TRUE(givesThePrefix(longer));
    // Still, asked for all of it, the stream is read to its end and checked.
    EXPECT_FALSE(decompressPrefix(algorithm, damaged, json.size()).ok());
}

INSTANTIATE_TEST_SUITE_P(Algorithms, Prefix, testing::ValuesIn(samples::everyAlgorithm),
                         samples::algorithmCaseName);

TEST(PrefixBombs, GiveTheirStartHoldingNoMoreThanIt) {
    for (const samples::PrefixBomb& bomb : samples::prefixBombs()) {
        SCOPED_TRACE(bomb.name);
        const DecompressionResult prefix =
            decompressPrefix(bomb.algorithm, bomb.stream, samples::kBombPrefix);
        ASSERT_TRUE(prefix.ok()) << describe(prefix.error());
        EXPECT_FALSE(prefix.whole());
        EXPECT_TRUE(prefix.bytes() == bomb.start);
        // Decoding the block it claims, or the stream's true output, would have held far more.
        EXPECT_LE(prefix.bytes().capacity(), 2 * samples::kBombPrefix + 64);
        const DecompressionResult refused = decompress(bomb.algorithm, bomb.stream);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), DecompressionError::outputTooLarge);
    }
}

// Streams with a fault at a known place in their output: a prefix that reaches it is an error, one
// that ends before it is not. Each block claims far more than its payload holds, so the prefix
// always ends inside a block that is decoded only in part.
TEST(PrefixFaults, AnErrorInsideThePrefixIsAnErrorAndOnePastItIsNot) {
    const auto lzvn = [](Bytes ops) {
        ops.insert(ops.end(), {0x06, 0, 0, 0, 0, 0, 0, 0});
        return samples::oneBlockStream("bvxn", {1000, static_cast<std::uint32_t>(ops.size())}, ops, "bvx$");
    };
    const auto lz4 = [](const Bytes& block) {
        return samples::oneBlockStream("bv41", {1000, static_cast<std::uint32_t>(block.size())}, block,
                                       "bv4$");
    };
    // LZ4: "abc", then a match of 4 at distance 5, before any byte it could copy; then "vwxyz".
    const Bytes lz4BadDistance = {0x30, 'a', 'b', 'c', 5, 0, 0x50, 'v', 'w', 'x', 'y', 'z'};
    Bytes lz4Good = lz4BadDistance;
    lz4Good[4] = 3;
    const Bytes json = samples::screenStateJson(6000);
    const auto firstByteBroken = [&](CompressionAlgorithm algorithm) {
        Bytes stream = compress(algorithm, json);
        stream[0] = 0xFF; // no tag, block type or magic number starts so
        return stream;
    };
    const struct {
        const char* name;
        CompressionAlgorithm algorithm;
        Bytes stream;
        std::size_t length;
        std::optional<std::string> prefix; // none: an error
    } cases[] = {
        {"lzvn distance past the start", CompressionAlgorithm::lzfse, lzvn({0xE1, 'a', 0x00, 5}), 3,
         std::nullopt},
        {"lzvn distance past the start, after the prefix", CompressionAlgorithm::lzfse,
         lzvn({0xE1, 'a', 0x00, 5}), 1, "a"},
        {"lzvn undefined opcode", CompressionAlgorithm::lzfse, lzvn({0xE3, 'a', 'b', 'c', 0x1E}), 4,
         std::nullopt},
        {"lzvn undefined opcode, after the prefix", CompressionAlgorithm::lzfse,
         lzvn({0xE3, 'a', 'b', 'c', 0x1E}), 3, "abc"},
        {"lzvn payload ends before the prefix", CompressionAlgorithm::lzfse, lzvn({0xE3, 'a', 'b', 'c'}), 4,
         std::nullopt},
        {"lz4 distance past the start", CompressionAlgorithm::lz4, lz4(lz4BadDistance), 5, std::nullopt},
        {"lz4 good distance", CompressionAlgorithm::lz4, lz4(lz4Good), 5, "abcab"},
        {"lz4 block ends before the prefix", CompressionAlgorithm::lz4, lz4(lz4Good), 13, std::nullopt},
        {"stored lz4 block", CompressionAlgorithm::lz4,
         samples::oneBlockStream("bv4-", {5}, Bytes{'h', 'e', 'l', 'l', 'o'}, "bv4$"), 3, "hel"},
        {"lz4Raw distance past the start", CompressionAlgorithm::lz4Raw, lz4BadDistance, 5, std::nullopt},
        {"lz4Raw good distance", CompressionAlgorithm::lz4Raw, lz4Good, 5, "abcab"},
        {"lzfse first byte", CompressionAlgorithm::lzfse, firstByteBroken(CompressionAlgorithm::lzfse), 100,
         std::nullopt},
        {"zlib first byte", CompressionAlgorithm::zlib, firstByteBroken(CompressionAlgorithm::zlib), 100,
         std::nullopt},
        {"lzma first byte", CompressionAlgorithm::lzma, firstByteBroken(CompressionAlgorithm::lzma), 100,
         std::nullopt},
        {"lz4 first byte", CompressionAlgorithm::lz4, firstByteBroken(CompressionAlgorithm::lz4), 100,
         std::nullopt},
    };
    for (const auto& [name, algorithm, stream, length, prefix] : cases) {
        const DecompressionResult result = decompressPrefix(algorithm, stream, length);
        if (!prefix) {
            EXPECT_FALSE(result.ok()) << name;
            continue;
        }
        ASSERT_TRUE(result.ok()) << name << ": " << describe(result.error());
        EXPECT_EQ(std::string(result.bytes().begin(), result.bytes().end()), *prefix) << name;
        EXPECT_FALSE(result.whole()) << name;
    }
}

} // namespace
} // namespace tandrel

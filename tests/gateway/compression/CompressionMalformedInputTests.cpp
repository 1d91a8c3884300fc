// Outside input never crashes a decompressor: truncated, corrupted and oversized streams of every
// algorithm give a typed error, and streams that claim a huge output fail before allocating it.

#include "AlgorithmCases.h"
#include "SamplePayloads.h"
#include "gateway/compression/ByteOrder.h"
#include "gateway/compression/Compression.h"
#include "support/Seeds.h"

#include <gtest/gtest.h>
#include <lzma.h>
#include <random>

namespace tandrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

class MalformedInput : public testing::TestWithParam<CompressionAlgorithm> {};

TEST_P(MalformedInput, EveryTruncationFails) {
    const Bytes json = samples::screenStateJson(6000);
    const Bytes compressed = compress(GetParam(), json);
    for (std::size_t length = 0; length < compressed.size(); ++length) {
        const DecompressionResult result = decompress(GetParam(), std::span(compressed).first(length));
        // A bare LZ4 block has no end mark: a cut after a literal run is itself a valid, shorter block.
        if (GetParam() == CompressionAlgorithm::lz4Raw && result.ok()) {
            EXPECT_NE(result.bytes(), json) << "length " << length;
        } else {
            EXPECT_FALSE(result.ok()) << "length " << length;
        }
    }
}

TEST_P(MalformedInput, CorruptedBytesNeverCrash) {
    const Bytes json = samples::screenStateJson(6000);
    const Bytes compressed = compress(GetParam(), json);
    for (const std::uint32_t seed : testSeeds({7})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        for (int trial = 0; trial < 3000; ++trial) {
            Bytes damaged = compressed;
            const int flips = 1 + trial % 4;
            for (int i = 0; i < flips; ++i)
                damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            const DecompressionResult result = decompress(GetParam(), damaged, 64 * 1024);
            if (result.ok()) {
                EXPECT_LE(result.bytes().size(), 64u * 1024);
            }
        }
    }
}

TEST_P(MalformedInput, GarbageAndEmptyInputFail) {
    EXPECT_FALSE(decompress(GetParam(), Bytes{}).ok());
    const Bytes random = samples::randomBytes(1000, 11);
    const DecompressionResult result = decompress(GetParam(), random);
    if (GetParam() != CompressionAlgorithm::lz4Raw) { // any byte string may parse as LZ4 sequences
        EXPECT_FALSE(result.ok());
    }
}

TEST_P(MalformedInput, TrailingBytesAfterTheStreamFail) {
    Bytes compressed = compress(GetParam(), samples::screenStateJson(3000));
    compressed.push_back(0);
    if (GetParam() != CompressionAlgorithm::lz4Raw) { // the last literal run of a bare block just grows
        EXPECT_FALSE(decompress(GetParam(), compressed).ok());
    }
}

TEST_P(MalformedInput, AHugeOutputIsRefusedAtTheCap) {
    const Bytes zeros(32 * 1024 * 1024, 0);
    const Bytes compressed = compress(GetParam(), zeros);
    const DecompressionResult result = decompress(GetParam(), compressed, 1024 * 1024);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), DecompressionError::outputTooLarge);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, MalformedInput, testing::ValuesIn(samples::everyAlgorithm),
                         samples::algorithmCaseName);

// Streams whose size fields claim 4 GiB: refused from the header alone (stored blocks, which
// would have to carry the bytes, as malformed).
TEST(OutputCap, SizeFieldsClaimingFourGigabytesFailAtOnce) {
    const auto block = [](const char* tag, std::initializer_list<std::uint32_t> fields, std::size_t payload) {
        Bytes bytes(tag, tag + 4);
        for (std::uint32_t field : fields)
            byteorder::appendLe32(bytes, field);
        bytes.resize(bytes.size() + payload, 0);
        return bytes;
    };
    const struct {
        CompressionAlgorithm algorithm;
        Bytes stream;
        DecompressionError error;
    } cases[] = {
        {CompressionAlgorithm::lzfse, block("bvxn", {0xFFFFFFFF, 16}, 16),
         DecompressionError::outputTooLarge},
        {CompressionAlgorithm::lzfse, block("bvx-", {0xFFFFFFFF}, 64), DecompressionError::malformed},
        {CompressionAlgorithm::lz4, block("bv41", {0xFFFFFFFF, 16}, 16), DecompressionError::outputTooLarge},
        {CompressionAlgorithm::lz4, block("bv4-", {0xFFFFFFFF}, 64), DecompressionError::malformed},
    };
    for (const auto& [algorithm, stream, error] : cases) {
        const DecompressionResult result = decompress(algorithm, stream);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), error);
    }

    // A bare LZ4 block whose match length runs on for 1 MiB of 255s claims about 256 MiB.
    Bytes raw = {0x1F, 'a', 1, 0};
    raw.resize(raw.size() + (1 << 20), 255);
    raw.push_back(0);
    const DecompressionResult result = decompress(CompressionAlgorithm::lz4Raw, raw);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), DecompressionError::outputTooLarge);
}

// An xz stream of `text` whose block header declares the LZMA2 dictionary `dictionaryByte` codes
// ((2 | b & 1) << (b / 2 + 11) bytes): what presets 7 to 9 write, without their encoders' memory.
Bytes xzDeclaringDictionary(const Bytes& text, std::uint8_t dictionaryByte) {
    Bytes stream = compress(CompressionAlgorithm::lzma, text);
    constexpr std::size_t header = 12; // after the stream header
    const std::size_t headerSize = (stream[header] + 1u) * 4;
    std::size_t at = header + 2;
    for (std::uint8_t sizeFlag : {0x40, 0x80}) // compressed and uncompressed sizes, when present
        if (stream[header + 1] & sizeFlag)
            while (stream[at++] & 0x80) {
            }
    EXPECT_EQ(stream[at], 0x21); // the LZMA2 filter, with one byte of properties
    EXPECT_EQ(stream[at + 1], 1);
    stream[at + 2] = dictionaryByte;
    const std::uint32_t crc = lzma_crc32(&stream[header], headerSize - 4, 0);
    for (int i = 0; i < 4; ++i)
        stream[header + headerSize - 4 + i] = std::uint8_t(crc >> (8 * i));
    return stream;
}

TEST(XzDictionary, UpToSixtyFourMebibytesDecodesAndMoreNeedsTooMuchMemory) {
    const Bytes json = samples::screenStateJson(6000);
    constexpr std::uint8_t k16MiB = 24, k64MiB = 28, k96MiB = 29;
    for (std::uint8_t dictionary : {k16MiB, k64MiB}) {
        const DecompressionResult result =
            decompress(CompressionAlgorithm::lzma, xzDeclaringDictionary(json, dictionary));
        ASSERT_TRUE(result.ok()) << describe(result.error());
        EXPECT_EQ(result.bytes(), json);
    }
    const DecompressionResult refused =
        decompress(CompressionAlgorithm::lzma, xzDeclaringDictionary(json, k96MiB));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), DecompressionError::needsTooMuchMemory);
    EXPECT_EQ(describe(refused.error()), "the compressed data needs more memory than allowed");
}

TEST(OutputCap, ACapOfZeroStillDecodesEmptyStreams) {
    for (CompressionAlgorithm algorithm : samples::everyAlgorithm) {
        const DecompressionResult result = decompress(algorithm, compress(algorithm, Bytes{}), 0);
        ASSERT_TRUE(result.ok());
        EXPECT_TRUE(result.bytes().empty());
    }
}

} // namespace
} // namespace tandrel

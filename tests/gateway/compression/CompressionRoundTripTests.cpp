// Every algorithm gives back exactly what it compressed, for payloads from empty to 1 MiB, and
// writes the stream format peers expect: raw DEFLATE, a valid .xz stream, the "bv4" LZ4 framing.

#include "AlgorithmCases.h"
#include "SamplePayloads.h"
#include "StreamBlocks.h"
#include "gateway/compression/ByteOrder.h"
#include "gateway/compression/Compression.h"

#include <gtest/gtest.h>
#include <limits>
#include <lz4.h>
#include <lzma.h>
#include <string>
#include <zlib.h>

namespace tandrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Payload {
    std::string name;
    Bytes bytes;
};

const std::vector<Payload>& payloads() {
    static const std::vector<Payload> all = [] {
        std::vector<Payload> list = {
            {"empty", {}},
            {"oneByte", {0x42}},
            {"tiny", {'{', '"', 'a', '"', ':', '1', '}'}},
            {"random4k", samples::randomBytes(4096, 1)},
            {"random1M", samples::randomBytes(1 << 20, 2)},
            {"zeros1M", Bytes(1 << 20, 0)},
            {"repetitive1M", samples::repetitiveText(1 << 20)},
            {"json2k", samples::screenStateJson(2000)},
            {"json100k", samples::screenStateJson(100 * 1024)},
            {"json1M", samples::screenStateJson(1 << 20)},
            {"plist100k", samples::screenStatePropertyList(100 * 1024)},
        };
        // Every length around the small-block edges of the coders.
        const Bytes json = samples::screenStateJson(2000);
        // Text at the start, where the LZFSE encoder judges the kind of data, then binary with repeats.
        Bytes textThenBinary = json;
        // Each of the three copies of the 64 KiB random block is 1000 bytes shorter than the one
        // before (65536, 64536, then 63536 bytes), so each later copy repeats a prefix of the
        // first copy from about 64 KiB back.
        const Bytes binary = samples::randomBytes(64 * 1024, 3);
        for (int copy = 0; copy < 3; ++copy)
            textThenBinary.insert(textThenBinary.end(), binary.begin(), binary.end() - copy * 1000);
        list.push_back({"textThenBinary", textThenBinary});
        // Each prefix is taken from the front of `json`, so `json` must hold at least 1473 bytes
        // for these slices to stay inside it.
        for (std::size_t size : {3u, 4u, 5u, 15u, 16u, 17u, 255u, 256u, 1473u})
            list.push_back({"json" + std::to_string(size), Bytes(json.begin(), json.begin() + size)});
        return list;
    }();
    return all;
}

class RoundTrip : public testing::TestWithParam<CompressionAlgorithm> {};

TEST_P(RoundTrip, GivesBackEveryPayloadExactly) {
    for (const Payload& payload : payloads()) {
        SCOPED_TRACE(payload.name);
        const Bytes compressed = compress(GetParam(), payload.bytes);
        const DecompressionResult result = decompress(GetParam(), compressed, payload.bytes.size());
        ASSERT_TRUE(result.ok()) << describe(result.error());
        EXPECT_EQ(result.bytes(), payload.bytes);
        // No cap at all is a cap too.
        const DecompressionResult uncapped =
            decompress(GetParam(), compressed, std::numeric_limits<std::size_t>::max());
        ASSERT_TRUE(uncapped.ok()) << describe(uncapped.error());
        EXPECT_EQ(uncapped.bytes(), payload.bytes);
    }
}

// Less than half: a 102400-byte JSON input must compress to at most 51199 bytes for every
// algorithm.
TEST_P(RoundTrip, ShrinksCompressibleJson) {
    const Bytes json = samples::screenStateJson(100 * 1024);
    EXPECT_LT(compress(GetParam(), json).size(), json.size() / 2);
}

// With a cap of `json.size() - 1`, the decoder has to stop with outputTooLarge rather than hand
// back a truncated result or succeed.
TEST_P(RoundTrip, RefusesOutputOneByteOverTheCap) {
    const Bytes json = samples::screenStateJson(20000);
    const Bytes compressed = compress(GetParam(), json);
    const DecompressionResult capped = decompress(GetParam(), compressed, json.size() - 1);
    ASSERT_FALSE(capped.ok());
    EXPECT_EQ(capped.error(), DecompressionError::outputTooLarge);
}

// The whole suite runs once per value in samples::everyAlgorithm, and algorithmCaseName gives each
// instance its name.
INSTANTIATE_TEST_SUITE_P(Algorithms, RoundTrip, testing::ValuesIn(samples::everyAlgorithm),
                         samples::algorithmCaseName);

TEST(StreamFormat, ZlibIsRawDeflate) {
    const Bytes json = samples::screenStateJson(50000);
    Bytes compressed = compress(CompressionAlgorithm::zlib, json);
    z_stream stream{};
    // A window-bits value of -15 makes zlib inflate with a 32 KiB window and expect no zlib or
    // gzip header or trailer, so success here shows the output is bare DEFLATE.
    ASSERT_EQ(inflateInit2(&stream, -15), Z_OK);
    // The 16 spare bytes let a stream that decodes a little too much show up as a content mismatch
    // instead of a buffer error.
    Bytes inflated(json.size() + 16);
    stream.next_in = compressed.data();
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = inflated.data();
    stream.avail_out = static_cast<uInt>(inflated.size());
    // All input goes in at once with Z_FINISH; Z_STREAM_END together with avail_in of 0 means the
    // DEFLATE stream ends on the last byte, with nothing trailing.
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(stream.avail_in, 0u);
    inflated.resize(stream.total_out);
    inflateEnd(&stream);
    EXPECT_EQ(inflated, json);
}

TEST(StreamFormat, LzmaIsAnXzStreamWithCrc64) {
    const Bytes json = samples::screenStateJson(50000);
    const Bytes compressed = compress(CompressionAlgorithm::lzma, json);
    // lzma_stream_header_decode reads a fixed 12-byte .xz stream header, so a shorter output must
    // fail here before that call.
    ASSERT_GE(compressed.size(), 12u);
    lzma_stream_flags flags{};
    ASSERT_EQ(lzma_stream_header_decode(&flags, compressed.data()), LZMA_OK);
    EXPECT_EQ(flags.check, LZMA_CHECK_CRC64);

    lzma_stream stream = LZMA_STREAM_INIT;
    // No memory limit and no flags; lzma_stream_decoder accepts only the .xz container, so this
    // also confirms the format.
    ASSERT_EQ(lzma_stream_decoder(&stream, UINT64_MAX, 0), LZMA_OK);
    Bytes decoded(json.size() + 16);
    stream.next_in = compressed.data();
    stream.avail_in = compressed.size();
    stream.next_out = decoded.data();
    stream.avail_out = decoded.size();
    EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
    decoded.resize(stream.total_out);
    lzma_end(&stream);
    EXPECT_EQ(decoded, json);
}

// Walks the "bv4" framing and decodes each block on its own with the LZ4 library.
Bytes unframeLz4(const Bytes& framed, std::vector<std::string>& tags) {
    Bytes out;
    std::size_t start = 0;
    for (const samples::StreamBlock& block : samples::lz4Blocks(framed)) {
        tags.push_back(block.tag);
        if (block.tag == "bv4-") {
            out.insert(out.end(), framed.begin() + start + 8, framed.begin() + block.end);
        } else if (block.tag == "bv41") {
            Bytes decoded(block.rawBytes);
            // Each block is decoded with no dictionary, so this only succeeds if the encoder never
            // lets a block refer into an earlier one. The call must return exactly the block's raw
            // size.
            EXPECT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(&framed[start + 12]),
                                          reinterpret_cast<char*>(decoded.data()),
                                          static_cast<int>(block.end - start - 12),
                                          static_cast<int>(decoded.size())),
                      static_cast<int>(decoded.size()));
            out.insert(out.end(), decoded.begin(), decoded.end());
        }
        start = block.end;
    }
    // The blocks must cover the framed input with no trailing bytes.
    EXPECT_EQ(start, framed.size());
    return out;
}

TEST(StreamFormat, Lz4UsesThePlatformBlockFraming) {
    const Bytes json = samples::screenStateJson(200000);
    std::vector<std::string> tags;
    EXPECT_EQ(unframeLz4(compress(CompressionAlgorithm::lz4, json), tags), json);
    // A 200000-byte JSON input must start with a compressed block and end with the end marker.
    EXPECT_EQ(tags.front(), "bv41");
    EXPECT_EQ(tags.back(), "bv4$");

    const Bytes random = samples::randomBytes(1000, 3);
    tags.clear();
    EXPECT_EQ(unframeLz4(compress(CompressionAlgorithm::lz4, random), tags), random);
    // The 1000 random bytes do not shrink, so they become a single stored block followed by the
    // end marker.
    EXPECT_EQ(tags, (std::vector<std::string>{"bv4-", "bv4$"}));

    tags.clear();
    // Empty input encodes to nothing but the 4-byte end tag.
    EXPECT_EQ(compress(CompressionAlgorithm::lz4, Bytes{}), (Bytes{'b', 'v', '4', '$'}));
}

TEST(StreamFormat, Lz4RawIsOneBareBlock) {
    const Bytes json = samples::screenStateJson(30000);
    // lz4Raw has no tag or size header, so the reader needs only the original length to decode the
    // whole output as one LZ4 block.
    const Bytes compressed = compress(CompressionAlgorithm::lz4Raw, json);
    Bytes decoded(json.size());
    EXPECT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(compressed.data()),
                                  reinterpret_cast<char*>(decoded.data()),
                                  static_cast<int>(compressed.size()), static_cast<int>(decoded.size())),
              static_cast<int>(json.size()));
    EXPECT_EQ(decoded, json);
}

// Each block is framed as "bv41", then the LE32 raw size (2000), then the LE32 compressed size,
// then the data. The decoder must keep the first block's output as history to resolve the second
// block's matches, unlike unframeLz4, which decodes blocks alone.
TEST(StreamFormat, Lz4FramedReadsBlocksThatReachIntoEarlierBlocks) {
    // A writer that keeps history across blocks: the second block only refers back to the first.
    const Bytes text = samples::repetitiveText(4000);
    LZ4_stream_t* stream = LZ4_createStream();
    Bytes framed;
    for (std::size_t offset = 0; offset < text.size(); offset += 2000) {
        // LZ4_compressBound gives room for the worst case, so the call cannot fail for lack of
        // space; an acceleration of 1 is LZ4's default effort.
        Bytes block(LZ4_compressBound(2000));
        const int encoded = LZ4_compress_fast_continue(stream, reinterpret_cast<const char*>(&text[offset]),
                                                       reinterpret_cast<char*>(block.data()), 2000,
                                                       static_cast<int>(block.size()), 1);
        ASSERT_GT(encoded, 0);
        framed.insert(framed.end(), {'b', 'v', '4', '1'});
        byteorder::appendLe32(framed, 2000);
        byteorder::appendLe32(framed, static_cast<std::uint32_t>(encoded));
        framed.insert(framed.end(), block.begin(), block.begin() + encoded);
    }
    LZ4_freeStream(stream);
    framed.insert(framed.end(), {'b', 'v', '4', '$'});
    const DecompressionResult result = decompress(CompressionAlgorithm::lz4, framed);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.bytes(), text);
}

} // namespace
} // namespace tandrel

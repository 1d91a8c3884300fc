// Payload coding: the coder table, when a payload is compressed or promoted to LZFSE, the
// property-list form without "bplist", round trips through every coder, and bounded decoding.
#include "GatewaySamples.h"
#include "gateway/wire/PayloadCoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tandrel {
namespace {

// Each position in `markers` belongs to the coder at the same index of allGTandrelCoders, so the
// loop checks that marker and content type each map back to exactly one coder. The indices also
// fix the families: coders from index 6 on are property lists, and only indices 0 and 6 (plain
// JSON and plain property list) have no compression algorithm.
TEST(GTandrelCoderTest, MarkersAndContentTypesNameEachCoderOnce) {
    const std::string markers = " .:@#$/,;&*%";
    for (std::size_t i = 0; i < allGTandrelCoders.size(); ++i) {
        GTandrelCoder coder = allGTandrelCoders[i];
        EXPECT_EQ(marker(coder), markers[i]);
        EXPECT_EQ(coderForMarker(markers[i]), coder);
        EXPECT_EQ(coderForContentType(contentType(coder)), coder);
        EXPECT_EQ(isPropertyListFamily(coder), i >= 6);
        EXPECT_EQ(compressionAlgorithm(coder).has_value(), i != 0 && i != 6);
    }
    EXPECT_EQ(contentType(GTandrelCoder::plistRawLZ4), "application/x-plist+lz4raw");
    // Lookups are exact: an unknown marker, a NUL byte, a content type with different case, or one
    // with a leading space all give no coder.
    EXPECT_EQ(coderForMarker('!'), std::nullopt);
    EXPECT_EQ(coderForMarker('\0'), std::nullopt);
    EXPECT_EQ(coderForContentType("Application/JSON"), std::nullopt);
    EXPECT_EQ(coderForContentType(" application/json"), std::nullopt);
}

// Read down the table: at 1472 bytes or fewer a compressed request falls back to plain JSON, and
// from 1473 it is honoured. Above 9000 bytes an uncompressed request is promoted to LZFSE in its
// own family. A request already compressed above that size keeps its coder.
TEST(PayloadEncodingTest, SizeDecidesCompressionAndLzfsePromotion) {
    struct Case {
        std::size_t jsonBytes;
        GTandrelCoder requested;
        GTandrelCoder sent;
    };
    const Case cases[] = {
        {1472, GTandrelCoder::json, GTandrelCoder::json},
        {1472, GTandrelCoder::jsonZlib, GTandrelCoder::json},
        {1473, GTandrelCoder::jsonZlib, GTandrelCoder::jsonZlib},
        {200, GTandrelCoder::jsonZlib, GTandrelCoder::json},
        {9000, GTandrelCoder::json, GTandrelCoder::json},
        {9001, GTandrelCoder::json, GTandrelCoder::jsonLZFSE},
        {9001, GTandrelCoder::plist, GTandrelCoder::plistLZFSE},
        {20000, GTandrelCoder::jsonLZ4, GTandrelCoder::jsonLZ4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.jsonBytes) + " " + std::string(coderName(c.requested)));
        GScanInfo scan = samples::scanOfJsonSize(c.jsonBytes);
        // The sample must serialize to exactly the byte count in the table, or the sizes the case
        // relies on would be off.
        ASSERT_EQ(serializePayload(scan, GTandrelCoder::json).size(), c.jsonBytes);
        EncodedPayload encoded = encodePayload(scan, c.requested);
        EXPECT_EQ(encoded.coder, c.sent);
        // An uncompressed result must be the plain serialization byte for byte. A compressed one
        // must be strictly smaller, and both must decode back to the same scan.
        if (!compressionAlgorithm(encoded.coder)) {
            EXPECT_EQ(encoded.bytes, serializePayload(scan, c.requested));
        } else {
            EXPECT_LT(encoded.bytes.size(), serializePayload(scan, c.requested).size());
        }
        EXPECT_EQ(decodePayload<GScanInfo>(encoded.bytes, encoded.coder).lorvaneSource, scan.lorvaneSource);
    }
}

// The fixed seed 7 makes the 9001 random bytes the same on every run. Noise does not shrink, so
// compressPayload falls back to the uncompressed coder of the requested family and sends the bytes
// untouched.
TEST(PayloadEncodingTest, PayloadThatDoesNotShrinkGoesUncompressedInItsFamily) {
    std::mt19937 random(7);
    Bytes noise(9001);
    for (auto& byte : noise)
        byte = std::uint8_t(random());
    for (GTandrelCoder coder :
         {GTandrelCoder::jsonLZFSE, GTandrelCoder::plistLZMA, GTandrelCoder::jsonRawLZ4}) {
        EncodedPayload encoded = compressPayload(noise, coder);
        EXPECT_EQ(encoded.coder, uncompressedCoder(coder));
        EXPECT_EQ(encoded.bytes, noise);
    }
}

// A 200-character track ID puts the set-state near 300 bytes, under the 1472-byte threshold. An
// LZFSE request is therefore sent as plain JSON, which carries the space marker.
TEST(PayloadEncodingTest, ShortSetStateRequestedAsLzfseGoesAsJson) {
    std::vector<GMultiScreenState> states{GMultiScreenState{{{"NodeOne", {"A1"}}}, GScreenState::fresh()}};
    states[0].state.trackID = std::string(200, 'x');
    ASSERT_NEAR(double(serializePayload(states, GTandrelCoder::json).size()), 300.0, 60.0);
    EncodedPayload encoded = encodePayload(states, GTandrelCoder::jsonLZFSE);
    EXPECT_EQ(encoded.coder, GTandrelCoder::json);
    EXPECT_EQ(marker(encoded.coder), ' ');
}

// The property-list bytes are sent without the leading "bplist" magic, so they start with the "00"
// version digits. Putting the magic back makes decoding fail with a CodingError.
TEST(PayloadEncodingTest, PropertyListPayloadTravelsWithoutItsMagic) {
    GNodeInfo node{.name = "Studio", .guid = "N1"};
    Bytes payload = encodePayload(node, GTandrelCoder::plist).bytes;
    ASSERT_GE(payload.size(), 2u);
    EXPECT_EQ(payload[0], '0');
    EXPECT_EQ(payload[1], '0');
    EXPECT_EQ(decodePayload<GNodeInfo>(payload, GTandrelCoder::plist), node);

    Bytes withMagic = Bytes{'b', 'p', 'l', 'i', 's', 't'};
    withMagic.insert(withMagic.end(), payload.begin(), payload.end());
    EXPECT_THROW(decodePayload<GNodeInfo>(withMagic, GTandrelCoder::plist), CodingError);
}

// Forty slides make the update large enough that every compressed coder keeps its coder, shrinks
// the payload and decodes it back equal.
TEST(PayloadEncodingTest, EveryCompressedCoderRoundTripsALargeStateUpdate) {
    const ScreenStates states = samples::stateUpdate(40);
    for (GTandrelCoder coder : allGTandrelCoders) {
        if (!compressionAlgorithm(coder))
            continue;
        SCOPED_TRACE(coderName(coder));
        EncodedPayload encoded = encodePayload(states, coder);
        EXPECT_EQ(encoded.coder, coder);
        EXPECT_LT(encoded.bytes.size(), serializePayload(states, coder).size());
        EXPECT_EQ(decodePayload<ScreenStates>(encoded.bytes, coder), states);
    }
}

// A NaN media time has no JSON form but does have a property-list form. encodePayload passes the
// serialization error on instead of trying another family.
TEST(PayloadEncodingTest, RecordWithoutJsonFormFailsToSerializeButHasAPropertyList) {
    GSubInfo sub{.mediaTime = std::numeric_limits<double>::quiet_NaN()};
    EXPECT_THROW(serializePayload(sub, GTandrelCoder::json), CodingError);
    EXPECT_NO_THROW(serializePayload(sub, GTandrelCoder::plist));
    EXPECT_THROW(encodePayload(sub, GTandrelCoder::jsonZlib), CodingError);
}

TEST(PayloadDecodingTest, DecompressionIsBoundedAndMalformedStreamsFail) {
    auto expectDecompressionFailure = [](const auto& decode) {
        try {
            decode();
            ADD_FAILURE() << "decoded past the cap";
        } catch (const GTandrelError& error) {
            EXPECT_EQ(error.kind, GTandrelError::Kind::decompressionFailure);
        }
    };
    // Far more than the cap, but a small payload once compressed: what a hostile peer would send. The
    // payloads' own cap with the coder quickest to write such a stream; each coder with a cap of 1 MiB,
    // which bounds it alike at a fraction of the work.
    const Bytes zeros(maximumPayloadBytes + 1, '0');
    // LZ4 compresses 64 MiB plus one of '0' bytes to under a hundredth of that size. Decoding it
    // must stop at maximumPayloadBytes with decompressionFailure.
    const Bytes bomb = compress(CompressionAlgorithm::lz4, zeros);
    ASSERT_LT(bomb.size(), zeros.size() / 100);
    expectDecompressionFailure([&] { decodePayloadTree(bomb, GTandrelCoder::jsonLZ4); });
    // A 1 MiB cap bounds each algorithm in the same way as the full payload cap, at far less work.
    // One byte past it must fail.
    constexpr std::size_t cap = std::size_t(1) << 20;
    const Bytes pastCap(cap + 1, '0');
    for (GTandrelCoder coder : {GTandrelCoder::jsonLZMA, GTandrelCoder::jsonZlib, GTandrelCoder::jsonLZ4,
                                GTandrelCoder::jsonRawLZ4, GTandrelCoder::jsonLZFSE}) {
        SCOPED_TRACE(coderName(coder));
        const CompressionAlgorithm algorithm = *compressionAlgorithm(coder);
        const Bytes small = compress(algorithm, pastCap);
        ASSERT_LT(small.size(), pastCap.size() / 100);
        expectDecompressionFailure([&] { decompressBuffer(small, algorithm, cap); });
        // Bytes that are no stream of any of these algorithms must also throw a GTandrelError.
        const Bytes garbage{'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'r', 'e', 'a', 'm'};
        EXPECT_THROW(decodePayloadTree(garbage, coder), GTandrelError);
    }
}

} // namespace
} // namespace tandrel

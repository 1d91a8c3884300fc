// The match finder keeps its tables per thread and numbers each call's positions above all earlier
// ones. After 4 GiB of input the numbering wraps: entries of earlier calls must still never count as
// positions of the current input, so every payload codes exactly as it would on a fresh thread.

#include "SamplePayloads.h"
#include "gateway/compression/Compression.h"
#include "gateway/compression/LzMatchFinder.h"

#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <thread>

namespace tandrel {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kLast = std::numeric_limits<std::uint32_t>::max();

Bytes encodeOnFreshThread(const Bytes& input) {
    Bytes encoded;
    std::thread([&] { encoded = compress(CompressionAlgorithm::lzfse, input); }).join();
    return encoded;
}

Bytes fourSymbols(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>("acgt"[random() % 4]);
    return bytes;
}

TEST(LzfseNumberingWrap, PayloadsAcrossTheWrapCodeAsOnAFreshThread) {
    const Bytes json = samples::screenStateJson(100 * 1024);
    const Bytes filler = samples::randomBytes(3898, 3);
    const std::vector<Bytes> inputs = {fourSymbols(6000, 1),
                                       json,
                                       samples::screenStatePropertyList(60 * 1024),
                                       Bytes(json.begin(), json.begin() + 20),
                                       {},
                                       fourSymbols(6000, 2)};
    const Bytes expectedFiller = encodeOnFreshThread(filler);
    std::vector<Bytes> expected;
    for (const Bytes& input : inputs)
        expected.push_back(encodeOnFreshThread(input));

    // Entries numbered from 1 up to 4200, then a wrap: the next payload (in the same table size class)
    // numbers its positions from 3900, over those entries. They must neither change its coding nor
    // yield a match outside it.
    lz_testing::setNextPositionNumber(1);
    compress(CompressionAlgorithm::lzfse, fourSymbols(4200, 3));
    lz_testing::setNextPositionNumber(kLast - 2000);
    EXPECT_EQ(compress(CompressionAlgorithm::lzfse, filler), expectedFiller);
    EXPECT_EQ(lz_testing::nextPositionNumber(), filler.size() + 2);
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const Bytes encoded = compress(CompressionAlgorithm::lzfse, inputs[i]);
            EXPECT_EQ(encoded, expected[i]) << "round " << round << ", input " << i;
            const DecompressionResult decoded = decompress(CompressionAlgorithm::lzfse, encoded);
            ASSERT_TRUE(decoded.ok());
            EXPECT_EQ(decoded.bytes(), inputs[i]);
        }
        // The second round wraps within the list.
        lz_testing::setNextPositionNumber(kLast - 150'000);
    }
}

TEST(LzfseNumberingWrap, AnInputThatFitsExactlyUsesTheLastNumbersAndTheNextStartsAgain) {
    const Bytes json = samples::screenStateJson(30 * 1024);
    const Bytes plist = samples::screenStatePropertyList(30 * 1024);
    const Bytes filler = samples::randomBytes(1000, 4);
    const Bytes expectedJson = encodeOnFreshThread(json);
    const Bytes expectedPlist = encodeOnFreshThread(plist);

    lz_testing::setNextPositionNumber(1);
    compress(CompressionAlgorithm::lzfse, plist);

    lz_testing::setNextPositionNumber(kLast - static_cast<std::uint32_t>(json.size()) - 1);
    EXPECT_EQ(compress(CompressionAlgorithm::lzfse, json), expectedJson);
    EXPECT_EQ(lz_testing::nextPositionNumber(), kLast);
    compress(CompressionAlgorithm::lzfse, filler);
    EXPECT_EQ(lz_testing::nextPositionNumber(), filler.size() + 2);
    // The plist's earlier entries now lie just below its positions: only the clear keeps them out.
    EXPECT_EQ(compress(CompressionAlgorithm::lzfse, plist), expectedPlist);
}

} // namespace
} // namespace tandrel

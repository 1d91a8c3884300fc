// Normalized frequencies fill their states exactly, and what the encoder tables write the decoder
// tables read back, symbol for symbol, for skewed and flat alphabets.

#include "gateway/compression/FseBitStream.h"
#include "gateway/compression/FseTables.h"
#include "support/Seeds.h"

#include <gtest/gtest.h>
#include <numeric>
#include <random>

namespace tandrel::fse {
namespace {

// About a quarter of the symbols get a count of 0. The rest get 100000 shifted right by 0 to 16,
// which ranges from 100000 down to 1 (100000 >> 16 = 1).
std::vector<std::uint32_t> skewedCounts(std::size_t symbols, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint32_t> counts(symbols);
    for (std::size_t i = 0; i < symbols; ++i)
        counts[i] = random() % 4 == 0 ? 0 : static_cast<std::uint32_t>(100000 >> (random() % 17));
    return counts;
}

TEST(FseNormalize, FillsTheStatesAndKeepsEveryUsedSymbol) {
    const struct {
        const char* name;
        std::vector<std::uint32_t> counts;
        int states;
    } cases[] = {
        {"one symbol", {0, 0, 7, 0}, 64},
        {"nothing counted", {0, 0, 0}, 64},
        {"every symbol once", std::vector<std::uint32_t>(256, 1), 1024},
        {"one huge, many tiny",
         [] {
             std::vector<std::uint32_t> c(256, 1);
             c[0] = 1000000;
             return c;
         }(),
         1024},
        {"skewed literals", skewedCounts(256, 1), 1024},
        {"skewed distances", skewedCounts(64, 2), 256},
        {"skewed lengths", skewedCounts(20, 3), 64},
    };
    for (const auto& [name, counts, states] : cases) {
        std::vector<std::uint16_t> frequencies(counts.size());
        normalizeCounts(counts, states, frequencies);
        EXPECT_TRUE(frequenciesFill(frequencies, states)) << name;
        const bool anyCounted = std::accumulate(counts.begin(), counts.end(), 0u) > 0;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            // A counted symbol must keep a frequency of at least 1. An uncounted symbol must get
            // 0, unless nothing at all was counted, in which case any spread that fills the states
            // passes.
            const bool kept = counts[i] > 0 ? frequencies[i] >= 1 : !anyCounted || frequencies[i] == 0;
            EXPECT_TRUE(kept) << name << " symbol " << i;
        }
    }
}

TEST(FseCoding, DecoderReadsBackWhatTheEncoderWrote) {
    for (const std::uint32_t seed : testSeeds(1, 20)) {
        // Odd seeds use 1024 states over 256 symbols, and even seeds use 64 states over 20
        // symbols.
        const int states = seed % 2 ? 1024 : 64;
        const std::vector<std::uint32_t> counts = skewedCounts(seed % 2 ? 256 : 20, seed);
        std::vector<std::uint16_t> frequencies(counts.size());
        normalizeCounts(counts, states, frequencies);

        // Symbols drawn in proportion to their counts.
        std::mt19937 random(seed);
        // The draw is weighted by the raw counts, so zero-count symbols never appear and every
        // drawn symbol has a nonzero frequency.
        std::discrete_distribution<int> draw(counts.begin(), counts.end());
        std::vector<std::uint8_t> symbols(5000);
        for (auto& symbol : symbols)
            symbol = static_cast<std::uint8_t>(draw(random));

        std::vector<EncoderEntry> encoder(counts.size());
        buildEncoder(frequencies, states, encoder);
        std::vector<std::uint8_t> payload(symbols.size() * 2 + 16);
        OutStream out(payload.data());
        std::uint32_t encoderState = encoderStart(states);
        // The symbols are encoded last to first, because the decoder takes them back in the
        // reverse order of writing and so yields them first to last. The stream is flushed after
        // every symbol.
        for (std::size_t i = symbols.size(); i-- > 0;) {
            encodeSymbol(encoderState, encoder[symbols[i]], out);
            out.flush();
        }
        // The encoder's final state becomes the decoder's starting state.
        int state = encoderFinal(encoderState, states);
        const int finalBits = out.finish();
        payload.resize(out.size());

        std::vector<SymbolDecoderEntry> decoder(states);
        buildSymbolDecoder(frequencies, decoder);
        InStream in;
        // `finalBits` tells the reader how many bits of the last written byte are valid.
        ASSERT_TRUE(in.init(payload, finalBits));
        for (std::size_t i = 0; i < symbols.size(); ++i) {
            in.refill();
            const SymbolDecoderEntry entry = decoder[state];
            ASSERT_EQ(entry.symbol, symbols[i]) << "seed " << seed << " symbol " << i;
            // The next state is the entry's delta plus the bits just read.
            state = entry.delta + static_cast<int>(in.pull(entry.bits));
        }
        EXPECT_FALSE(in.overrun());
        EXPECT_EQ(state, 0); // back where the encoder started
    }
}

} // namespace
} // namespace tandrel::fse

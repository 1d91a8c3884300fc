// The sound of a live stream goes on when its encoder starts over under other stream numbers: a
// tone of 440 Hz in MP2, then one of 880 Hz in AAC under another program, its clock started over
// seconds to hours elsewhere. The second part is served ten times faster than it plays, which changes
// none of its times.
#include "engine/av/AudioDecoder.h"
#include "support/FileBytes.h"
#include "support/LiveStreamHost.h"
#include "support/Seeds.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace tandrel::av {
namespace {

constexpr int heardRate = 48000;

// The tone of `left` over the `seconds` from `from`, by its rising zero crossings.
double toneOf(const std::vector<float>& left, double from, double seconds) {
    int crossings = 0;
    const auto first = std::size_t(from * heardRate);
    const auto last = std::min(left.size(), std::size_t((from + seconds) * heardRate));
    for (std::size_t i = first + 1; i < last; ++i)
        crossings += left[i - 1] < 0 && left[i] >= 0;
    return crossings / seconds;
}

TEST(LiveSound, MovedToOtherStreamNumbersGoesOnFromThere) {
    // Longer than the opening reads, so that the stream moved to is not one the input opened with.
    constexpr double before = 8;
    constexpr double after = 4;
    const auto first = sharedClip("live-sound-before.ts", "sine=f=440:r=48000:d=8", "-c:a mp2 -f mpegts");
    ASSERT_TRUE(first) << "ffmpeg made no stream";
    for (const std::uint32_t seed : testSeeds({1, 2})) {
        std::mt19937 random(seed);
        const double elsewhere =
            (std::bernoulli_distribution(0.5)(random) ? -1 : 1) *
            std::exp(std::uniform_real_distribution(std::log(1.5), std::log(7200.0))(random));
        // Where the second part's clock starts, against where it would follow on (no further back
        // than the first's start).
        const std::string offset = std::to_string(std::max(0.0, before + elsewhere));
        SCOPED_TRACE("seed " + std::to_string(seed) + ": the clock " + std::to_string(elsewhere) +
                     " s elsewhere");
        const auto second = sharedClip("live-sound-after-" + offset + ".ts", "sine=f=880:r=48000:d=4",
                                       "-c:a aac -f mpegts -mpegts_service_id 2 -mpegts_pmt_start_pid 0x1200 "
                                       "-mpegts_start_pid 0x300 -output_ts_offset " +
                                           offset);
        ASSERT_TRUE(second) << "ffmpeg made no stream";
        // The first part at its pace, so that the opening reads none of the second.
        testing::LiveStreamHost host({{fileBytes(*first), before}, {fileBytes(*second), after / 10}});
        ASSERT_TRUE(host.comeBack());

        AudioDecoder decoder(
            host.url(), [] { return false; }, AudioFormat{heardRate, 2});
        std::vector<float> left;
        while (const std::optional<AudioChunk> chunk = decoder.next())
            for (std::size_t i = 0; i < chunk->samples.size(); i += 2)
                left.push_back(chunk->samples[i]);

        // All of both, and no silence for the clock's move.
        const double heard = double(left.size()) / heardRate;
        EXPECT_NEAR(heard, before + after, 0.2);
        EXPECT_NEAR(toneOf(left, 1, 1), 440, 5);
        EXPECT_NEAR(toneOf(left, heard - 2, 1.5), 880, 5);
        std::size_t quiet = 0;
        std::size_t longestQuiet = 0;
        for (const float sample : left) {
            quiet = std::abs(sample) < 1e-3 ? quiet + 1 : 0;
            longestQuiet = std::max(longestQuiet, quiet);
        }
        EXPECT_LT(double(longestQuiet) / heardRate, 0.05) << "silence where the sound moved";
        if (HasFailure())
            return;
    }
}

} // namespace
} // namespace tandrel::av

// The sound of a live stream goes on when its encoder starts over under other stream numbers, its
// clock started over seconds to hours elsewhere: a tone of 440 Hz, then one of 880 Hz on another
// stream. The later parts are served ten times faster than they play, which changes none of their
// times.
#include "engine/av/AudioDecoder.h"
#include "engine/av/AudioTrack.h"
#include "engine/av/PlayerItem.h"
#include "support/Eventually.h"
#include "support/FileBytes.h"
#include "support/LiveStreamHost.h"
#include "support/ManualMainQueue.h"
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

// The sound of `url` to its end, its left channel.
struct SoundHeard {
    std::vector<float> left;
    double seconds() const { return double(left.size()) / heardRate; }
    // The longest run of silence.
    double longestSilence() const {
        std::size_t quiet = 0;
        std::size_t longest = 0;
        for (const float sample : left) {
            quiet = std::abs(sample) < 1e-3 ? quiet + 1 : 0;
            longest = std::max(longest, quiet);
        }
        return double(longest) / heardRate;
    }
};

SoundHeard hearToTheEnd(const std::string& url) {
    AudioDecoder decoder(
        url, [] { return false; }, AudioFormat{heardRate, 2});
    SoundHeard heard;
    while (const std::optional<AudioChunk> chunk = decoder.next())
        for (std::size_t i = 0; i < chunk->samples.size(); i += 2)
            heard.left.push_back(chunk->samples[i]);
    return heard;
}

// Seconds to hours ahead or back: where a restarted encoder's clock starts against where it would
// follow on.
double clockElsewhere(std::mt19937& random) {
    return (std::bernoulli_distribution(0.5)(random) ? -1 : 1) *
           std::exp(std::uniform_real_distribution(std::log(1.5), std::log(7200.0))(random));
}

TEST(LiveSound, MovedToOtherStreamNumbersGoesOnFromThere) {
    // Longer than the opening reads, so that the stream moved to is not one the input opened with.
    constexpr double before = 8;
    constexpr double after = 4;
    const auto first = sharedClip("live-sound-before.ts", "sine=f=440:r=48000:d=8", "-c:a mp2 -f mpegts");
    ASSERT_TRUE(first) << "ffmpeg made no stream";
    for (const std::uint32_t seed : testSeeds({1, 2})) {
        std::mt19937 random(seed);
        const double elsewhere = clockElsewhere(random);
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

        // All of both, and no silence for the clock's move.
        const SoundHeard heard = hearToTheEnd(host.url());
        EXPECT_NEAR(heard.seconds(), before + after, 0.2);
        EXPECT_NEAR(toneOf(heard.left, 1, 1), 440, 5);
        EXPECT_NEAR(toneOf(heard.left, heard.seconds() - 2, 1.5), 880, 5);
        EXPECT_LT(heard.longestSilence(), 0.05) << "silence where the sound moved";
        if (HasFailure())
            return;
    }
}

// A part of an encoder's stream whose tables name two programs, a sound stream each, from the
// start: the tone of `hertz` for `seconds` on stream `carrying` (0 or 1), nothing on the other,
// its clock starting `clock` seconds in.
std::optional<std::filesystem::path> twoProgramPart(int carrying, int hertz, double seconds, double clock) {
    const std::string length = std::to_string(seconds);
    const std::string tone = "sine=f=" + std::to_string(hertz) + ":r=48000:d=" + length;
    const std::string quiet = "anullsrc=r=48000:cl=mono,atrim=duration=" + length;
    return sharedClip(
        "two-programs-" + std::to_string(carrying) + "-" + std::to_string(hertz) + "-" + length + "-" +
            std::to_string(clock) + ".ts",
        (carrying == 0 ? tone : quiet) + "[out0];" + (carrying == 1 ? tone : quiet) + "[out1]",
        "-map 0:0 -map 0:1 -c:a mp2 -program program_num=1:st=0 -program program_num=2:st=1 -bsf:a:" +
            std::to_string(1 - carrying) + " noise=drop=1 -f mpegts -output_ts_offset " +
            std::to_string(clock));
}

// The sound moves to a stream the input's tables named from the start, which its opening therefore
// found: seeded over when in its first seconds the move comes, which of the two streams carries the
// sound first, where the new clock stands, and whether the sound moves once more, back to the
// stream it came from.
TEST(LiveSound, MovedToAStreamKnownAtTheOpeningGoesOnFromThere) {
    constexpr double after = 4;
    constexpr double last = 3;
    // Where the first part's clock starts: room for the next to start far behind it.
    constexpr double firstClock = 10;
    for (const std::uint32_t seed : testSeeds({1, 2, 3})) {
        std::mt19937 random(seed);
        const double before = std::round(std::uniform_real_distribution(1.0, 40.0)(random)) / 10;
        const int carrying = std::uniform_int_distribution(0, 1)(random);
        const double secondClock = std::max(0.0, firstClock + before + clockElsewhere(random));
        const bool back = std::bernoulli_distribution(0.5)(random);
        const double thirdClock = std::max(0.0, firstClock + before + after + clockElsewhere(random));
        SCOPED_TRACE("seed " + std::to_string(seed) + ": stream " + std::to_string(carrying) + " for " +
                     std::to_string(before) + " s, the other's clock at " + std::to_string(secondClock) +
                     (back ? ", back at " + std::to_string(thirdClock) : std::string()));
        const auto first = twoProgramPart(carrying, 440, before, firstClock);
        const auto second = twoProgramPart(1 - carrying, 880, after, secondClock);
        const auto third = twoProgramPart(carrying, 660, last, thirdClock);
        ASSERT_TRUE(first && second && third) << "ffmpeg made no stream";
        std::vector<testing::LiveStreamHost::Part> parts{{fileBytes(*first), before},
                                                         {fileBytes(*second), after / 10}};
        if (back)
            parts.push_back({fileBytes(*third), last / 10});
        testing::LiveStreamHost host(parts);
        ASSERT_TRUE(host.comeBack());

        const SoundHeard heard = hearToTheEnd(host.url());
        EXPECT_NEAR(heard.seconds(), before + after + (back ? last : 0), 0.2);
        if (before >= 0.5)
            EXPECT_NEAR(toneOf(heard.left, 0.1, before - 0.3), 440, 10);
        EXPECT_NEAR(toneOf(heard.left, before + 0.5, after - 1), 880, 5);
        if (back)
            EXPECT_NEAR(toneOf(heard.left, heard.seconds() - last + 0.5, last - 1), 660, 5);
        EXPECT_LT(heard.longestSilence(), 0.05) << "silence where the sound moved";
        if (HasFailure())
            return;
    }
}

// Pictures with sound whose encoder starts over with the sound on another stream, of a codec without
// a parser, whose every byte is damaged: its packets come, and none gives sound. The item fails with
// the reason, as a source that cannot be followed does, so that it is reported and opened anew,
// instead of its pictures going on without a sound for good.
TEST(LiveSound, MovedToAStreamThatGivesNoSoundFailsItsItem) {
    FakeMainThread mainThread;
    const auto first =
        sharedClip("live-sound-pictures.ts", "testsrc2=s=64x48:r=25:d=2[out0];sine=r=48000:d=2[out1]",
                   "-map 0:0 -map 0:1 -c:v mpeg2video -g 5 -c:a mp2 -f mpegts");
    const auto second = sharedClip(
        "live-sound-pictures-undecodable.ts", "testsrc2=s=64x48:r=25:d=3[out0];sine=r=48000:d=3[out1]",
        "-map 0:0 -map 0:1 -c:v mpeg2video -g 5 -c:a s302m -strict experimental -ac 2 -streamid 1:0x102 "
        "-bsf:a noise=amount=1 -f mpegts -output_ts_offset 50");
    ASSERT_TRUE(first && second) << "ffmpeg made no stream";
    testing::LiveStreamHost host({{fileBytes(*first), 2}, {fileBytes(*second), 3}});
    ASSERT_TRUE(host.comeBack());

    PlayerItem item(host.url());
    item.activate();
    item.activateSound(AudioFormat{heardRate, 2}, 1);
    // The sound read on as a sink reads it.
    constexpr std::size_t step = heardRate / 100;
    std::vector<float> samples(2 * step);
    double time = 0;
    EXPECT_TRUE(eventually(mainThread.queue,
                           [&] {
                               item.sound()->read(samples.data(), step, time, 1);
                               time += double(step) / heardRate;
                               return item.status() == PlayerItem::Status::failed;
                           }))
        << "heard through " << time << " s";
    EXPECT_NE(item.error().find("sound"), std::string::npos) << item.error();
}

} // namespace
} // namespace tandrel::av

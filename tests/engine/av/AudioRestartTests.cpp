// A restart of an AAC sound decodes what FFmpeg decodes from the same time, however many restarts
// came before it and wherever they landed (near the start, the priming packet comes into play);
// converted to another rate, what a decode from the start converts.
#include "engine/av/AudioDecoder.h"
#include "support/CaseNames.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace tandrel::av {
namespace {

constexpr int rate = 48000;

// The largest difference, sample for sample, between the `seconds` of stereo sound `decoder`
// hands out after a restart at `target` and `reference` (interleaved, from time 0); none when the
// sound ends first.
std::optional<double> worstDifferenceAfterRestart(AudioDecoder& decoder, double target, double seconds,
                                                  const std::vector<float>& reference) {
    decoder.restart(target, 1);
    double worst = 0;
    std::size_t compared = 0;
    while (compared < std::size_t(seconds * rate)) {
        std::optional<AudioChunk> chunk = decoder.next();
        if (!chunk)
            return std::nullopt;
        const auto first = std::size_t(std::llround(chunk->time * rate));
        for (std::size_t i = 0; i < chunk->samples.size(); ++i)
            worst = std::max(worst, double(std::abs(chunk->samples[i] - reference.at(2 * first + i))));
        compared += chunk->samples.size() / 2;
    }
    return worst;
}

struct RestartCase {
    const char* name; // with the container's extension
    const char* options;
    friend void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }
};

class AudioRestartTest : public ::testing::TestWithParam<RestartCase> {};

TEST_P(AudioRestartTest, EachRestartSoundsAsFFmpegDecodesFromItsTime) {
    auto clip = sharedClip(GetParam().name,
                           "aevalsrc=0.5*sin(2*PI*441*t)|0.5*sin(2*PI*441*t):c=stereo:s=48000:d=3[out1];"
                           "testsrc2=s=64x48:r=25:d=3[out0]",
                           GetParam().options);
    ASSERT_TRUE(clip);
    const std::vector<float> reference = ffmpegSound(*clip);
    ASSERT_GE(reference.size(), std::size_t(2 * 3 * rate));
    AudioDecoder decoder(
        clip->string(), [] { return false; }, AudioFormat{rate, 2});
    // Back to the start twice (the second time after decoding from there), near it, further, and
    // back to the start from there.
    for (double target : {0.0, 0.0, 0.02, 0.045, 0.5, 0.01, 2.5, 0.0})
        EXPECT_LT(worstDifferenceAfterRestart(decoder, target, 0.3, reference).value_or(1), 1e-4)
            << "restart at " << target;
}

// AAC, whose first packet primes the decoder; AVI, whose index has nothing before the start for a
// restart's reading from a little before its time to land on.
INSTANTIATE_TEST_SUITE_P(
    Containers, AudioRestartTest,
    ::testing::Values(RestartCase{"restarted-aac.mp4", "-c:v libx264 -c:a aac -b:a 256k"},
                      RestartCase{"restarted-pcm.avi", "-c:v libx264 -c:a pcm_s16le"},
                      RestartCase{"restarted-aac.avi", "-c:v libx264 -c:a aac -b:a 256k"},
                      RestartCase{"restarted-mp3.avi", "-c:v libx264 -c:a libmp3lame -b:a 256k"},
                      RestartCase{"restarted-ac3.avi", "-c:v libx264 -c:a ac3 -b:a 256k"}),
    NameByField<&RestartCase::name>{});

TEST(AudioRestartTest, ConvertedToAnotherRateEachRestartSoundsAsTheDecodeFromTheStart) {
    auto clip = sharedClip("restarted-aac-44100.mp4",
                           "aevalsrc=0.5*sin(2*PI*3000*t)|0.5*sin(2*PI*5000*t):c=stereo:s=44100:d=2[out1];"
                           "color=c=gray:s=16x16:r=25:d=2[out0]",
                           "-c:a aac -b:a 256k");
    ASSERT_TRUE(clip);
    AudioDecoder decoder(
        clip->string(), [] { return false; }, AudioFormat{rate, 2});
    // The first 1.5 s from the start.
    std::vector<float> whole;
    decoder.restart(0, 1);
    while (whole.size() < std::size_t(2 * 1.5 * rate)) {
        std::optional<AudioChunk> chunk = decoder.next();
        ASSERT_TRUE(chunk);
        whole.insert(whole.end(), chunk->samples.begin(), chunk->samples.end());
    }
    // Times on no sample of either rate, on one of each, and on one of both.
    for (double target : {0.7313, 0.3, 1.0 + 7.0 / 44100, 0.5 + 3.0 / 48000, 0.1, 1.21})
        EXPECT_LT(worstDifferenceAfterRestart(decoder, target, 0.2, whole).value_or(1), 1e-4)
            << "restart at " << target;
}

} // namespace
} // namespace tandrel::av

// A player's sound reaches its sink at the sink's sample rate on the host clock, follows the
// media's time at other rates while keeping its pitch, follows the volume, and is silent while
// stopped.
#include "engine/av/AudioTrack.h"
#include "engine/av/NullAudioSink.h"
#include "engine/av/QueuePlayer.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tandrel::av {
namespace {

constexpr int sampleRate = 48000;
// The clip's tone is 440 Hz in its first second, 660 Hz in its second and 880 Hz after.
double toneAt(double mediaTime) {
    return mediaTime < 1 ? 440 : mediaTime < 2 ? 660 : 880;
}

struct Heard {
    std::vector<float> left;
};

class PlayerSoundTest : public ::testing::Test {
protected:
    PlayerSoundTest() {
        auto sink = std::make_unique<NullAudioSink>(AudioFormat{sampleRate, 2});
        sink->listener = [this](const float* samples, std::size_t frames) {
            for (std::size_t i = 0; i < frames; ++i)
                heard.left.push_back(samples[2 * i]);
        };
        player = std::make_unique<QueuePlayer>(std::move(sink));
    }

    // Plays `seconds` of host time at `rate`, keeping the sound decoded ahead of the sink.
    void play(double rate, double seconds) {
        auto clip = sharedClip(
            "tones.mkv",
            "aevalsrc=0.5*sin(2*PI*if(lt(t\\,1)\\,440\\,if(lt(t\\,2)\\,660\\,880))*t):s=44100:d=6[out1];"
            "color=c=gray:s=16x16:r=25:d=6[out0]",
            "-c:a pcm_s16le");
        ASSERT_TRUE(clip);
        player->insert(std::make_shared<PlayerItem>(clip->string()), nullptr);
        ASSERT_TRUE(eventually(mainThread.queue,
                               [&] { return player->status() == QueuePlayer::Status::readyToPlay; }));
        player->setRate(rate);
        AudioTrack& sound = *player->currentItem()->sound();
        for (int step = 0; step < int(seconds * 100); ++step) {
            ASSERT_TRUE(
                eventually(mainThread.queue, [&] { return sound.bufferedFrames() >= sampleRate / 50; }));
            mainThread.clock.advance(Seconds(0.01));
            mainThread.queue.drain();
        }
        corrected = sound.correctedFrames();
    }

    // Rising zero crossings a second over the last tenth of what was heard.
    double pitchAtTheEnd() const {
        const std::size_t from = heard.left.size() * 9 / 10;
        int crossings = 0;
        for (std::size_t i = from + 1; i < heard.left.size(); ++i)
            crossings += heard.left[i - 1] < 0 && heard.left[i] >= 0;
        return crossings * double(sampleRate) / double(heard.left.size() - from);
    }

    float loudest() const {
        float most = 0;
        for (float v : heard.left)
            most = std::max(most, std::abs(v));
        return most;
    }

    FakeMainThread mainThread;
    Heard heard;
    std::size_t corrected = 0;
    std::unique_ptr<QueuePlayer> player;
};

class PlayerSoundRateTest : public PlayerSoundTest, public ::testing::WithParamInterface<double> {};

TEST_P(PlayerSoundRateTest, TheSinkGetsItsRateOfSamplesFromTheMediasTimeAtItsPitch) {
    const double rate = GetParam();
    play(rate, 1.5);
    EXPECT_EQ(heard.left.size(), std::size_t(1.5 * sampleRate));
    // 1.5 s of play reach media time 1.5 × rate.
    const double expected = toneAt(1.5 * rate);
    EXPECT_NEAR(pitchAtTheEnd(), expected, expected * 0.03);
    EXPECT_GT(loudest(), 0.3);
    // The tempo kept pace with the pictures: nothing was dropped or waited out.
    EXPECT_EQ(corrected, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rates, PlayerSoundRateTest, ::testing::Values(0.5, 1.0, 2.0));

TEST_F(PlayerSoundTest, VolumeZeroIsSilence) {
    player->setVolume(0);
    play(1, 0.5);
    EXPECT_EQ(heard.left.size(), std::size_t(sampleRate / 2));
    EXPECT_EQ(loudest(), 0);
}

TEST_F(PlayerSoundTest, StoppingSilencesTheSink) {
    play(1, 0.2);
    heard.left.clear();
    player->setRate(0);
    mainThread.clock.advance(Seconds(0.2));
    mainThread.queue.drain();
    EXPECT_FALSE(heard.left.empty());
    EXPECT_EQ(loudest(), 0);
}

} // namespace
} // namespace tandrel::av

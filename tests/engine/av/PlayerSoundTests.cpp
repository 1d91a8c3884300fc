// A player's sound reaches its sink at the sink's sample rate on the host clock, follows the
// media's time at other rates while keeping its pitch, follows the volume, and is silent while
// stopped.
#include "engine/av/AudioTrack.h"
#include "engine/av/NullAudioSink.h"
#include "engine/av/QueuePlayer.h"
#include "support/CaseNames.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "support/StampDamage.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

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

    // Queues the tones clip (`name`'s container) `count` times, each cut to `length` seconds (all of
    // it without).
    void queue(int count = 1, std::optional<double> length = {}, const std::string& name = "tones.mkv") {
        auto clip = sharedClip(
            name,
            "aevalsrc=0.5*sin(2*PI*if(lt(t\\,1)\\,440\\,if(lt(t\\,2)\\,660\\,880))*t):s=44100:d=6[out1];"
            "color=c=gray:s=16x16:r=25:d=6[out0]",
            name.ends_with(".ts") ? "-c:a mp2 -b:a 192k" : "-c:a pcm_s16le");
        ASSERT_TRUE(clip);
        for (int i = 0; i < count; ++i)
            player->insert(length ? std::make_shared<PlayerItem>(clip->string(), 0.0, *length)
                                  : std::make_shared<PlayerItem>(clip->string()),
                           nullptr);
        ASSERT_TRUE(eventually(mainThread.queue,
                               [&] { return player->status() == QueuePlayer::Status::readyToPlay; }));
        waitForSound();
    }

    // Until the current and the next item are open (a join reached before the next one is open holds
    // time, which on the fake clock's pace would be a gap no real show meets) and every queued item the
    // player decodes ahead (those with a sound track) has its sound for the sink's next turns decoded
    // (or all of it).
    void waitForSound() {
        ASSERT_TRUE(eventually(mainThread.queue, [&] {
            const auto& items = player->items();
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i < 2 && items[i]->status() == PlayerItem::Status::unknown)
                    return false;
                const auto& sound = items[i]->sound();
                if (sound && sound->bufferedFrames() < sampleRate / 50 && !sound->isExhausted())
                    return false;
            }
            return true;
        }));
    }

    // Plays `seconds` of host time at `rate`, keeping the sound of the queued items decoded ahead
    // of the sink.
    void play(double rate, double seconds) {
        player->setRate(rate);
        // The sink takes its first batch at once, as a device fills its buffer.
        firstBatch = heard.left.size();
        for (int step = 0; step < int(seconds * 100); ++step) {
            waitForSound();
            mainThread.clock.advance(Seconds(0.01));
            mainThread.queue.drain();
        }
        corrected = player->currentItem()->sound()->correctedFrames();
    }

    // Rising zero crossings a second over the last 0.2 s heard.
    double pitchAtTheEnd() const {
        const std::size_t from = heard.left.size() - sampleRate / 5;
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
    std::size_t firstBatch = 0;
    std::unique_ptr<QueuePlayer> player;
};

struct RateCase {
    const char* name;
    double rate;
    friend void PrintTo(const RateCase& c, std::ostream* os) { *os << "rate " << c.rate; }
};

class PlayerSoundRateTest : public PlayerSoundTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(PlayerSoundRateTest, TheSinkGetsItsRateOfSamplesFromTheMediasTimeAtItsPitch) {
    const double rate = GetParam().rate;
    queue();
    play(rate, 1.5);
    EXPECT_EQ(heard.left.size() - firstBatch, std::size_t(1.5 * sampleRate));
    // 1.5 s of play reach media time 1.5 × rate.
    const double expected = toneAt(1.5 * rate);
    EXPECT_NEAR(pitchAtTheEnd(), expected, expected * 0.03);
    EXPECT_GT(loudest(), 0.3);
    // The tempo kept pace with the pictures: nothing was dropped or waited out.
    EXPECT_EQ(corrected, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rates, PlayerSoundRateTest,
                         ::testing::Values(RateCase{"halfSpeed", 0.5}, RateCase{"normalSpeed", 1.0},
                                           RateCase{"doubleSpeed", 2.0}),
                         NameByField<&RateCase::name>{});

TEST_F(PlayerSoundTest, VolumeZeroIsSilence) {
    player->setVolume(0);
    queue();
    play(1, 0.5);
    EXPECT_EQ(heard.left.size() - firstBatch, std::size_t(sampleRate / 2));
    EXPECT_EQ(loudest(), 0);
}

TEST_F(PlayerSoundTest, QueuedItemsSoundWithoutAGapAndEachEndsAtItsCut) {
    // Cut off the sink's 10 ms steps: a join falls inside a batch of samples.
    queue(2, 0.505);
    play(1, 0.8);
    // Past the first item's end the second one's start is heard: no silence in between.
    std::size_t longestSilence = 0;
    std::size_t silence = 0;
    for (float v : heard.left) {
        silence = std::abs(v) < 1e-6f ? silence + 1 : 0;
        longestSilence = std::max(longestSilence, silence);
    }
    EXPECT_LT(longestSilence, std::size_t(sampleRate / 1000));
    EXPECT_EQ(player->items().size(), 1u);
    EXPECT_NEAR(pitchAtTheEnd(), toneAt(0.3), toneAt(0.3) * 0.03);
}

TEST_F(PlayerSoundTest, LoopedAacSoundsAsFFmpegDecodesItFromItsFirstSampleAtEachJoin) {
    // AAC starts with a packet of priming that the decoder, not the seek, must take off: without
    // it the first 15 ms of each loop are silence and a cold decoder's fade-in.
    auto clip = sharedClip("tone-aac.mp4",
                           "aevalsrc=0.5*sin(2*PI*441*t)|0.5*sin(2*PI*441*t):c=stereo:s=48000:d=1[out1];"
                           "color=c=gray:s=16x16:r=25:d=1[out0]",
                           "-c:a aac -b:a 256k");
    ASSERT_TRUE(clip);
    const std::vector<float> reference = ffmpegSound(*clip);
    ASSERT_GE(reference.size(), std::size_t(2 * sampleRate));
    for (int i = 0; i < 3; ++i)
        player->insert(std::make_shared<PlayerItem>(clip->string()), nullptr);
    ASSERT_TRUE(
        eventually(mainThread.queue, [&] { return player->status() == QueuePlayer::Status::readyToPlay; }));
    waitForSound();
    play(1, 2.5);
    ASSERT_GE(heard.left.size(), std::size_t(2.5 * sampleRate));
    // The sink's first sample is the first item's first; each item plays the clip's first second.
    for (std::size_t i = 0; i < heard.left.size(); ++i)
        ASSERT_NEAR(heard.left[i], reference[2 * (i % sampleRate)], 1e-4)
            << "at " << double(i) / sampleRate << " s";
}

TEST_F(PlayerSoundTest, StreamWhoseTimesStartLateSoundsWithItsPictures) {
    // A transport stream's times start at 1.4 s: sound and pictures count from its first picture.
    queue(1, std::nullopt, "tones.ts");
    play(1, 0.5);
    EXPECT_EQ(corrected, 0u);
    EXPECT_NEAR(pitchAtTheEnd(), toneAt(0.5), toneAt(0.5) * 0.03);
    const auto silentStart = std::find_if(heard.left.begin() + std::ptrdiff_t(firstBatch), heard.left.end(),
                                          [](float v) { return std::abs(v) > 0.01f; });
    EXPECT_LT(silentStart - heard.left.begin(), std::ptrdiff_t(firstBatch + sampleRate / 20));
}

TEST_F(PlayerSoundTest, StoppingSilencesTheSink) {
    queue();
    play(1, 0.2);
    heard.left.clear();
    player->setRate(0);
    mainThread.clock.advance(Seconds(0.2));
    mainThread.queue.drain();
    EXPECT_FALSE(heard.left.empty());
    EXPECT_EQ(loudest(), 0);
}

// Beeps of 50 ms every half second from 0.25 s, for `seconds`, beside pictures.
std::string beeps(double seconds) {
    const std::string length = std::to_string(seconds);
    return "aevalsrc=0.5*sin(2*PI*1000*t)*between(mod(t\\,0.5)\\,0.25\\,0.3):s=48000:d=" + length +
           "[out1];color=c=gray:s=16x16:r=25:d=" + length + "[out0]";
}

// Where the beeps of `samples` (one channel at the sink's rate) start, in seconds: the first loud
// sample after a tenth of a second of quiet (or the start).
std::vector<double> beepOnsets(const std::vector<float>& samples) {
    std::vector<double> onsets;
    std::size_t quiet = sampleRate;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.1f && quiet > sampleRate / 10)
            onsets.push_back(double(i) / sampleRate);
        quiet = std::abs(samples[i]) > 0.1f ? 0 : quiet + 1;
    }
    return onsets;
}

std::string listed(const std::vector<double>& times) {
    std::string text;
    for (double t : times)
        text += std::to_string(t) + " ";
    return text;
}

struct SoundTimesCase {
    const char* name; // with the container's extension
    const char* codec;
    // The bitstream filter that drops or damages sound packets of the clip.
    const char* damage;
    // Whether the damage stamps frames at times no sound belongs at: the beeps then belong where
    // the undamaged clip's times put them.
    bool timesLie = false;
    // Damage to the copied clip's bytes, after the filter's.
    bool (*edit)(const std::filesystem::path&) = nullptr;
    // The length of the clip's sound and pictures.
    double seconds = 8;
    friend void PrintTo(const SoundTimesCase& c, std::ostream* os) { *os << c.name; }
};

class SoundTimesTest : public PlayerSoundTest, public ::testing::WithParamInterface<SoundTimesCase> {};

// Sound plays where its frames' times put it, as the pictures do: a gap in its times is silence,
// not the sound after it played early, and damaged packets lose their own sound only.
TEST_P(SoundTimesTest, EachBeepSoundsWhereFFmpegPutsItByItsTimes) {
    const SoundTimesCase& c = GetParam();
    const auto whole = sharedClip(std::string("whole-") + c.name, beeps(c.seconds), c.codec);
    const auto clip = copiedClip(c.name, whole, c.damage);
    ASSERT_TRUE(clip);
    ASSERT_TRUE(!c.edit || c.edit(*clip));
    const std::filesystem::path& reference = c.timesLie ? *whole : *clip;
    const std::vector<ReferenceFrame> pictures = ffmpegFrames(reference);
    ASSERT_FALSE(pictures.empty());
    // The item starts at its first picture.
    const double origin = pictures.front().time;
    std::vector<double> expected;
    for (double onset : beepOnsets(ffmpegSoundAtItsTimes(reference, sampleRate)))
        if (onset > origin)
            expected.push_back(onset - origin);
    ASSERT_GT(expected.size(), 8u);
    player->insert(std::make_shared<PlayerItem>(clip->string()), nullptr);
    ASSERT_TRUE(
        eventually(mainThread.queue, [&] { return player->status() == QueuePlayer::Status::readyToPlay; }));
    waitForSound();
    // From the start, sample for sample; then from a seek into the part the damage is in and on
    // past it, where the sound may start as much as the player lets it stray from its clock (under
    // a picture).
    // From the start to the last beep (past the pauses in the times) or the last picture's end.
    const double toTheEnd = std::min(expected.back() + 0.04, pictures.back().time + 0.03 - origin);
    for (const auto& [from, seconds, tolerance] : {std::tuple{0.0, toTheEnd, 0.001}, {3.6, 3.0, 0.021}}) {
        if (from > 0) {
            player->setRate(0);
            player->seek(from, 0, 0);
            waitForSound();
        }
        const std::size_t first = heard.left.size();
        play(1, seconds);
        const std::vector<double> onsets =
            beepOnsets({heard.left.begin() + std::ptrdiff_t(first),
                        heard.left.begin() + std::ptrdiff_t(first + std::size_t(seconds * sampleRate))});
        std::vector<double> wanted;
        for (double onset : expected)
            if (onset > from && onset < from + seconds)
                wanted.push_back(onset - from);
        ASSERT_EQ(onsets.size(), wanted.size())
            << "from " << from << " s heard " << listed(onsets) << "\nffmpeg " << listed(wanted);
        for (std::size_t i = 0; i < onsets.size(); ++i)
            EXPECT_NEAR(onsets[i], wanted[i], tolerance) << "from " << from << " s, beep " << i;
    }
}

// AAC, whose frames the container times one by one, and PCM; packets dropped (a few, one in a
// hundred, 2 s of them), times that overlap, and damaged packets.
INSTANTIATE_TEST_SUITE_P(
    Clips, SoundTimesTest,
    ::testing::Values(
        SoundTimesCase{"five-dropped.ts", "-c:a aac -b:a 128k", "-bsf:a 'noise=drop=between(n\\,100\\,104)'"},
        SoundTimesCase{"one-in-100-dropped.ts", "-c:a aac -b:a 128k",
                       "-bsf:a 'noise=drop=eq(mod(n\\,100)\\,50)'"},
        SoundTimesCase{"gap.ts", "-c:a aac -b:a 128k", "-bsf:a 'noise=drop=between(n\\,141\\,234)'"},
        SoundTimesCase{"gap.mkv", "-c:a aac -b:a 128k", "-bsf:a 'noise=drop=between(n\\,141\\,234)'"},
        SoundTimesCase{"pcm-gap.mkv", "-c:a pcm_s16le", "-bsf:a 'noise=drop=between(n\\,141\\,234)'"},
        // Times that go 0.2 s back: the sound they overlap is cut.
        SoundTimesCase{"overlap.ts", "-c:a aac -b:a 128k",
                       "-bsf:a 'setts=ts=if(gte(N\\,150)\\,TS-0.2/TB\\,TS)'"},
        SoundTimesCase{"overlap.mkv", "-c:a pcm_s16le",
                       "-bsf:a 'setts=ts=if(gte(N\\,150)\\,TS-0.2/TB\\,TS)'"},
        // One frame stamped an hour ahead of the others, or an hour behind them: a break in the
        // times, not an hour of sound lost or repeated. The one behind is at 0 among times moved an
        // hour on (ffmpeg writes no time behind the one before it, so it is written two hours on,
        // alone in its cluster, and its cluster moved back).
        SoundTimesCase{"hour-ahead.mkv", "-c:a aac -b:a 128k",
                       "-bsf:a 'setts=pts=if(eq(N\\,200)\\,PTS+3600/TB\\,PTS)'", true},
        SoundTimesCase{
            "hour-behind.mkv", "-c:a aac -b:a 128k",
            "-bsf:v 'setts=ts=TS+3600/TB' "
            "-bsf:a 'setts=pts=if(eq(N\\,200)\\,7200/TB\\,PTS+3600/TB):dts=DTS+3600/TB'",
            true, [](const std::filesystem::path& file) { return setMatroskaClusterTime(file, 7200000, 0); }},
        SoundTimesCase{"damaged.ts", "-c:a aac -b:a 128k",
                       "-bsf:a 'noise=amount=if(between(n\\,100\\,119)\\,300\\,0)'"},
        // One frame stamped 9.3 s ahead: as far off as a gap the times keep.
        SoundTimesCase{"nine-ahead.mkv", "-c:a aac -b:a 128k",
                       "-bsf:a 'setts=pts=if(eq(N\\,200)\\,PTS+9.3/TB\\,PTS)'", true},
        // The first packet of the sound, or of the pictures, stamped 20 s or an hour ahead.
        SoundTimesCase{
            "first-sound-twenty-ahead.ts", "-c:a aac -b:a 128k", "", true,
            [](const std::filesystem::path& file) { return shiftTransportStreamSound(file, 0, 20); }},
        SoundTimesCase{
            "first-sound-hour-ahead.ts", "-c:a aac -b:a 128k", "", true,
            [](const std::filesystem::path& file) { return shiftTransportStreamSound(file, 0, 3600); }},
        SoundTimesCase{
            "first-picture-twenty-ahead.ts", "-c:a aac -b:a 128k", "", true,
            [](const std::filesystem::path& file) { return shiftTransportStreamPicture(file, 0, 20); }},
        SoundTimesCase{
            "first-picture-hour-ahead.ts", "-c:a aac -b:a 128k", "", true,
            [](const std::filesystem::path& file) { return shiftTransportStreamPicture(file, 0, 3600); }},
        // Sound that starts 5 s after the pictures.
        SoundTimesCase{"late-sound.mkv", "-c:a aac -b:a 128k", "-bsf:a 'setts=ts=TS+5/TB'"},
        SoundTimesCase{"late-sound.mp4", "-c:a aac -b:a 128k", "-bsf:a 'setts=ts=TS+5/TB'"},
        SoundTimesCase{"late-sound.ts", "-c:a aac -b:a 128k", "-bsf:a 'setts=ts=TS+5/TB'"},
        // 11.3 s of sound lost from 3 s in.
        SoundTimesCase{.name = "long-gap.mkv",
                       .codec = "-c:a aac -b:a 128k",
                       .damage = "-bsf:a 'noise=drop=between(n\\,141\\,670)'",
                       .seconds = 20},
        SoundTimesCase{.name = "long-gap.ts",
                       .codec = "-c:a aac -b:a 128k",
                       .damage = "-bsf:a 'noise=drop=between(n\\,141\\,670)'",
                       .seconds = 20},
        SoundTimesCase{.name = "long-gap.mp4",
                       .codec = "-c:a aac -b:a 128k",
                       .damage = "-bsf:a 'noise=drop=between(n\\,141\\,670)'",
                       .seconds = 20},
        // The whole recording paused 4 s in, for 9 s, 11.3 s and a minute: pictures and sound wait.
        SoundTimesCase{.name = "paused-9s.ts",
                       .codec = "-c:a aac -b:a 128k",
                       .damage = "-bsf:v 'setts=ts=if(gte(N\\,100)\\,TS+9/TB\\,TS)' "
                                 "-bsf:a 'setts=ts=if(gte(N\\,188)\\,TS+9/TB\\,TS)'",
                       .seconds = 16},
        SoundTimesCase{.name = "paused-11s.mkv",
                       .codec = "-c:a aac -b:a 128k",
                       .damage = "-bsf:v 'setts=ts=if(gte(N\\,100)\\,TS+11.3/TB\\,TS)' "
                                 "-bsf:a 'setts=ts=if(gte(N\\,188)\\,TS+11.3/TB\\,TS)'",
                       .seconds = 16},
        SoundTimesCase{.name = "paused-minute.mp4",
                       .codec = "-c:a aac -b:a 128k",
                       .damage = "-bsf:v 'setts=ts=if(gte(N\\,100)\\,TS+60/TB\\,TS)' "
                                 "-bsf:a 'setts=ts=if(gte(N\\,188)\\,TS+60/TB\\,TS)'",
                       .seconds = 10}),
    NameByField<&SoundTimesCase::name>{});

} // namespace
} // namespace tandrel::av

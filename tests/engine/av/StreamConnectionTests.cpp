// A network source is asked once for each opening of an item: its pictures and its sound read one
// connection, whatever the source answers (its stream, a refusal, nothing, a stream that breaks
// off), and an item queued after a live stream does not open while the stream plays. The pictures
// and the sound read from that one connection stay in step.
#include "engine/av/AudioTrack.h"
#include "engine/av/NullAudioSink.h"
#include "engine/av/PlayerItem.h"
#include "engine/av/QueuePlayer.h"
#include "engine/av/VideoOutput.h"
#include "support/Eventually.h"
#include "support/LiveStreamHost.h"
#include "support/ManualMainQueue.h"
#include "support/Seeds.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

namespace tandrel::av {
namespace {

constexpr int soundRate = 48000;
constexpr double streamSeconds = 20;

// Pictures bright and a tone in the first half of every second, dark pictures and silence in the
// second half: what shows and what sounds at an item time tell whether the two are in step.
std::optional<std::string> pulsingStream() {
    const auto clip =
        sharedClip("pulsing-live.ts",
                   "aevalsrc=0.5*lt(mod(t\\,1)\\,0.5)*sin(2*PI*440*t):s=48000:d=20[out1];"
                   "nullsrc=s=32x32:r=25:d=20,geq=lum='if(lt(mod(T,1),0.5),235,16)':cb=128:cr=128[out0]",
                   "-c:v mpeg2video -g 10 -c:a mp2 -b:a 128k -f mpegts");
    if (!clip)
        return std::nullopt;
    std::ifstream file(*clip, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class StreamConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto stream = pulsingStream();
        ASSERT_TRUE(stream) << "ffmpeg made no stream";
        host.emplace(*stream, streamSeconds);
        ASSERT_TRUE(host->comeBack());
    }

    // Opens the stream in an item, with its sound, until what `answer` leads to: pictures and sound,
    // or the end of what was sent, or a failure. A hanging host is let go (refusing) once the item
    // waits on it. Returns the connections the opening made.
    int open(testing::LiveStreamHost::Answer answer, std::size_t dropAfter, std::mt19937& random) {
        using Answer = testing::LiveStreamHost::Answer;
        host->answer(answer, dropAfter);
        const int before = host->connections();
        auto item = std::make_unique<PlayerItem>(host->url());
        auto output = std::make_shared<VideoOutput>(*item);
        item->addOutput(output);
        item->activate();
        item->activateSound(AudioFormat{soundRate, 2}, 1);
        if (answer == Answer::hang) {
            EXPECT_TRUE(eventually(mainThread.queue, [&] { return host->connections() > before; }));
            host->answer(std::bernoulli_distribution(0.5)(random) ? Answer::refuse : Answer::drop, 0);
        }
        // The stream's sound comes too; of a stream cut short, there may be none.
        const bool settled = eventually(mainThread.queue, [&] {
            return item->status() == PlayerItem::Status::failed ||
                   (item->status() == PlayerItem::Status::readyToPlay && item->isPrimed() &&
                    (answer != Answer::stream || item->sound()->bufferedFrames() > 0));
        });
        EXPECT_TRUE(settled) << "the opening came to nothing";
        if (answer == Answer::stream)
            expectInStep(*item, *output);
        item.reset();
        return host->connections() - before;
    }

    // From the start, the sound is heard where the pictures are bright and not where they are dark.
    void expectInStep(PlayerItem& item, VideoOutput& output) {
        ASSERT_EQ(item.status(), PlayerItem::Status::readyToPlay) << item.error();
        AudioTrack& sound = *item.sound();
        constexpr std::size_t step = soundRate / 20;
        std::vector<float> samples(2 * step);
        int judged = 0;
        for (double time = 0; time < 3; time += 0.05) {
            ASSERT_TRUE(eventually(
                mainThread.queue,
                [&] { return sound.bufferedFrames() >= step && output.isDecodedThrough(time + 0.025); }))
                << "at " << time;
            std::fill(samples.begin(), samples.end(), 0.0f);
            sound.read(samples.data(), step, time, 1);
            const VideoPicturePointer picture = output.copyPicture(time + 0.025);
            ASSERT_TRUE(picture);
            // Only steps well inside a half second are judged: their edges are a picture's length.
            const double inHalf = std::fmod(time, 0.5);
            if (inHalf < 0.1 || inHalf > 0.35)
                continue;
            double energy = 0;
            for (const float sample : samples)
                energy += double(sample) * sample;
            const bool loud = std::sqrt(energy / double(samples.size())) > 0.1;
            const bool bright = picture->sample(0, 16, 16) > 128;
            EXPECT_EQ(loud, bright) << "at item time " << time;
            ++judged;
        }
        EXPECT_GT(judged, 10);
    }

    FakeMainThread mainThread;
    std::optional<testing::LiveStreamHost> host;
};

// Seeded openings, as a layer's reloads make them, each of a stream answered in a seeded way.
TEST_F(StreamConnectionTest, EachOpeningAsksTheSourceOnceWhateverItAnswers) {
    using Answer = testing::LiveStreamHost::Answer;
    for (const std::uint32_t seed : testSeeds({1, 2})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // Every answer once, in a seeded order, and the stream again after each.
        std::vector<Answer> answers{Answer::refuse, Answer::hang, Answer::drop};
        std::shuffle(answers.begin(), answers.end(), random);
        for (const Answer answer : answers) {
            // Cut inside the stream's first seconds, its start or its streams' description among them.
            const auto dropAfter =
                std::uniform_int_distribution<std::size_t>(188, 188 * 800)(random) / 188 * 188;
            SCOPED_TRACE("answered " + std::to_string(int(answer)) + ", cut after " +
                         std::to_string(dropAfter));
            EXPECT_EQ(open(answer, dropAfter, random), 1);
            EXPECT_EQ(open(Answer::stream, 0, random), 1) << "after it";
            if (HasFailure())
                return;
        }
    }
}

// A looping layer queues its live stream three times: only the first is open while it plays.
TEST_F(StreamConnectionTest, AnItemQueuedAfterALiveStreamStaysClosedWhileItPlays) {
    auto sink = std::make_unique<NullAudioSink>(AudioFormat{soundRate, 2});
    QueuePlayer player(std::move(sink));
    for (int i = 0; i < 3; ++i)
        player.insert(std::make_shared<PlayerItem>(host->url()), nullptr);
    player.setRate(1);
    ASSERT_TRUE(eventually(mainThread.queue, [&] {
        const PlayerItem* item = player.currentItem();
        return player.status() == QueuePlayer::Status::readyToPlay && item->sound()->bufferedFrames() > 0;
    })) << player.error();
    EXPECT_EQ(host->connections(), 1);
    EXPECT_EQ(host->mostAtOnce(), 1);
}

} // namespace
} // namespace tandrel::av

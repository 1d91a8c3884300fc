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
#include "support/ProtocolSources.h"
#include "support/Seeds.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

namespace tandrel::av {
namespace {

constexpr int soundRate = 48000;
constexpr double streamSeconds = 20;

// Pictures bright and a tone in the first half of every second, dark pictures and silence in the
// second half: what shows and what sounds at an item time tell whether the two are in step.
std::optional<std::filesystem::path> pulsingClip() {
    return sharedClip("pulsing-live.ts",
                      "aevalsrc=0.5*lt(mod(t\\,1)\\,0.5)*sin(2*PI*440*t):s=48000:d=20[out1];"
                      "nullsrc=s=32x32:r=25:d=20,geq=lum='if(lt(mod(T,1),0.5),235,16)':cb=128:cr=128[out0]",
                      "-c:v mpeg2video -g 10 -c:a mp2 -b:a 128k -f mpegts");
}

std::optional<std::string> pulsingStream() {
    const auto clip = pulsingClip();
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
        play(host->url(), answer == Answer::stream, [&] {
            if (answer != Answer::hang)
                return;
            EXPECT_TRUE(eventually(mainThread.queue, [&] { return host->connections() > before; }));
            host->answer(std::bernoulli_distribution(0.5)(random) ? Answer::refuse : Answer::drop, 0);
        });
        return host->connections() - before;
    }

    // Opens `url` in an item, with its sound, and calls `opened`; waits until pictures and sound came
    // (judged in step when `streaming`: there may be none of a stream cut short) or the item failed.
    void play(const std::string& url, bool streaming, const std::function<void()>& opened = {}) {
        auto item = std::make_unique<PlayerItem>(url);
        auto output = std::make_shared<VideoOutput>(*item);
        item->addOutput(output);
        item->activate();
        item->activateSound(AudioFormat{soundRate, 2}, 1);
        if (opened)
            opened();
        const bool settled = eventually(mainThread.queue, [&] {
            return item->status() == PlayerItem::Status::failed ||
                   (item->status() == PlayerItem::Status::readyToPlay && item->isPrimed() &&
                    (!streaming || item->sound()->bufferedFrames() > 0));
        });
        EXPECT_TRUE(settled) << "the opening of " << url << " came to nothing";
        if (streaming)
            expectInStep(*item, *output);
    }

    // From the start, the sound is heard where the pictures are bright and not where they are dark.
    void expectInStep(PlayerItem& item, VideoOutput& output) {
        ASSERT_EQ(item.status(), PlayerItem::Status::readyToPlay) << item.error();
        AudioTrack& sound = *item.sound();
        constexpr std::size_t step = soundRate / 20;
        std::vector<float> samples(2 * step);
        struct Step {
            double time;
            bool loud;
            bool bright;
        };
        std::vector<Step> steps;
        for (double time = 0; time < 3; time += 0.05) {
            ASSERT_TRUE(eventually(
                mainThread.queue,
                [&] { return sound.bufferedFrames() >= step && output.isDecodedThrough(time + 0.025); }))
                << "at " << time;
            std::fill(samples.begin(), samples.end(), 0.0f);
            sound.read(samples.data(), step, time, 1);
            const VideoPicturePointer picture = output.copyPicture(time + 0.025);
            ASSERT_TRUE(picture);
            double energy = 0;
            for (const float sample : samples)
                energy += double(sample) * sample;
            steps.push_back(
                {time, std::sqrt(energy / double(samples.size())) > 0.1, picture->sample(0, 16, 16) > 128});
        }
        // Only steps well inside a half second (the pictures 0.1 s either side alike) are judged: at
        // its edges a picture's length decides. The halves are the stream's, wherever the item
        // joined it.
        int judged = 0;
        for (std::size_t i = 2; i + 2 < steps.size(); ++i) {
            if (std::any_of(steps.begin() + long(i) - 2, steps.begin() + long(i) + 3,
                            [&](const Step& near) { return near.bright != steps[i].bright; }))
                continue;
            EXPECT_EQ(steps[i].loud, steps[i].bright) << "at item time " << steps[i].time;
            ++judged;
        }
        EXPECT_GT(judged, 10);
    }

    FakeMainThread mainThread;
    std::optional<testing::LiveStreamHost> host;
};

// Seeded openings, as a layer's reloads make them, each of a stream answered in a seeded way: a live
// stream, and the same bytes as a clip on a file host (which the sound, once the pictures read the
// clip's streams, opens again to read where it lies; a host breaking off before is asked once).
TEST_F(StreamConnectionTest, EachOpeningAsksTheSourceOnceWhateverItAnswers) {
    using Answer = testing::LiveStreamHost::Answer;
    for (const std::uint32_t seed : testSeeds({1, 2})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        for (const bool asFile : {false, true}) {
            SCOPED_TRACE(asFile ? "a clip on a file host" : "a live stream");
            host->serveAsFile(asFile);
            // Every answer once, in a seeded order, and the stream again after each.
            std::vector<Answer> answers{Answer::refuse, Answer::hang, Answer::drop};
            std::shuffle(answers.begin(), answers.end(), random);
            for (const Answer answer : answers) {
                // Cut inside the stream's first seconds, its start or its streams' description among
                // them; a clip, before its streams' description.
                const auto dropAfter =
                    asFile ? std::uniform_int_distribution<std::size_t>(1, 188 * 4)(random)
                           : std::uniform_int_distribution<std::size_t>(188, 188 * 800)(random) / 188 * 188;
                SCOPED_TRACE("answered " + std::to_string(int(answer)) + ", cut after " +
                             std::to_string(dropAfter));
                EXPECT_EQ(open(answer, dropAfter, random), 1);
                const int streaming = open(Answer::stream, 0, random);
                if (!asFile)
                    EXPECT_EQ(streaming, 1) << "after it";
                if (HasFailure())
                    return;
            }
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

// Each protocol's source asked once an opening, whether it streams or fails as its kind can fail
// (a TCP source refusing, hanging or breaking off, seeded), and pictures and sound from that one
// connection in step. A protocol this FFmpeg lacks is left out.
TEST_F(StreamConnectionTest, EveryProtocolIsAskedOnceAnOpening) {
    using Answer = testing::CountingRelay::Answer;
    const auto clip = pulsingClip();
    const auto stream = pulsingStream();
    ASSERT_TRUE(clip && stream);
    for (const std::uint32_t seed : testSeeds({1})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        for (const std::string& protocol : testing::sourceProtocols()) {
            SCOPED_TRACE(protocol);
            const auto source = testing::makeProtocolSource(protocol, *clip, *stream, streamSeconds);
            if (!source) {
                std::cout << "this FFmpeg reads no " << protocol << "\n";
                continue;
            }
            const auto expectAskedOnce = [&](const std::optional<int>& connections,
                                             const std::optional<int>& sessions) {
                if (connections)
                    EXPECT_EQ(*source->connections() - *connections, 1) << "connections";
                if (sessions)
                    EXPECT_LE(*source->sessions() - *sessions, 1) << "sessions";
            };
            if (testing::CountingRelay* relay = source->relay()) {
                const auto answer = Answer(std::uniform_int_distribution<int>(1, 3)(random));
                const auto dropAfter = std::uniform_int_distribution<std::size_t>(1, 4000)(random);
                SCOPED_TRACE("answered " + std::to_string(int(answer)) + ", cut after " +
                             std::to_string(dropAfter));
                relay->answer(answer, dropAfter);
                ASSERT_TRUE(source->ready());
                const auto connections = source->connections();
                const auto sessions = source->sessions();
                play(source->url(), false, [&] {
                    if (answer != Answer::hang)
                        return;
                    EXPECT_TRUE(
                        eventually(mainThread.queue, [&] { return relay->connections() > *connections; }));
                    relay->answer(std::bernoulli_distribution(0.5)(random) ? Answer::refuse : Answer::drop,
                                  0);
                });
                expectAskedOnce(connections, sessions);
                relay->answer(Answer::pass);
            }
            ASSERT_TRUE(source->ready());
            const auto connections = source->connections();
            const auto sessions = source->sessions();
            play(source->url(), true, [&] { EXPECT_TRUE(source->asked()); });
            expectAskedOnce(connections, sessions);
            if (HasFailure())
                return;
        }
    }
}

} // namespace
} // namespace tandrel::av

// A network source is asked once for each opening of an item: its pictures and its sound read one
// connection, whatever the source answers (its stream, a refusal, nothing, a stream that breaks
// off), and an item queued after a live stream does not open while the stream plays. The pictures
// and the sound read from that one connection stay in step. A playlist stream's host is asked once
// for each playlist, part and key, for pictures and sound together.
#include "engine/av/AudioTrack.h"
#include "engine/av/NullAudioSink.h"
#include "engine/av/PlayerItem.h"
#include "engine/av/QueuePlayer.h"
#include "engine/av/VideoOutput.h"
#include "support/Eventually.h"
#include "support/LiveStreamHost.h"
#include "support/ManualMainQueue.h"
#include "support/PlaylistHost.h"
#include "support/ProtocolSources.h"
#include "support/Seeds.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/aes.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

namespace tandrel::av {
namespace {

constexpr int soundRate = 48000;
constexpr double streamSeconds = 20;

// Seconds of each part of a playlist stream made of the clip.
constexpr int partSeconds = 1;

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

// `stream` cut into parts at transport packets, partSeconds of it each.
constexpr int partCount = int(streamSeconds) / partSeconds;

std::vector<std::string> cutIntoParts(const std::string& stream) {
    const std::size_t packets = stream.size() / 188;
    const auto partStart = [&](int i) { return packets * std::size_t(i) / std::size_t(partCount) * 188; };
    std::vector<std::string> parts;
    for (int i = 0; i < partCount; ++i)
        parts.push_back(stream.substr(partStart(i), partStart(i + 1) - partStart(i)));
    return parts;
}

// The playlist of parts `from` to `to`, finished or still growing, locked with a key or not.
std::string playlist(int from, int to, bool finished, bool locked = false) {
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(partSeconds) +
                       "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(from) + "\n" +
                       (locked ? "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\n" : "");
    for (int i = from; i < to; ++i)
        text += "#EXTINF:" + std::to_string(partSeconds) + ".0,\nsegment" + std::to_string(i) + ".ts\n";
    return finished ? text + "#EXT-X-ENDLIST\n" : text;
}

// The key of locked parts, and a part locked with it as a playlist's parts are: AES-128 in CBC
// mode with PKCS#7 padding, the part's sequence number as its initialization vector.
constexpr std::uint8_t partKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::string locked(const std::string& part, std::uint64_t sequence) {
    std::uint8_t vector[16] = {};
    for (int i = 0; i < 8; ++i)
        vector[15 - i] = std::uint8_t(sequence >> (8 * i));
    std::string padded = part;
    padded.append(16 - part.size() % 16, char(16 - part.size() % 16));
    std::string out(padded.size(), '\0');
    const std::unique_ptr<AVAES, decltype(&av_free)> aes(av_aes_alloc(), av_free);
    av_aes_init(aes.get(), partKey, 128, 0);
    av_aes_crypt(aes.get(), reinterpret_cast<std::uint8_t*>(out.data()),
                 reinterpret_cast<const std::uint8_t*>(padded.data()), int(padded.size() / 16), vector, 0);
    return out;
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
    void play(const std::string& url, bool streaming, const std::function<void()>& opened = {},
              const std::function<void(PlayerItem&)>& whilePlaying = {}) {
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
        if (whilePlaying)
            whilePlaying(*item);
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

// The opening of a playlist stream asks its host once for each part and key, and for each
// playlist but a live one's reloads: the pictures and the sound share each fetch, and play in step.
// Kinds: on demand, live, without its first part, moved (a redirect, whose parts lie beside where
// it moved), locked with a key. Seeded: which kind comes when, and whether the playlist is reached
// through a list of variants.
TEST_F(StreamConnectionTest, EachPartOfAPlaylistIsAskedOnceForPicturesAndSound) {
    const auto stream = pulsingStream();
    ASSERT_TRUE(stream);
    const std::vector<std::string> parts = cutIntoParts(*stream);
    enum class Kind { onDemand, live, missingFirstPart, moved, locked };
    // Seeds 2 and 4 reach each kind both ways.
    for (const std::uint32_t seed : testSeeds({2, 4})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::vector<Kind> kinds{Kind::onDemand, Kind::live, Kind::missingFirstPart, Kind::moved,
                                Kind::locked};
        std::shuffle(kinds.begin(), kinds.end(), random);
        for (const Kind kind : kinds) {
            const bool throughVariants = std::bernoulli_distribution(0.5)(random);
            SCOPED_TRACE("kind " + std::to_string(int(kind)) + (throughVariants ? ", through variants" : ""));
            testing::PlaylistHost host;
            const std::string folder = kind == Kind::moved ? "/moved/" : "/";
            for (int i = kind == Kind::missingFirstPart ? 1 : 0; i < partCount; ++i)
                host.put(folder + "segment" + std::to_string(i) + ".ts",
                         kind == Kind::locked ? locked(parts[std::size_t(i)], std::uint64_t(i))
                                              : parts[std::size_t(i)]);
            host.put("/key.bin", std::string(std::begin(partKey), std::end(partKey)));
            if (kind == Kind::live) {
                // A part more every part's length, the last four listed.
                const auto start = std::chrono::steady_clock::now();
                host.make("/playlist.m3u8", [=] {
                    const double elapsed =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    const int to = std::min(partCount, 4 + int(elapsed / partSeconds));
                    return playlist(to - 4, to, to == partCount);
                });
            } else {
                host.put(folder + "playlist.m3u8", playlist(0, partCount, true, kind == Kind::locked));
            }
            if (kind == Kind::moved)
                host.move("/playlist.m3u8", "/moved/playlist.m3u8");
            host.put("/variants.m3u8",
                     "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=32x32\nplaylist.m3u8\n");
            const std::string fourth = folder + "segment3.ts";
            play(host.url(throughVariants ? "/variants.m3u8" : "/playlist.m3u8"), true, {},
                 [&](PlayerItem& item) {
                     EXPECT_TRUE(eventually(mainThread.queue,
                                            [&] {
                                                return item.status() == PlayerItem::Status::failed ||
                                                       host.asked().contains(fourth);
                                            }))
                         << fourth << " not asked for";
                 });
            for (const auto& [path, times] : host.asked())
                if (kind != Kind::live || path != "/playlist.m3u8")
                    EXPECT_EQ(times, 1) << path;
            EXPECT_TRUE(host.asked().contains(fourth)) << fourth << " not asked for";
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

// A picture, or a stretch of pictures and their sound, stamped far from its place (a damaged
// header, a clock gone round its 33 bits) shows in its place: the item the engine makes of the
// clip hands out the undamaged clip's pictures at their times, lasts the clip's length, and the
// next clip takes over there, in transport streams and Matroska alike.
#include "PlaybackFixture.h"

#include "engine/av/NullAudioSink.h"
#include "engine/av/PictureChecksum.h"
#include "engine/av/PlayerItem.h"
#include "engine/av/QueuePlayer.h"
#include "engine/av/VideoOutput.h"
#include "engine/playback/FrameSourceAVQueue.h"
#include "support/CaseNames.h"
#include "support/Eventually.h"
#include "support/LiveStreamHost.h"
#include "support/Seeds.h"
#include "support/StampDamage.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace tandrel::test {
namespace {

// 30 s of pictures and sound, a key picture every second, starting 100 s in (so that a Matroska
// cluster's time takes three bytes, as one an hour on does).
constexpr const char* stampsSource = "testsrc2=s=64x48:r=25:d=30[out0];sine=f=440:r=48000:d=30[out1]";
constexpr const char* stampsOptions =
    "-c:v libx264 -preset veryfast -g 25 -bf 2 -c:a aac -output_ts_offset 100";

// The transport stream's video packet `at` seconds in (in decoding order, one picture each, a key
// picture every second) moved by `seconds`, and with `lasting` every packet after it too (a clock
// that jumped and went on from there); in Matroska the first cluster (about a second of pictures
// and sound) from there.
struct StampCase {
    const char* name; // with the container's extension
    double at;
    double seconds;
    bool lasting = false;
    // The clip damaged, and how many pictures it has.
    const char* source = stampsSource;
    const char* options = stampsOptions;
    std::size_t pictures = 750;
    // The transport stream's last sound packet is moved instead of a picture.
    bool lastSound = false;
    friend void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }
};

// The same pictures alone.
constexpr const char* picturesOnlySource = "testsrc2=s=64x48:r=25:d=30";
constexpr const char* picturesOnlyOptions = "-c:v libx264 -preset veryfast -g 25 -bf 2 -output_ts_offset 100";

// Pictures of noise, some 860 kB each, a key picture and a cluster every four seconds: a cluster
// holds more than 64 MiB (as a second of 4K ProRes does), less than what the memory allows ten
// seconds of pictures to hold.
constexpr const char* largePicturesSource = "testsrc2=s=960x540:r=25:d=8.4,noise=alls=100:allf=t+u";
constexpr const char* largePicturesOptions =
    "-c:v mpeg2video -g 100 -bf 0 -q:v 1 -qmin 1 -pix_fmt yuv420p "
    "-cluster_time_limit 4000 -cluster_size_limit 200000000 -output_ts_offset 100";

bool damage(const StampCase& c, const std::filesystem::path& file) {
    if (file.extension() == ".ts" && c.lastSound)
        return shiftTransportStreamSound(file, -1, c.seconds);
    if (file.extension() == ".ts") {
        const auto picture = int(std::lround(25 * c.at));
        return c.lasting ? shiftTransportStreamFrom(file, picture, c.seconds)
                         : shiftTransportStreamPicture(file, picture, c.seconds);
    }
    // The last cluster when none starts as late as that.
    const std::vector<std::uint64_t> clusters = matroskaClusterTimes(file);
    auto from = std::find_if(clusters.begin(), clusters.end(), [&](std::uint64_t time) {
        return time >= std::uint64_t(std::llround(100000 + 1000 * c.at));
    });
    if (from == clusters.end() && !clusters.empty())
        --from;
    return from != clusters.end() &&
           setMatroskaClusterTime(file, *from,
                                  std::uint64_t(std::int64_t(*from) + std::llround(c.seconds * 1000)));
}

class StampedPictures : public PlaybackTest {
protected:
    // Plays the clip damaged as `c` says through the item the engine makes of it, against the
    // undamaged clip's pictures.
    void expectShownInPlace(const StampCase& c);
};

void StampedPictures::expectShownInPlace(const StampCase& c) {
    const std::string extension = std::filesystem::path(c.name).extension().string();
    const std::string clipName = c.source == stampsSource         ? "stamps"
                                 : c.source == picturesOnlySource ? "stamps-pictures-only"
                                                                  : "large-pictures";
    const auto whole = sharedClip(clipName + extension, c.source, c.options);
    const auto next = testClip(1);
    ASSERT_TRUE(whole && next) << "ffmpeg cannot make " << c.name;
    const std::vector<ReferenceFrame> reference = ffmpegFrames(*whole);
    ASSERT_EQ(reference.size(), c.pictures);
    const double fileStart = ffmpegStartTime(*whole).value_or(reference.front().time);
    const double end = reference.back().time + 0.04 - fileStart;
    TemporaryFolder folder(whole->parent_path());
    const auto clip = folder.path() / c.name;
    std::filesystem::copy_file(*whole, clip);
    ASSERT_TRUE(damage(c, clip));

    media->available[c.name] = clip;
    const auto layer =
        addBase("S1", std::string("L") + c.name, LayerState{.kind = LayerKind::videoFile, .media = c.name});
    readVideoFacts();
    const std::shared_ptr<const VideoAsset> asset = layer->makeAsset();
    ASSERT_TRUE(asset);
    const std::shared_ptr<av::PlayerItem> item = FrameSourceAVQueue::makeItem(*asset);
    auto output = std::make_shared<av::VideoOutput>(*item);
    item->addOutput(output);
    av::QueuePlayer player(std::make_unique<av::NullAudioSink>());
    player.insert(item, nullptr);
    player.insert(std::make_shared<av::PlayerItem>(next->string()), item.get());

    // Every picture of the undamaged clip, at its time.
    std::size_t index = 0;
    double time = 0;
    for (;;) {
        ASSERT_TRUE(eventually(main.queue, [&] { return output->isDecodedThrough(time); })) << "at " << time;
        if (!output->hasNewPicture(time))
            break;
        const av::VideoPicturePointer picture = output->copyPicture(time);
        ASSERT_LT(index, reference.size()) << "more pictures than the clip has";
        ASSERT_EQ(av::planesMd5(*picture), reference[index].md5) << "picture " << index;
        ASSERT_NEAR(picture->time, reference[index].time - fileStart, 1e-3) << "picture " << index;
        time = picture->time + picture->duration;
        ++index;
    }
    EXPECT_EQ(index, reference.size());
    ASSERT_TRUE(eventually(main.queue, [&] { return std::abs(item->duration() - end) < 1e-3; }))
        << "lasts " << item->duration() << " s, its pictures " << end << " s";
    EXPECT_EQ(item->status(), av::PlayerItem::Status::readyToPlay) << item->error();

    // A seek to a key picture stamped off (the transport stream's) or into a cluster stamped off
    // shows the picture there.
    for (const double target : {c.at + 0.5, c.at + 1.4}) {
        const auto showing = std::find_if(reference.rbegin(), reference.rend(), [&](const ReferenceFrame& f) {
            return f.time - fileStart <= target + 1e-6;
        });
        item->restart(target, av::PlayerItem::Direction::forward);
        ASSERT_TRUE(eventually(main.queue, [&] { return output->isDecodedThrough(target); }));
        ASSERT_TRUE(output->hasNewPicture(target)) << "seek to " << target;
        EXPECT_EQ(av::planesMd5(*output->copyPicture(target)), showing->md5) << "seek to " << target;
    }

    // Played over its end: the next clip takes over there.
    const double length = item->duration();
    player.seek(length - 0.5, 0, 0);
    player.setRate(1);
    while (player.currentTime() < length - 0.02) {
        ASSERT_EQ(player.currentItem(), item.get()) << "at " << player.currentTime();
        ASSERT_TRUE(eventually(main.queue, [&] { return !player.isWaitingForCurrentItem(); }));
        main.clock.advance(Seconds(0.01));
        main.queue.drain();
    }
    main.clock.advance(Seconds(0.04));
    main.queue.drain();
    EXPECT_NE(player.itemTimeForHostTime(av::QueuePlayer::hostSeconds()).item, item.get());
}

class StampedPicturesTest : public StampedPictures, public ::testing::WithParamInterface<StampCase> {};

TEST_P(StampedPicturesTest, ShowInTheirPlacesAndTheClipEndsAtItsLength) {
    expectShownInPlace(GetParam());
}

// Anywhere in the clip, by anything from a second and a half to two hours ahead, or back to no
// nearer its start than that (times back at the start begin another file joined on) and, in
// Matroska, no further back than its clusters' times can go; a transport stream's clock may go back
// so for good.
TEST_F(StampedPictures, SeededStampsShowInTheirPlacesAndTheClipEndsAtItsLength) {
    for (const std::uint32_t seed : testSeeds({1, 2, 3})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const bool matroska = std::bernoulli_distribution(0.5)(random);
        const int at = std::uniform_int_distribution(4, 26)(random);
        const bool behind = std::bernoulli_distribution(0.5)(random);
        const double furthest = behind ? (matroska ? std::min(30.0, at - 1.5) : at - 1.5) : 7200;
        const double seconds =
            std::exp(std::uniform_real_distribution(std::log(1.5), std::log(furthest))(random));
        const bool lasting = !matroska && behind && std::bernoulli_distribution(0.5)(random);
        const std::string name = "seed-" + std::to_string(seed) + (matroska ? ".mkv" : ".ts");
        SCOPED_TRACE(name + " " + std::to_string(at) + " s in, moved " +
                     std::to_string(behind ? -seconds : seconds) + (lasting ? " from there on" : ""));
        expectShownInPlace(StampCase{name.c_str(), double(at), behind ? -seconds : seconds, lasting});
        if (HasFatalFailure())
            return;
    }
}

// A live transport stream over HTTP (it cannot seek) whose clock jumps anywhere, by seconds to hours
// ahead or back, for one picture or from there on: every picture comes in order at the time it
// follows the one before it by, so the pictures neither wait for a time far ahead nor rush through
// to catch up. Served ten times faster than it plays, which changes nothing of its times.
TEST_F(StampedPictures, SeededStampsAndJumpsOfALiveStreamPlayOn) {
    const auto whole = sharedClip("stamps.ts", stampsSource, stampsOptions);
    ASSERT_TRUE(whole);
    const std::vector<ReferenceFrame> reference = ffmpegFrames(*whole);
    ASSERT_EQ(reference.size(), 750u);
    for (const std::uint32_t seed : testSeeds({1, 2, 3})) {
        std::mt19937 random(seed);
        const int at = std::uniform_int_distribution(25 * 2, 25 * 28)(random);
        const bool lasting = std::bernoulli_distribution(0.5)(random);
        const bool behind = std::bernoulli_distribution(0.5)(random);
        const double seconds =
            std::exp(std::uniform_real_distribution(std::log(1.5), std::log(7200.0))(random));
        SCOPED_TRACE("seed " + std::to_string(seed) + ": from picture " + std::to_string(at) +
                     (lasting ? " on" : "") + " moved " + std::to_string(behind ? -seconds : seconds) + " s");
        TemporaryFolder folder(whole->parent_path());
        const auto clip = folder.path() / "live.ts";
        std::filesystem::copy_file(*whole, clip);
        ASSERT_TRUE(lasting ? shiftTransportStreamFrom(clip, at, behind ? -seconds : seconds)
                            : shiftTransportStreamPicture(clip, at, behind ? -seconds : seconds));
        std::ifstream bytes(clip, std::ios::binary);
        testing::LiveStreamHost host(std::string(std::istreambuf_iterator<char>(bytes), {}), 3);
        ASSERT_TRUE(host.comeBack());

        av::PlayerItem item(host.url());
        auto output = std::make_shared<av::VideoOutput>(item);
        item.addOutput(output);
        item.activate();
        std::size_t index = 0;
        double time = 0;
        double first = 0;
        for (;;) {
            ASSERT_TRUE(eventually(main.queue, [&] { return output->isDecodedThrough(time); }))
                << "at " << time;
            if (!output->hasNewPicture(time))
                break;
            const av::VideoPicturePointer picture = output->copyPicture(time);
            ASSERT_LT(index, reference.size()) << "more pictures than the stream has";
            ASSERT_EQ(av::planesMd5(*picture), reference[index].md5) << "picture " << index;
            if (index == 0)
                first = picture->time;
            // Off by no more than a picture's length from where it was recorded.
            ASSERT_NEAR(picture->time - first, reference[index].time - reference.front().time, 0.041)
                << "picture " << index;
            time = picture->time + picture->duration;
            ++index;
        }
        EXPECT_EQ(index, reference.size());
        EXPECT_NE(item.status(), av::PlayerItem::Status::failed) << item.error();
        if (HasFailure())
            return;
    }
}

// A picture 8 s in moved ahead, one 24 s in moved back; in Matroska the cluster there, and the last
// cluster, whose times the data ends before they come back from; the first picture moved ahead, or
// the first cluster; the transport stream's last picture or its last sound moved ahead (its header's
// length is measured from them), and of one of pictures alone its last picture or its last second; its clock
// going back for good half-way; a cluster of large pictures moved ahead, which holds more bytes than the
// pictures of a few seconds do in most clips.
INSTANTIATE_TEST_SUITE_P(
    Clips, StampedPicturesTest,
    ::testing::Values(
        StampCase{"five-ahead.ts", 8, 5}, StampCase{"twenty-ahead.ts", 8, 20},
        StampCase{"hour-ahead.ts", 8, 3600}, StampCase{"five-behind.ts", 24, -5},
        StampCase{"twenty-behind.ts", 24, -20}, StampCase{"hour-behind-wraps.ts", 24, -3600},
        StampCase{"five-ahead.mkv", 8, 5}, StampCase{"twenty-ahead.mkv", 8, 20},
        StampCase{"hour-ahead.mkv", 8, 3600}, StampCase{"five-behind.mkv", 24, -5},
        StampCase{"twenty-behind.mkv", 24, -20}, StampCase{"last-hour-ahead.mkv", 29, 3600},
        StampCase{"first-twenty-ahead.ts", 0, 20}, StampCase{"first-hour-ahead.ts", 0, 3600},
        StampCase{"first-twenty-ahead.mkv", 0, 20}, StampCase{"first-hour-ahead.mkv", 0, 3600},
        StampCase{"last-twenty-ahead.ts", 29.96, 20},
        StampCase{.name = "last-sound-twenty-ahead.ts", .at = 29.96, .seconds = 20, .lastSound = true},
        StampCase{"pictures-only-last-twenty-ahead.ts", 29.96, 20, false, picturesOnlySource,
                  picturesOnlyOptions},
        StampCase{"pictures-only-last-second-twenty-ahead.ts", 29, 20, true, picturesOnlySource,
                  picturesOnlyOptions},
        StampCase{"ten-behind-from-half-way.ts", 15, -10, true},
        StampCase{"large-pictures-twenty-ahead.mkv", 4, 20, false, largePicturesSource, largePicturesOptions,
                  210}),
    NameByField<&StampCase::name>{});

} // namespace
} // namespace tandrel::test

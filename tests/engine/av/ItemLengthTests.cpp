// An item lasts as long as its pictures, in every container: sound that runs on after the last
// picture neither fails the item nor keeps its clock running over that picture, whether or not
// the header gives the video track's own length; and a last picture that ends after the length
// the header gives still shows before the next item takes over.
#include "engine/av/NullAudioSink.h"
#include "engine/av/PictureChecksum.h"
#include "engine/av/PlayerItem.h"
#include "engine/av/QueuePlayer.h"
#include "engine/av/VideoOutput.h"
#include "support/CaseNames.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tandrel::av {
namespace {

struct LongerSoundCase {
    const char* name; // with the container's extension
    // The Matroska tags that give each track's own length are made unreadable: the header gives
    // only the file's length, that of its sound.
    bool hideTrackLengths = false;
    // The item is asked for the file's whole length, as the header's facts give it.
    bool askFileLength = false;
    friend void PrintTo(const LongerSoundCase& c, std::ostream* os) { *os << c.name; }
};

class LongerSoundTest : public ::testing::TestWithParam<LongerSoundCase> {};

// Plays `item` from its start, picture for picture against ffmpeg's decode of its file (which must
// hold 75 pictures of 1/25 s), then seeks in it: it lasts as long as its pictures and stays ready.
void expectPicturesAndSeeks(FakeMainThread& mainThread, PlayerItem& item,
                            const std::vector<ReferenceFrame>& reference) {
    auto output = std::make_shared<VideoOutput>(item);
    item.addOutput(output);
    item.activate();
    auto pictureAt = [&](double time) -> VideoPicturePointer {
        EXPECT_TRUE(eventually(mainThread.queue, [&] { return output->isDecodedThrough(time); }));
        return output->hasNewPicture(time) ? output->copyPicture(time) : nullptr;
    };

    std::size_t index = 0;
    double time = 0;
    while (VideoPicturePointer picture = pictureAt(time)) {
        ASSERT_LT(index, reference.size()) << "more pictures than ffmpeg decodes";
        ASSERT_EQ(planesMd5(*picture), reference[index].md5) << "picture " << index;
        time = picture->time + picture->duration;
        ++index;
    }
    EXPECT_EQ(index, reference.size());
    // The worker tells the length it found after it hands out the end.
    EXPECT_TRUE(eventually(mainThread.queue, [&] { return std::abs(item.duration() - 3.0) < 0.05; }))
        << "the item lasts " << item.duration() << " s, its pictures 3 s";
    ASSERT_EQ(item.status(), PlayerItem::Status::readyToPlay) << item.error();

    for (double target : {2.9, 0.5, 1.0}) {
        item.restart(target, PlayerItem::Direction::forward);
        VideoPicturePointer picture = pictureAt(target);
        ASSERT_TRUE(picture) << "seek to " << target;
        const auto expected = std::size_t((target + 1e-6) * 25);
        EXPECT_EQ(planesMd5(*picture), reference[expected].md5) << "seek to " << target;
    }
    mainThread.queue.drain();
    EXPECT_EQ(item.status(), PlayerItem::Status::readyToPlay) << item.error();
}

TEST_P(LongerSoundTest, TheItemEndsWithItsPicturesAndSeeksShowThem) {
    FakeMainThread mainThread;
    const LongerSoundCase& c = GetParam();
    // 3 s of pictures, 8 s of sound.
    const std::string extension = std::filesystem::path(c.name).extension().string();
    auto clip = sharedClip("longer-sound" + extension,
                           "testsrc2=s=128x96:r=25:d=3[out0];sine=f=440:r=48000:d=8[out1]", "-c:a aac -g 10");
    ASSERT_TRUE(clip);
    std::filesystem::path file = *clip;
    if (c.hideTrackLengths) {
        file = clip->parent_path() / c.name;
        std::filesystem::copy_file(*clip, file, std::filesystem::copy_options::overwrite_existing);
        hideMatroskaTrackLengths(file);
    }
    const std::vector<ReferenceFrame> reference = ffmpegFrames(file);
    ASSERT_EQ(reference.size(), 75u);
    const double start = reference.front().time;

    auto made = c.askFileLength ? std::make_unique<PlayerItem>(file.string(), start, 8.0)
                                : std::make_unique<PlayerItem>(file.string());
    expectPicturesAndSeeks(mainThread, *made, reference);
}

INSTANTIATE_TEST_SUITE_P(Containers, LongerSoundTest,
                         ::testing::Values(LongerSoundCase{"sound-runs-on.mp4"},
                                           LongerSoundCase{"sound-runs-on.mov"},
                                           LongerSoundCase{"sound-runs-on.ts"},
                                           LongerSoundCase{"sound-runs-on.mkv"},
                                           LongerSoundCase{"no-track-lengths.mkv", true},
                                           LongerSoundCase{"no-track-lengths-asked-all.mkv", true, true}),
                         NameByField<&LongerSoundCase::name>{});

// A file written to a pipe: its writer could not go back to put the length into the header and
// left a stand-in there (IVF: a frame count of all ones; AVI: its writer's largest count; ISO
// media: a duration of all ones, its "unknown"), or none at all. The item plays its pictures and
// ends with them rather than failing as cut off.
struct PipedCase {
    const char* name; // with the container's extension
    const char* options;
    // The movie's, tracks' and media's durations in an MP4 made all ones.
    bool unknownIsoDurations = false;
    friend void PrintTo(const PipedCase& c, std::ostream* os) { *os << c.name; }
};

class PipedClipTest : public ::testing::TestWithParam<PipedCase> {};

TEST_P(PipedClipTest, TheItemEndsWithItsPicturesAndSeeksShowThem) {
    FakeMainThread mainThread;
    const PipedCase& c = GetParam();
    auto clip = pipedClip(c.name, "testsrc2=s=128x96:r=25:d=3", std::string("-g 10 ") + c.options);
    ASSERT_TRUE(clip);
    if (c.unknownIsoDurations)
        setIsoDurationsUnknown(*clip);
    const std::vector<ReferenceFrame> reference = ffmpegFrames(*clip);
    ASSERT_EQ(reference.size(), 75u);
    PlayerItem item(clip->string());
    expectPicturesAndSeeks(mainThread, item, reference);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, PipedClipTest,
    ::testing::Values(
        PipedCase{"piped-vp8.ivf", "-c:v libvpx -deadline realtime -cpu-used 8 -f ivf"},
        PipedCase{"piped-vp9.ivf", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -f ivf"},
        PipedCase{"piped-av1.ivf", "-c:v libaom-av1 -cpu-used 8 -usage realtime -f ivf"},
        PipedCase{"piped.avi", "-c:v mpeg4 -f avi"}, PipedCase{"piped.ts", "-c:v mpeg4 -f mpegts"},
        PipedCase{"piped-fragments.mp4", "-c:v mpeg4 -movflags frag_keyframe+empty_moov -f mp4"},
        PipedCase{"unknown-durations.mp4", "-c:v mpeg4 -movflags frag_keyframe+empty_moov -f mp4", true}),
    NameByField<&PipedCase::name>{});

// Clips whose last picture is easily lost: pictures at irregular times in a track that ends where
// its last picture starts (its sample has no duration, and no edit list hides it); two files joined
// with cat, whose second one's times start over (Ogg chains its streams anew, IVFs written to pipes
// give no length and the second's header reads as a picture, transport and program streams, whose
// clocks may jump of their own, go back to where they started). Two items of one of them, playing.
struct LastPictureCase {
    const char* name;
    std::optional<std::filesystem::path> (*make)();
    friend void PrintTo(const LastPictureCase& c, std::ostream* os) { *os << c.name; }
};

constexpr const char* lastPicturePattern = "testsrc2=s=128x96:r=25:d=2";
constexpr const char* otherLastPicturePattern = "testsrc=s=128x96:r=25:d=1";

std::optional<std::filesystem::path> irregularTimes() {
    return copiedClip(
        "vfr.mp4",
        sharedClip("vfr.ts", std::string(lastPicturePattern) + ",settb=1/1000,setpts='N*40+mod(N*7\\,13)'",
                   "-c:v libx264 -preset veryfast -g 10 -bf 2 -fps_mode passthrough -enc_time_base -1"),
        "-use_editlist 0");
}

std::optional<std::filesystem::path> joinedOgg() {
    const char* theora = "-c:v libtheora -q:v 7";
    return joinedClip("last-joined.ogv", sharedClip("last-first.ogv", lastPicturePattern, theora),
                      sharedClip("last-second.ogv", otherLastPicturePattern, theora));
}

// A transport stream's length runs from its first time to its last, the second file's: here
// shorter than the first's pictures, and longer.
std::optional<std::filesystem::path> joinedTransportStream() {
    const char* h264 = "-c:v libx264 -g 10";
    return joinedClip("last-joined.ts", sharedClip("last-first.ts", lastPicturePattern, h264),
                      sharedClip("last-second.ts", otherLastPicturePattern, h264));
}

std::optional<std::filesystem::path> joinedLongerTransportStream() {
    const char* h264 = "-c:v libx264 -g 10";
    return joinedClip("last-joined-longer.ts", sharedClip("last-first.ts", lastPicturePattern, h264),
                      sharedClip("last-second-longer.ts", "testsrc=s=128x96:r=25:d=4", h264));
}

std::optional<std::filesystem::path> joinedProgramStream() {
    const char* mpeg2 = "-c:v mpeg2video -g 10 -bf 2 -q:v 4";
    return joinedClip("last-joined.mpg", sharedClip("last-first.mpg", lastPicturePattern, mpeg2),
                      sharedClip("last-second.mpg", otherLastPicturePattern, mpeg2));
}

std::optional<std::filesystem::path> joinedPipedIvf() {
    const char* vp8 = "-c:v libvpx -g 10 -f ivf";
    return joinedClip("last-joined.ivf", pipedClip("last-first.ivf", lastPicturePattern, vp8),
                      pipedClip("last-second.ivf", otherLastPicturePattern, vp8));
}

class LastPictureTest : public ::testing::TestWithParam<LastPictureCase> {
protected:
    void SetUp() override {
        clip_ = GetParam().make();
        ASSERT_TRUE(clip_);
        first_ = std::make_shared<PlayerItem>(clip_->string());
        output_ = std::make_shared<VideoOutput>(*first_);
        first_->addOutput(output_);
        player_.insert(first_, nullptr);
        player_.insert(std::make_shared<PlayerItem>(clip_->string()), first_.get());
        player_.setRate(1);
    }

    // The pictures the ffmpeg program decodes from the clip, up to another file's joined on.
    std::vector<ReferenceFrame> reference() const {
        std::vector<ReferenceFrame> frames = ffmpegFrames(*clip_);
        const auto joined = std::adjacent_find(frames.begin(), frames.end(),
                                               [](const auto& a, const auto& b) { return b.time <= a.time; });
        frames.erase(joined == frames.end() ? joined : std::next(joined), frames.end());
        return frames;
    }

    // Once the picture showing is decoded, takes it (none when it was taken before) and moves the
    // clock on by 0.01 s.
    std::optional<std::string> tick() {
        const double time = player_.currentTime();
        EXPECT_TRUE(eventually(mainThread_.queue, [&] {
            return !player_.isWaitingForCurrentItem() && output_->isDecodedThrough(time);
        }));
        std::optional<std::string> shown;
        if (output_->hasNewPicture(time))
            shown = planesMd5(*output_->copyPicture(time));
        mainThread_.clock.advance(Seconds(0.01));
        mainThread_.queue.drain();
        return shown;
    }

    FakeMainThread mainThread_;
    std::optional<std::filesystem::path> clip_;
    QueuePlayer player_{std::make_unique<NullAudioSink>()};
    std::shared_ptr<PlayerItem> first_;
    std::shared_ptr<VideoOutput> output_;
};

TEST_P(LastPictureTest, ShowsBeforeTheNextItemTakesOver) {
    const std::vector<ReferenceFrame> reference = this->reference();
    ASSERT_EQ(reference.size(), 50u);
    // Four steps of the clock to a picture.
    std::vector<std::string> shown;
    while (player_.currentItem() == first_.get())
        if (std::optional<std::string> picture = tick())
            shown.push_back(*picture);
    ASSERT_EQ(shown.size(), reference.size());
    EXPECT_EQ(shown.back(), reference.back().md5) << "the last picture";
    EXPECT_EQ(first_->status(), PlayerItem::Status::readyToPlay) << first_->error();
}

TEST_P(LastPictureTest, ATickWhereItEndsShowsTheNextItem) {
    // Played to the end of its last picture but one. A clip whose header gives no length (piped)
    // learns it once its worker finds the end, and the item a turn of the main queue after that.
    while (player_.currentTime() < 1.9)
        tick();
    ASSERT_TRUE(eventually(mainThread_.queue, [&] {
        return std::isfinite(first_->duration()) && output_->isDecodedThrough(first_->duration());
    }));
    mainThread_.clock.advance(Seconds(first_->duration() - player_.currentTime()));
    const QueuePlayer::ItemTime at = player_.itemTimeForHostTime(QueuePlayer::hostSeconds());
    EXPECT_NE(at.item, first_.get()) << "at " << at.time << " of " << first_->duration() << " s";
}

INSTANTIATE_TEST_SUITE_P(Clips, LastPictureTest,
                         ::testing::Values(LastPictureCase{"irregular-times.mp4", irregularTimes},
                                           LastPictureCase{"joined.ogv", joinedOgg},
                                           LastPictureCase{"joined-piped.ivf", joinedPipedIvf},
                                           LastPictureCase{"joined.ts", joinedTransportStream},
                                           LastPictureCase{"joined-longer.ts", joinedLongerTransportStream},
                                           LastPictureCase{"joined.mpg", joinedProgramStream}),
                         NameByField<&LastPictureCase::name>{});

} // namespace
} // namespace tandrel::av

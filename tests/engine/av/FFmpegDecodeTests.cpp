// An item hands out the pictures the ffmpeg program decodes from the same clip, checksum for
// checksum: every picture from the start, and the picture showing at each seek's target (inside
// a group of pictures, on a key picture, just before one, at the end), for containers and codecs
// whose first times, indexes and packet durations mislead a plain seek.
#include "engine/av/PictureChecksum.h"
#include "engine/av/PlayerItem.h"
#include "engine/av/VideoOutput.h"
#include "support/CaseNames.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tandrel::av {
namespace {

struct ClipCase {
    const char* name; // with the container's extension
    const char* source;
    std::string options;
    // Filters the reference decode runs through (what the item applies of its own accord).
    const char* referenceFilters = "";
    // Made first in this container, then copied unchanged into the named one with `copyOptions`
    // (stream copy keeps what a plain encode would mend, such as a last picture without a duration).
    const char* encodedIn = nullptr;
    const char* copyOptions = "";
    // A bare stream whose parser guesses times that its header does not give: its media time counts
    // from its first picture, as the prober's span does.
    bool timedFromFirstPicture = false;
    friend void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }
};

// 128 × 96 at 25 pictures a second, each picture different.
constexpr const char* testPattern = "testsrc2=s=128x96:r=25:d=3";

class FFmpegDecodeTest : public ::testing::TestWithParam<ClipCase> {
protected:
    void SetUp() override {
        // The reference decodes in software; hardware pictures come back in another format.
        ::setenv("TANDREL_SOFTWARE_DECODING", "1", 1);
        const ClipCase& c = GetParam();
        clip_ =
            c.encodedIn
                ? copiedClip(c.name, sharedClip(std::string(c.name) + "." + c.encodedIn, c.source, c.options),
                             c.copyOptions)
                : sharedClip(c.name, c.source, c.options);
        ASSERT_TRUE(clip_) << "ffmpeg cannot make " << c.name;
        reference_ = ffmpegFrames(*clip_, c.referenceFilters);
        ASSERT_GT(reference_.size(), 20u);
        item_ = std::make_unique<PlayerItem>(clip_->string());
        output_ = std::make_shared<VideoOutput>(*item_);
        item_->addOutput(output_);
        item_->activate();
    }

    // The picture due at `time` once it is decoded; none at the end.
    VideoPicturePointer pictureAt(double time) {
        EXPECT_TRUE(eventually(mainThread_.queue, [&] { return output_->isDecodedThrough(time); }));
        return output_->hasNewPicture(time) ? output_->copyPicture(time) : nullptr;
    }

    // Item time of reference frame `index` (from the end when negative).
    const ReferenceFrame& frame(int index) const {
        return reference_[std::size_t(index < 0 ? int(reference_.size()) + index : index)];
    }
    double itemTime(const ReferenceFrame& f) const { return f.time - reference_.front().time; }

    FakeMainThread mainThread_;
    std::optional<std::filesystem::path> clip_;
    std::vector<ReferenceFrame> reference_;
    std::unique_ptr<PlayerItem> item_;
    std::shared_ptr<VideoOutput> output_;
};

TEST_P(FFmpegDecodeTest, FromTheStartEveryPictureIsFFmpegs) {
    std::size_t index = 0;
    double time = 0;
    while (VideoPicturePointer picture = pictureAt(time)) {
        ASSERT_LT(index, reference_.size()) << "more pictures than ffmpeg decodes";
        const ReferenceFrame& expected = reference_[index];
        ASSERT_EQ(planesMd5(*picture), expected.md5) << "picture " << index;
        ASSERT_NEAR(picture->time, itemTime(expected), 1e-3) << "picture " << index;
        time = picture->time + picture->duration;
        ++index;
    }
    EXPECT_EQ(index, reference_.size());
    // The item lasts until its last picture ends.
    EXPECT_TRUE(eventually(mainThread_.queue, [&] { return item_->duration() >= time - 1e-3; }))
        << "lasts " << item_->duration() << " s, its pictures " << time << " s";
}

TEST_P(FFmpegDecodeTest, ASeekShowsFFmpegsPictureAtItsTarget) {
    // The pictures shown, each of which keeps its pixels while the item seeks and decodes on.
    std::vector<std::pair<VideoPicturePointer, std::string>> shown;
    // Around and on key pictures (one every 10), backwards as well as forwards, and at the end.
    for (int index : {23, 9, 3, 19, 10, 1, -8, -1}) {
        const ReferenceFrame& expected = frame(index);
        // Half way into the picture: the next one's time, or a nominal picture's length at the end.
        const double start = itemTime(expected);
        const double end = index == -1 ? start + 0.04 : itemTime(frame(index + 1));
        const double target = (start + end) / 2;
        item_->restart(target, PlayerItem::Direction::forward);
        VideoPicturePointer picture = pictureAt(target);
        ASSERT_TRUE(picture) << "seek to picture " << index;
        EXPECT_EQ(planesMd5(*picture), expected.md5) << "seek to picture " << index << " at " << target;
        EXPECT_NEAR(picture->time, start, 1e-3) << "seek to picture " << index;
        shown.emplace_back(picture, expected.md5);
    }
    for (const auto& [picture, md5] : shown)
        EXPECT_EQ(planesMd5(*picture), md5) << "picture at " << picture->time << " changed later";
}

TEST_P(FFmpegDecodeTest, ATrimmedItemStartsOnFFmpegsPictureAtItsInPoint) {
    // Inside a group of pictures, and on a key picture.
    for (int index : {23, 10}) {
        const ReferenceFrame& expected = frame(index);
        PlayerItem trimmed(clip_->string(),
                           GetParam().timedFromFirstPicture ? itemTime(expected) : expected.time, 1.0);
        auto output = std::make_shared<VideoOutput>(trimmed);
        trimmed.addOutput(output);
        trimmed.activate();
        ASSERT_TRUE(eventually(mainThread_.queue, [&] { return output->isDecodedThrough(0); }));
        VideoPicturePointer picture = output->hasNewPicture(0) ? output->copyPicture(0) : nullptr;
        ASSERT_TRUE(picture) << "in point at picture " << index;
        EXPECT_EQ(planesMd5(*picture), expected.md5) << "in point at picture " << index;
        EXPECT_NEAR(picture->time, 0, 1e-3) << "in point at picture " << index;
    }
}

// H.264 with two B pictures, a key picture every 10.
constexpr const char* h264 = "-c:v libx264 -preset veryfast -g 10 -bf 2 -pix_fmt yuv420p";
// HEVC in closed groups of pictures, a key picture every 10.
constexpr const char* hevc = "-c:v libx265 -preset veryfast -pix_fmt yuv420p -x265-params "
                             "keyint=10:min-keyint=10:scenecut=0:bframes=3:log-level=error";
// The same interlaced MPEG-2, top field first, in each clip that carries it.
constexpr const char* interlacedSource = "testsrc2=s=128x96:r=50:d=3,interlace=scan=tff";
// 7.5 interlaced pictures a second.
constexpr const char* slowInterlacedSource = "testsrc2=s=128x96:r=15:d=4,interlace=scan=tff";
constexpr const char* interlacedMpeg2 = "-c:v mpeg2video -flags +ilme+ildct -top 1 -g 10 -bf 2 -q:v 4";
// Interlaced H.264 (macroblock-adaptive frames and fields), a key picture every 10.
constexpr const char* interlacedH264 =
    "-c:v libx264 -preset veryfast -flags +ilme+ildct -x264-params tff=1 -g 10 -bf 2 -pix_fmt yuv420p";
constexpr const char* bwdif = "bwdif=mode=send_frame:parity=auto:deint=interlaced";
// Pictures at irregular times (a millisecond clock), two B pictures.
constexpr const char* irregularTimes = "testsrc2=s=128x96:r=25:d=3,settb=1/1000,setpts='N*40+mod(N*7\\,13)'";
constexpr const char* irregularH264 =
    "-c:v libx264 -preset veryfast -g 10 -bf 2 -fps_mode passthrough -enc_time_base -1";

// HEVC whose key pictures after the first are clean random access points with leading pictures
// shown before them.
constexpr const char* hevcOpenGop = "-c:v libx265 -preset veryfast -pix_fmt yuv420p -x265-params "
                                    "keyint=10:min-keyint=10:scenecut=0:open-gop=1:bframes=3:log-level=error";

INSTANTIATE_TEST_SUITE_P(
    Clips, FFmpegDecodeTest,
    ::testing::Values(ClipCase{"h264.mp4", testPattern, h264}, ClipCase{"h264.ts", testPattern, h264},
                      ClipCase{"h264.m2ts", testPattern, h264},
                      // A bare stream: no container, no times.
                      ClipCase{"bare.h264", testPattern, std::string(h264) + " -f h264"},
                      ClipCase{"bare-open-gop.hevc", testPattern, std::string(hevcOpenGop) + " -f hevc"},
                      ClipCase{"bare.m2v", testPattern, "-c:v mpeg2video -g 10 -bf 2 -q:v 4 -f mpeg2video",
                               "", nullptr, "", true},
                      ClipCase{"mpeg2.mpg", testPattern, "-c:v mpeg2video -g 10 -bf 2 -q:v 4"},
                      ClipCase{"hevc-open-gop.mp4", testPattern, hevcOpenGop},
                      // A transport stream's seek lands on pictures whose references came before it.
                      ClipCase{"hevc.ts", testPattern, hevc}, ClipCase{"hevc.m2ts", testPattern, hevc},
                      ClipCase{"hevc-open-gop.ts", testPattern, hevcOpenGop},
                      // Interlaced: deinterlaced as bwdif does, a picture for each picture, whatever the
                      // container says of the stream (the MKV's header says progressive).
                      ClipCase{"interlaced.ts", interlacedSource, interlacedMpeg2, bwdif},
                      ClipCase{"interlaced-h264.ts", interlacedSource, interlacedH264, bwdif},
                      ClipCase{"interlaced-flagged-progressive.mkv", interlacedSource,
                               std::string(interlacedMpeg2) + " -field_order progressive", bwdif},
                      // A picture every fourth period of the rate the header gives.
                      ClipCase{"interlaced-sparse.ts", slowInterlacedSource,
                               std::string(interlacedMpeg2) + " -r 29.97", bwdif},
                      // The track ends at the last picture's time: its sample has no duration, and no
                      // edit list hides it.
                      ClipCase{"irregular-times.mp4", irregularTimes, irregularH264, "", "ts",
                               "-use_editlist 0"},
                      // Of each 10 pictures the first 4 are kept, the fourth showing for 7 picture lengths;
                      // the packets' durations say one length.
                      ClipCase{"variable-rate.mkv", "testsrc2=s=128x96:r=25:d=3,select='lt(mod(n\\,10)\\,4)'",
                               "-c:v libx264 -preset veryfast -g 4 -bf 0 -fps_mode vfr"}),
    NameByField<&ClipCase::name>{});

} // namespace
} // namespace tandrel::av

// The item the engine makes of a clip (a slide's base layer naming the file, its asset from the
// installed prober, the video queue's item) hands out the pictures the ffmpeg program decodes from
// the same clip, checksum for checksum: every picture from the start, the picture showing at each
// seek's target (inside a group of pictures, on a key picture, just before one, at the end and back),
// and the first picture of an in-trim, for containers and codecs whose first times, indexes, lengths
// and packet durations mislead a plain reading: files whose times start late or wrap, lengths that end
// before the last picture, pictures that are not independent keys.
#include "PlaybackFixture.h"

#include "engine/av/PictureChecksum.h"
#include "engine/av/PlayerItem.h"
#include "engine/av/VideoOutput.h"
#include "engine/playback/FrameSourceAVQueue.h"
#include "support/CaseNames.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tandrel::test {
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
    // Written to a pipe, where the writer cannot go back to fill in its header.
    bool piped = false;
    // Made twice, the second time from this source, and joined as `cat` joins files.
    const char* joinedSource = nullptr;
    // Changes the bytes of the clip as made.
    void (*edit)(const std::filesystem::path&) = nullptr;
    friend void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }
};

// 128 × 96 at 25 pictures a second, each picture different.
constexpr const char* testPattern = "testsrc2=s=128x96:r=25:d=3";
// Another picture of the same size and rate, for 2 s.
constexpr const char* otherPattern = "testsrc=s=128x96:r=25:d=2";

std::optional<std::filesystem::path> clipFor(const ClipCase& c) {
    const auto made = [&](const std::string& name, const char* source) {
        return c.piped ? pipedClip(name, source, c.options) : sharedClip(name, source, c.options);
    };
    if (c.joinedSource)
        return joinedClip(c.name, made(std::string("first-") + c.name, c.source),
                          made(std::string("second-") + c.name, c.joinedSource));
    if (c.piped)
        return pipedClip(c.name, c.source, c.options);
    if (c.encodedIn)
        return copiedClip(c.name, sharedClip(std::string(c.name) + "." + c.encodedIn, c.source, c.options),
                          c.copyOptions);
    return sharedClip(c.name, c.source, c.options);
}

class FFmpegDecodeTest : public PlaybackTest, public ::testing::WithParamInterface<ClipCase> {
protected:
    void SetUp() override {
        // The reference decodes in software; hardware pictures come back in another format.
        ::setenv("TANDREL_SOFTWARE_DECODING", "1", 1);
        const ClipCase& c = GetParam();
        clip_ = clipFor(c);
        ASSERT_TRUE(clip_) << "ffmpeg cannot make " << c.name;
        if (c.edit)
            c.edit(*clip_);
        reference_ = ffmpegFrames(*clip_, c.referenceFilters);
        // The ffmpeg program puts the pictures of a file joined on, whose times start over, at the
        // last time before them: they are not this file's.
        const auto joined = std::adjacent_find(reference_.begin(), reference_.end(),
                                               [](const auto& a, const auto& b) { return b.time <= a.time; });
        reference_.erase(joined == reference_.end() ? joined : std::next(joined), reference_.end());
        ASSERT_GT(reference_.size(), 20u);
        fileStart_ = ffmpegStartTime(*clip_).value_or(reference_.front().time);
        std::tie(item_, output_) = itemOfLayer("S1", LayerState{});
    }

    // The item the engine plays for a base layer of `slideIdentifier` naming the clip, with the
    // layer's `state` (its trims), activated.
    std::pair<std::shared_ptr<av::PlayerItem>, std::shared_ptr<av::VideoOutput>>
    itemOfLayer(const std::string& slideIdentifier, LayerState state) {
        media->available[clip_->filename().string()] = *clip_;
        state.kind = LayerKind::videoFile;
        state.media = clip_->filename().string();
        const std::shared_ptr<Layer> layer = addBase(
            slideIdentifier, "L" + std::to_string(slide(slideIdentifier)->baseLayers().size()), state);
        readVideoFacts();
        const std::shared_ptr<const VideoAsset> asset = layer->makeAsset();
        if (!asset)
            return {};
        auto item = FrameSourceAVQueue::makeItem(*asset);
        auto output = std::make_shared<av::VideoOutput>(*item);
        item->addOutput(output);
        item->activate();
        return {item, output};
    }

    // The picture due at `time` once it is decoded; none at the end.
    static av::VideoPicturePointer pictureAt(FakeMainThread& main, av::VideoOutput& output, double time) {
        EXPECT_TRUE(eventually(main.queue, [&] { return output.isDecodedThrough(time); }));
        return output.hasNewPicture(time) ? output.copyPicture(time) : nullptr;
    }
    av::VideoPicturePointer pictureAt(double time) { return pictureAt(main, *output_, time); }

    // Item time of reference frame `index` (from the end when negative).
    const ReferenceFrame& frame(int index) const {
        return reference_[std::size_t(index < 0 ? int(reference_.size()) + index : index)];
    }
    // Where a picture shows in the item: from the file's start as FFmpeg gives it.
    double itemTime(const ReferenceFrame& f) const { return f.time - fileStart_; }

    std::optional<std::filesystem::path> clip_;
    std::vector<ReferenceFrame> reference_;
    double fileStart_ = 0;
    std::shared_ptr<av::PlayerItem> item_;
    std::shared_ptr<av::VideoOutput> output_;
};

TEST_P(FFmpegDecodeTest, FromTheStartEveryPictureIsFFmpegs) {
    ASSERT_TRUE(item_);
    std::size_t index = 0;
    double time = 0;
    while (av::VideoPicturePointer picture = pictureAt(time)) {
        ASSERT_LT(index, reference_.size()) << "more pictures than ffmpeg decodes";
        const ReferenceFrame& expected = reference_[index];
        ASSERT_EQ(av::planesMd5(*picture), expected.md5) << "picture " << index;
        ASSERT_NEAR(picture->time, itemTime(expected), 1e-3) << "picture " << index;
        time = picture->time + picture->duration;
        ++index;
    }
    EXPECT_EQ(index, reference_.size());
    // The item lasts until its last picture ends, and no longer.
    EXPECT_TRUE(eventually(main.queue, [&] { return std::abs(item_->duration() - time) < 1e-3; }))
        << "lasts " << item_->duration() << " s, its pictures " << time << " s";
    EXPECT_EQ(item_->status(), av::PlayerItem::Status::readyToPlay) << item_->error();
}

TEST_P(FFmpegDecodeTest, ASeekShowsFFmpegsPictureAtItsTarget) {
    ASSERT_TRUE(item_);
    // The pictures shown, each of which keeps its pixels while the item seeks and decodes on.
    std::vector<std::pair<av::VideoPicturePointer, std::string>> shown;
    // Around and on key pictures (one every 10), backwards as well as forwards, at the end and back,
    // and a second before the end (inside the last group of a stream in groups of two seconds).
    for (int index : {23, 9, 3, 19, 10, 1, -8, -1, 25, -25}) {
        const ReferenceFrame& expected = frame(index);
        // Half way into the picture: the next one's time, or a nominal picture's length at the end.
        const double start = itemTime(expected);
        const double end = index == -1 ? start + 0.04 : itemTime(frame(index + 1));
        const double target = (start + end) / 2;
        item_->restart(target, av::PlayerItem::Direction::forward);
        av::VideoPicturePointer picture = pictureAt(target);
        ASSERT_TRUE(picture) << "seek to picture " << index;
        EXPECT_EQ(av::planesMd5(*picture), expected.md5) << "seek to picture " << index << " at " << target;
        EXPECT_NEAR(picture->time, start, 1e-3) << "seek to picture " << index;
        shown.emplace_back(picture, expected.md5);
    }
    for (const auto& [picture, md5] : shown)
        EXPECT_EQ(av::planesMd5(*picture), md5) << "picture at " << picture->time << " changed later";
}

TEST_P(FFmpegDecodeTest, ATrimmedItemStartsOnFFmpegsPictureAtItsInPoint) {
    // Inside a group of pictures, and on a key picture.
    for (int index : {23, 10}) {
        const ReferenceFrame& expected = frame(index);
        auto [trimmed, output] = itemOfLayer("S2", LayerState{.inTimeTrim = itemTime(expected)});
        ASSERT_TRUE(trimmed);
        av::VideoPicturePointer picture = pictureAt(main, *output, 0);
        ASSERT_TRUE(picture) << "in point at picture " << index;
        EXPECT_EQ(av::planesMd5(*picture), expected.md5) << "in point at picture " << index;
        EXPECT_NEAR(picture->time, 0, 1e-3) << "in point at picture " << index;
    }
}

// A file of one picture whose times start late plays that picture for its whole length.
TEST_F(PlaybackTest, AOnePictureFileThatStartsLateShowsItsPicture) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clips";
    int slideNumber = 0;
    // Each container, whether or not its header gives the start (Matroska and NUT leave it unknown).
    // Named apart from the clips of other tests, whose names the clips made in a process share.
    for (const char* name : {"one-picture-alone.ts", "one-picture-offset.mp4", "one-picture-offset.mkv",
                             "one-picture-offset.mov", "one-picture-offset.flv", "one-picture-offset.nut"})
        [&] {
            const auto clip =
                sharedClip(name, "testsrc2=s=128x96:r=25:d=0.04", "-c:v libx264 -output_ts_offset 10");
            ASSERT_TRUE(clip) << name;
            const std::vector<ReferenceFrame> reference = ffmpegFrames(*clip);
            ASSERT_EQ(reference.size(), 1u) << name;
            media->available[name] = *clip;
            const std::string slideIdentifier = "One" + std::to_string(++slideNumber);
            composition->insertSlide(slideIdentifier, SlideState{}, 0, nullptr);
            auto layer =
                addBase(slideIdentifier, "L", LayerState{.kind = LayerKind::videoFile, .media = name});
            readVideoFacts();
            const std::shared_ptr<const VideoAsset> asset = layer->makeAsset();
            ASSERT_TRUE(asset) << name;
            auto item = FrameSourceAVQueue::makeItem(*asset);
            auto output = std::make_shared<av::VideoOutput>(*item);
            item->addOutput(output);
            item->activate();
            ASSERT_TRUE(eventually(main.queue, [&] { return output->isDecodedThrough(0); })) << name;
            main.queue.drain();
            ASSERT_EQ(item->status(), av::PlayerItem::Status::readyToPlay) << name << ": " << item->error();
            ASSERT_TRUE(output->hasNewPicture(0)) << name;
            EXPECT_EQ(av::planesMd5(*output->copyPicture(0)), reference.front().md5) << name;
            // The worker tells the length its pictures give once it finds their end.
            EXPECT_TRUE(eventually(main.queue, [&] { return std::abs(item->duration() - 0.04) < 1e-3; }))
                << name << " lasts " << item->duration() << " s";
        }();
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

// Of each 10 pictures the first 4, at a variable rate.
constexpr const char* sparseSource = "testsrc2=s=128x96:r=25:d=3,select='lt(mod(n\\,10)\\,4)'";
constexpr const char* sparseH264 = "-c:v libx264 -preset veryfast -g 4 -bf 0 -fps_mode vfr";

// HEVC whose key pictures after the first are clean random access points with leading pictures
// shown before them.
constexpr const char* hevcOpenGop = "-c:v libx265 -preset veryfast -pix_fmt yuv420p -x265-params "
                                    "keyint=10:min-keyint=10:scenecut=0:open-gop=1:bframes=3:log-level=error";

// 6 s, for streams whose groups of pictures last two seconds: a seek past the first group goes
// where no picture was decoded yet.
constexpr const char* longPattern = "testsrc2=s=128x96:r=25:d=6";
// Open groups of two seconds, whose key pictures are followed by leading pictures that a decode
// from the key cannot make (their references came before it).
constexpr const char* hevcLongOpenGop =
    "-c:v libx265 -preset veryfast -pix_fmt yuv420p -x265-params "
    "keyint=50:min-keyint=50:scenecut=0:open-gop=1:bframes=3:log-level=error -f hevc";
constexpr const char* mpeg2LongOpenGop = "-c:v mpeg2video -g 50 -bf 2 -q:v 4 -f mpeg2video";

constexpr const char* theora = "-c:v libtheora -q:v 7 -g 10";
// Noise over packets 35 to 37; over one packet in five; replacing every byte of packet 40; over
// the key packets 30, 40 and 50.
constexpr const char* damagedRun = "-bsf:v 'noise=amount=if(between(n\\,35\\,37)\\,300\\,0)'";
constexpr const char* damagedOften = "-bsf:v 'noise=amount=if(not(mod(n\\,5))\\,300\\,0)'";
constexpr const char* garbagePacket = "-bsf:v 'noise=amount=if(eq(n\\,40)\\,1\\,0)'";
constexpr const char* damagedKeys = "-bsf:v 'noise=amount=if(eq(n\\,30)+eq(n\\,40)+eq(n\\,50)\\,300\\,0)'";

INSTANTIATE_TEST_SUITE_P(
    Clips, FFmpegDecodeTest,
    ::testing::Values(
        ClipCase{"h264.mp4", testPattern, h264},
        // Files whose times start late: a transport stream's clock (program streams and FLV
        // by the B pictures' delay), a file written with an offset, one whose 33-bit clock
        // goes round a second in.
        ClipCase{"h264.ts", testPattern, h264}, ClipCase{"h264.m2ts", testPattern, h264},
        ClipCase{"h264.flv", testPattern, h264},
        ClipCase{"fragmented.mp4", testPattern, std::string(h264) + " -movflags frag_keyframe+empty_moov"},
        ClipCase{"offset.mp4", testPattern, std::string(h264) + " -output_ts_offset 10"},
        ClipCase{"offset.mkv", testPattern, std::string(h264) + " -output_ts_offset 10"},
        ClipCase{"offset.nut", testPattern, std::string(h264) + " -output_ts_offset 10"},
        ClipCase{"clock-wraps.ts", testPattern, std::string(h264) + " -output_ts_offset 95441"},
        // Lengths that end before the last picture: decoding times in AVI, a pipe's NUT.
        ClipCase{"b-pictures.avi", testPattern, h264},
        ClipCase{"piped.nut", testPattern, std::string(h264) + " -f nut", "", nullptr, "", true},
        // Each picture builds on the one before, none a key after the first.
        ClipCase{"animated.apng", testPattern, "-c:v apng -pix_fmt rgb24 -f apng"},
        // Sound that starts before the pictures and runs on after them.
        ClipCase{"longer-sound.wmv", "testsrc2=s=128x96:r=25:d=3[out0];sine=d=8[out1]",
                 "-c:v wmv2 -c:a wmav2"},
        ClipCase{"plain.wmv", testPattern, "-c:v wmv2"},
        // Two files joined with cat: the first plays to its end, as its header says.
        ClipCase{"joined.mkv", testPattern, h264, "", nullptr, "", false, otherPattern},
        // Ogg chains the second file's streams on after the first's, whose times start over.
        ClipCase{"joined.ogv", testPattern, "-c:v libtheora -q:v 7", "", nullptr, "", false, otherPattern},
        // Written to pipes, neither header gives a length, and the second's reads as a picture.
        ClipCase{"joined-piped.ivf", testPattern, "-c:v libvpx -g 10 -f ivf", "", nullptr, "", true,
                 otherPattern},
        // A bare stream: no container, no times.
        ClipCase{"bare.h264", testPattern, std::string(h264) + " -f h264"},
        ClipCase{"bare-open-gop.hevc", testPattern, std::string(hevcOpenGop) + " -f hevc"},
        ClipCase{"bare.m2v", testPattern, "-c:v mpeg2video -g 10 -bf 2 -q:v 4 -f mpeg2video"},
        ClipCase{"bare-long-open-gop.hevc", longPattern, hevcLongOpenGop},
        ClipCase{"bare-long-open-gop.m2v", longPattern, mpeg2LongOpenGop},
        ClipCase{"bare-long-open-gop.h264", longPattern,
                 "-c:v libx264 -preset veryfast -bf 3 -x264-params "
                 "keyint=50:min-keyint=50:scenecut=0:open-gop=1 -f h264"},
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
        ClipCase{"interlaced-sparse.ts", slowInterlacedSource, std::string(interlacedMpeg2) + " -r 29.97",
                 bwdif},
        // The track ends at the last picture's time: its sample has no duration, and no
        // edit list hides it.
        ClipCase{"irregular-times.mp4", irregularTimes, irregularH264, "", "ts", "-use_editlist 0"},
        // Of each 10 pictures the first 4 are kept, the fourth showing for 7 picture lengths;
        // the packets' durations say one length.
        ClipCase{"variable-rate.mkv", sparseSource, sparseH264},
        ClipCase{"variable-rate.mp4", sparseSource, sparseH264}),
    NameByField<&ClipCase::name>{});

// Damaged packets lose their pictures, not the rest of the stream: the item hands out the pictures
// the ffmpeg program decodes, each at its time, on to the same last one, and stays ready. A picture
// with noise within its data is made up as each decoder's threads make it up, unlike ffmpeg's;
// every other picture is ffmpeg's, pixel for pixel (those after hundreds lost among them).
class DamagedClipTest : public FFmpegDecodeTest {};

TEST_P(DamagedClipTest, FromTheStartAsManyPicturesAsFFmpegs) {
    ASSERT_TRUE(item_);
    std::vector<av::VideoPicturePointer> pictures;
    double time = 0;
    while (av::VideoPicturePointer picture = pictureAt(time)) {
        time = picture->time + picture->duration;
        pictures.push_back(std::move(picture));
    }
    ASSERT_EQ(pictures.size(), reference_.size());
    const char* damage = GetParam().copyOptions;
    const bool madeUp = damage == damagedRun || damage == damagedOften || damage == damagedKeys;
    for (std::size_t index = 0; index < pictures.size(); ++index) {
        EXPECT_NEAR(pictures[index]->time, itemTime(reference_[index]), 1e-3) << "picture " << index;
        if (!madeUp)
            EXPECT_EQ(av::planesMd5(*pictures[index]), reference_[index].md5) << "picture " << index;
    }
    // The item ends where its last picture does, not where the header said the stream would.
    EXPECT_TRUE(eventually(main.queue, [&] { return std::abs(item_->duration() - time) < 1e-3; }))
        << "lasts " << item_->duration() << " s, its pictures " << time << " s";
    EXPECT_EQ(item_->status(), av::PlayerItem::Status::readyToPlay) << item_->error();
}

// The frame headers of the ProRes pictures 30 to 32 and 50 damaged.
void damageProResHeaders(const std::filesystem::path& file) {
    setUnknownProResVersion(file,
                            [](int picture) { return (picture >= 30 && picture <= 32) || picture == 50; });
}

constexpr const char* prores = "-c:v prores_ks -profile:v 0";

// 20 s; the frame headers of its pictures 100 to 399 damaged: more in a row than a decoder that
// cannot decode a stream at all fails on before it is given up.
constexpr const char* longProResPattern = "testsrc2=s=64x48:r=25:d=20";
void damageProResRun(const std::filesystem::path& file) {
    setUnknownProResVersion(file, [](int picture) { return picture >= 100 && picture < 400; });
}

// The same, its first 300 pictures damaged: none decodes before hundreds have failed.
void damageFirstProResPictures(const std::filesystem::path& file) {
    setUnknownProResVersion(file, [](int picture) { return picture < 300; });
}
// Every byte of the first 260 packets replaced.
constexpr const char* garbageFirstPackets = "-bsf:v 'noise=amount=if(lt(n\\,260)\\,1\\,0)'";

// The second half of a file turned to garbage.
void garbageSecondHalf(const std::filesystem::path& file) {
    const auto size = std::filesystem::file_size(file);
    std::fstream bytes(file, std::ios::binary | std::ios::in | std::ios::out);
    bytes.seekp(std::streamoff(size / 2));
    for (std::uintmax_t i = size / 2; i < size; ++i)
        bytes.put(char(i * 2654435761u >> 24));
}

INSTANTIATE_TEST_SUITE_P(
    Clips, DamagedClipTest,
    ::testing::Values(
        // Three packets running, one in five, one turned to garbage, three key pictures.
        ClipCase{"damaged.ogv", testPattern, theora, "", "ogv", damagedRun},
        ClipCase{"damaged-often.ogv", testPattern, theora, "", "ogv", damagedOften},
        ClipCase{"garbage-packet.ogv", testPattern, theora, "", "ogv", garbagePacket},
        ClipCase{"damaged-keys.ogv", testPattern, theora, "", "ogv", damagedKeys},
        ClipCase{"damaged.webm", testPattern, "-c:v libvpx -g 10", "", "webm", damagedRun},
        ClipCase{"damaged-mpeg4.avi", testPattern, "-c:v mpeg4 -g 10 -bf 2", "", "avi", damagedRun},
        ClipCase{"damaged-mjpeg.avi", testPattern, "-c:v mjpeg", "", "avi", damagedRun},
        // Every picture a key: damage to a frame header, to its pictures, all of a picture.
        ClipCase{"unknown-header-version.mov", testPattern, prores, "", nullptr, "", false, nullptr,
                 damageProResHeaders},
        ClipCase{"damaged-prores.mov", testPattern, prores, "", "mov", damagedOften},
        ClipCase{"garbage-prores.mov", testPattern, prores, "", "mov", garbagePacket},
        ClipCase{"long-damaged-run.mov", longProResPattern, prores, "", nullptr, "", false, nullptr,
                 damageProResRun},
        ClipCase{"damaged-first-pictures.mov", longProResPattern, prores, "", nullptr, "", false, nullptr,
                 damageFirstProResPictures},
        ClipCase{"garbage-first-packets-mjpeg.avi", longProResPattern, "-c:v mjpeg", "", "avi",
                 garbageFirstPackets},
        // Garbage in place of the second half of a stream whose header gives no length.
        ClipCase{"garbage-piped-vp9.ivf", testPattern,
                 "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 10 -f ivf", "", nullptr, "", true,
                 nullptr, garbageSecondHalf}),
    NameByField<&ClipCase::name>{});

} // namespace
} // namespace tandrel::test

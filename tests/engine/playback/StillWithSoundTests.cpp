// A clip of a picture or a few with a longer sound track (a song with its still picture) plays
// through the item the engine makes of a slide's layer, in every container: FFmpeg's pictures show,
// the item lasts as long as they do, as its track's span says, and the next clip takes over there.
// A video that ends before the file does is never a file cut off.
#include "PlaybackFixture.h"

#include "engine/av/NullAudioSink.h"
#include "engine/av/PictureChecksum.h"
#include "engine/av/PlayerItem.h"
#include "engine/av/QueuePlayer.h"
#include "engine/av/VideoOutput.h"
#include "engine/playback/FrameSourceAVQueue.h"
#include "support/CaseNames.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tandrel::test {
namespace {

struct StillCase {
    const char* name; // with the container's extension
    const char* source;
    std::string options;
    // A cover picture attached, which is no track that plays.
    bool cover = false;
    // Changes the bytes of the clip as made.
    void (*edit)(const std::filesystem::path&) = nullptr;
    // Written to a pipe, where the writer cannot go back to fill in its tracks' lengths.
    bool piped = false;
    friend void PrintTo(const StillCase& c, std::ostream* os) { *os << c.name; }
};

// 12 s of sound after (or before, in the stream order) one or three pictures.
constexpr const char* onePicture = "testsrc2=s=128x96:r=25:d=0.04[out0];sine=f=440:d=12[out1]";
constexpr const char* threePicturesSoundFirst = "sine=f=440:d=12[out0];testsrc2=s=128x96:r=25:d=0.12[out1]";
constexpr const char* h264Aac = "-c:v libx264 -c:a aac";

std::optional<std::filesystem::path> clipFor(const StillCase& c) {
    if (c.piped)
        return pipedClip(c.name, c.source, c.options);
    if (!c.cover)
        return sharedClip(c.name, c.source, c.options);
    const auto cover = sharedClip("cover.jpg", "color=red:s=64x64:d=0.04", "-frames:v 1");
    if (!cover)
        return std::nullopt;
    return sharedClip(c.name, c.source,
                      c.options + " -attach " + cover->string() + " -metadata:s:t mimetype=image/jpeg");
}

// Makes the header of an AVI count 251 pictures (its main header's and its video stream's counts),
// as a writer that counted pictures it dropped may.
void countManyPictures(const std::filesystem::path& file) {
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // After each header's type and size: the main header's count follows four words; the video
    // stream header's, its type, handler, flags, priority and language, first pictures, scale, rate
    // and start.
    const std::string count("\xfb\x00\x00\x00", 4);
    if (const auto main = bytes.find("avih"); main != std::string::npos)
        bytes.replace(main + 8 + 16, 4, count);
    for (auto stream = bytes.find("strh"); stream != std::string::npos;
         stream = bytes.find("strh", stream + 4))
        if (bytes.compare(stream + 8, 4, "vids") == 0)
            bytes.replace(stream + 8 + 32, 4, count);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class StillWithSoundTest : public PlaybackTest, public ::testing::WithParamInterface<StillCase> {};

TEST_P(StillWithSoundTest, ShowsItsPicturesForTheirLengthThenTheNextClip) {
    const StillCase& c = GetParam();
    const auto clip = clipFor(c);
    const auto next = testClip(1);
    ASSERT_TRUE(clip && next) << "ffmpeg cannot make " << c.name;
    if (c.edit)
        c.edit(*clip);
    const std::vector<ReferenceFrame> reference = ffmpegFrames(*clip);
    ASSERT_FALSE(reference.empty());
    media->available[c.name] = *clip;
    const auto layer = addBase("S1", "L", LayerState{.kind = LayerKind::videoFile, .media = c.name});
    readVideoFacts();
    const std::shared_ptr<const VideoAsset> asset = layer->makeAsset();
    ASSERT_TRUE(asset);

    const std::shared_ptr<av::PlayerItem> item = FrameSourceAVQueue::makeItem(*asset);
    auto output = std::make_shared<av::VideoOutput>(*item);
    item->addOutput(output);
    av::QueuePlayer player(std::make_unique<av::NullAudioSink>());
    player.insert(item, nullptr);
    player.insert(std::make_shared<av::PlayerItem>(next->string()), item.get());
    player.setRate(1);

    // Takes the picture showing once it is decoded, and moves the clock on by 0.01 s.
    std::vector<std::string> shown;
    double lastTime = 0;
    while (player.currentItem() == item.get()) {
        ASSERT_NE(item->status(), av::PlayerItem::Status::failed) << item->error();
        const double time = player.currentTime();
        ASSERT_LT(time, 1.0) << "still playing the clip";
        ASSERT_TRUE(eventually(
            main.queue, [&] { return !player.isWaitingForCurrentItem() && output->isDecodedThrough(time); }))
            << "at " << time << " s of " << item->duration() << " s: " << item->error();
        if (output->hasNewPicture(time))
            shown.push_back(av::planesMd5(*output->copyPicture(time)));
        lastTime = time;
        main.clock.advance(Seconds(0.01));
        main.queue.drain();
    }
    ASSERT_EQ(shown.size(), reference.size());
    for (std::size_t index = 0; index < shown.size(); ++index)
        EXPECT_EQ(shown[index], reference[index].md5) << "picture " << index;
    // Its pictures end where the item does: the last is shown until the next clip takes over.
    // 25 pictures a second (FFmpeg's own times are not all to be trusted here); a container may
    // start them a little after the sound.
    const double picturesEnd = double(reference.size()) * 0.04;
    EXPECT_NEAR(item->duration(), picturesEnd, 0.03);
    EXPECT_GE(lastTime, item->duration() - 0.0101);
    EXPECT_EQ(item->status(), av::PlayerItem::Status::readyToPlay) << item->error();
}

INSTANTIATE_TEST_SUITE_P(
    Clips, StillWithSoundTest,
    ::testing::Values(
        // Containers whose reading could not find the video's first time, and gave it the file's.
        StillCase{"one-picture.mkv", onePicture, h264Aac}, StillCase{"one-picture.nut", onePicture, h264Aac},
        StillCase{"one-picture.ts", onePicture, h264Aac},
        StillCase{"three-pictures-sound-first.mkv", threePicturesSoundFirst, "-c:v libx264 -c:a flac"},
        StillCase{"three-pictures-sound-first.nut", threePicturesSoundFirst, "-c:v libx264 -c:a flac"},
        StillCase{"three-pictures-sound-first.ts", threePicturesSoundFirst, h264Aac},
        // Containers whose header gives no length of the video's own.
        StillCase{"one-picture.flv", onePicture, h264Aac}, StillCase{"one-picture.avi", onePicture, h264Aac},
        StillCase{"one-picture.ogv", onePicture, "-c:v libtheora -c:a libvorbis"},
        StillCase{"one-picture-with-cover.mkv", onePicture, h264Aac, true},
        StillCase{"one-picture-piped.mkv", onePicture, "-ac 2 -c:v libx264 -c:a pcm_s16le -f matroska", false,
                  nullptr, true},
        // One picture three seconds in, no sound.
        StillCase{"one-picture-late.nut", "testsrc2=s=128x96:r=25:d=0.04", "-c:v mjpeg -output_ts_offset 3"},
        // One picture, no sound, in an AVI whose header counts 251.
        StillCase{"one-picture-counted-long.avi", "testsrc2=s=128x96:r=25:d=0.04", "-c:v mjpeg", false,
                  countManyPictures},
        StillCase{"one-picture.mp4", onePicture, h264Aac}, StillCase{"one-picture.mov", onePicture, h264Aac}),
    NameByField<&StillCase::name>{});

} // namespace
} // namespace tandrel::test

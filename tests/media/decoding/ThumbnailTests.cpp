// Thumbnails: at most 200 pixels on the longer side, upright, taken from the middle of a video
// (1 s at the earliest, inside the video), saved beside the media as "<name>.thumb.png" and read
// back from there instead of the media. Test videos are made with the ffmpeg command line.
#include "media/decoding/ThumbnailCache.h"
#include "media/decoding/VideoThumbnail.h"
#include "model/foundation/SystemLog.h"
#include "support/Eventually.h"
#include "support/StagingAreaFixture.h"
#include "support/VideoClips.h"

#include <QColor>
#include <QFile>
#include <QImage>

#include <chrono>
#include <fstream>

namespace tandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Channels are compared one by one with a margin below 60, so colours that video compression
// shifts still match; for example (200, 40, 30) is near pure red, since its differences of 55, 40
// and 30 are all under 60.
bool near(QColor actual, QColor expected) {
    return std::abs(actual.red() - expected.red()) < 60 && std::abs(actual.green() - expected.green()) < 60 &&
           std::abs(actual.blue() - expected.blue()) < 60;
}

// The checked cases: a 10 s video is sampled at its half, 5; at 1.5 s the half, 0.75, is earlier
// than 1 s, so 1 is used; a zero duration is taken as unknown and gives 1.
TEST(VideoThumbnail, SampleTime) {
    EXPECT_EQ(thumbnailSampleTime(10), 5);
    EXPECT_EQ(thumbnailSampleTime(1.5), 1);
    EXPECT_EQ(thumbnailSampleTime(0.5), 0.25); // 1 s would lie past the end
    EXPECT_EQ(thumbnailSampleTime(0), 1);      // unknown duration
}

// Each test gets a temporary container whose staging directory exists before the test body runs,
// so paths from staged() can be written at once.
class ThumbnailTest : public StagingAreaFixture {
protected:
    ThumbnailTest() { container->createStagingDirectory(); }

    fs::path staged(const std::string& name) const { return container->stagingDirectoryURL() / name; }

    // Requests the thumbnail, then pumps the fake main thread's queue until the callback has run.
    // A null result means none was delivered. If the callback never runs, the expectation fails
    // and null is returned.
    std::shared_ptr<const Thumbnail> thumbnailOf(const std::string& name, LayerKind kind) {
        bool answered = false;
        std::shared_ptr<const Thumbnail> result;
        thumbnails().thumbnail(MediaName{name}, kind, [&](const auto& thumbnail) {
            answered = true;
            result = thumbnail;
        });
        EXPECT_TRUE(eventually(mainThread.queue, [&] { return answered; }));
        return result;
    }

    ThumbnailCache& thumbnails() { return container->extension<ThumbnailCache>(); }

    std::shared_ptr<MediaContainer> container = MediaContainer::make(MediaContainer::CachePolicy::temporary);
};

// 4000 × 3000 scaled so its longer side is 200 gives 3000 · 200 / 4000 = 150. The saved file is
// polled for, because the test waits only for the delivery, not for the file to be written.
TEST_F(ThumbnailTest, PhotoIsScaledTo200PixelsAndSavedBesideTheMedia) {
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(Qt::green);
    ASSERT_TRUE(photo.save(QFile::decodeName(staged("photo~K.png").c_str()), "PNG"));
    int announced = 0;
    ScopedObserver observer(std::string(MediaContainer::newThumbnailsAvailableNotification), container.get(),
                            [&](const Notification&) { ++announced; });

    auto thumbnail = thumbnailOf("photo~K.png", LayerKind::imageFile);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->image.size(), QSize(200, 150));
    EXPECT_FALSE(thumbnail->videoPath);
    EXPECT_EQ(announced, 1);

    const fs::path saved = staged("photo~K.thumb.png");
    ASSERT_TRUE(eventually([&] { return !QImage(QFile::decodeName(saved.c_str())).isNull(); }));
    EXPECT_EQ(QImage(QFile::decodeName(saved.c_str())).size(), QSize(200, 150));
}

// The .mov holds no video, so a thumbnail can only come from the saved .thumb.png. The reset drops
// the cached thumbnail, so the second request sees the new .thumb.mov and reports its path as
// videoPath.
TEST_F(ThumbnailTest, SavedThumbnailIsUsedWithoutOpeningTheMedia) {
    std::ofstream(staged("clip~K.mov")) << "not a video at all";
    QImage saved(20, 10, QImage::Format_RGB32);
    saved.fill(Qt::blue);
    ASSERT_TRUE(saved.save(QFile::decodeName(staged("clip~K.thumb.png").c_str()), "PNG"));

    auto thumbnail = thumbnailOf("clip~K.mov", LayerKind::videoFile);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->image.size(), QSize(20, 10));
    EXPECT_FALSE(thumbnail->videoPath);

    std::ofstream(staged("clip~K.thumb.mov")) << "preview";
    container->resetCaches();
    thumbnail = thumbnailOf("clip~K.mov", LayerKind::videoFile);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->videoPath, staged("clip~K.thumb.mov"));
}

TEST_F(ThumbnailTest, OtherKindsAndUnreadableMediaHaveNone) {
    std::ofstream(staged("clip.mov")) << "not a video at all";
    EXPECT_EQ(thumbnailOf("clip.mov", LayerKind::videoFile), nullptr);
    EXPECT_TRUE(thumbnails().requests().hasFailed(MediaName{"clip.mov"}));
    EXPECT_EQ(thumbnailOf("rtsp-stream", LayerKind::videoStream), nullptr);
    EXPECT_FALSE(fs::exists(staged("clip.thumb.png")));
}

TEST_F(ThumbnailTest, AThumbnailThatCannotBeSavedIsDeliveredAndTheFailureLogged) {
    // The media lies in the package; the staging directory's place is taken by a file.
    fs::path package = root.path() / "Show.scene" / "Media";
    fs::create_directories(package);
    container = MediaContainer::make(package, MediaContainer::CachePolicy::temporary);
    // A plain file at the staging directory's path makes the save fail, while the media in the
    // package can still be read.
    std::ofstream(container->stagingDirectoryURL()) << "in the way";
    QImage photo(300, 100, QImage::Format_RGB32);
    photo.fill(Qt::red);
    ASSERT_TRUE(photo.save(QFile::decodeName((package / "wide.png").c_str()), "PNG"));
    std::vector<std::string> lines;
    std::mutex linesMutex;
    // The sink may be called from another thread, so the lines are guarded by a mutex.
    auto previous = setLogSink([&](std::string_view line) {
        std::lock_guard lock(linesMutex);
        lines.emplace_back(line);
    });

    auto thumbnail = thumbnailOf("wide.png", LayerKind::imageFile);
    ASSERT_TRUE(thumbnail);
    // 300 × 100 scaled to a longer side of 200 gives 100 · 200 / 300 ≈ 66.7, delivered as 67.
    EXPECT_EQ(thumbnail->image.size(), QSize(200, 67));
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(linesMutex);
        return !lines.empty();
    }));
    // The earlier sink is put back before the assertions, so an early return does not leave a sink
    // that refers to this test's locals.
    setLogSink(previous);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find(".mediaContainer: Failed to save thumbnail:"), std::string::npos)
        << lines.front();
}

class VideoThumbnailTest : public ThumbnailTest {
protected:
    // The skip happens after the fixture's constructor has already made the staging directory.
    void SetUp() override {
        if (!haveFFmpeg())
            GTEST_SKIP() << "the ffmpeg command line is not installed";
    }
};

TEST_F(VideoThumbnailTest, TenSecondVideoIsSampledAtFiveSeconds) {
    // Red before 4.9 s, green until 5.6 s, blue after.
    ASSERT_TRUE(
        makeVideo(staged("ten.mov"),
                  "color=c=black:s=64x48:r=10:d=10,format=rgb24,"
                  "geq=r='if(lt(T,4.9),255,0)':g='if(between(T,4.9,5.6),255,0)':b='if(gt(T,5.6),255,0)'"));
    // At 64 × 48 the video is already under 200 pixels, so its size is kept. The 5 s sample falls
    // in the green span from 4.9 s to 5.6 s.
    auto thumbnail = thumbnailOf("ten.mov", LayerKind::videoFile);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->image.size(), QSize(64, 48));
    EXPECT_TRUE(near(thumbnail->image.pixelColor(32, 24), Qt::green))
        << thumbnail->image.pixelColor(32, 24).name().toStdString();
}

TEST_F(VideoThumbnailTest, BareStreamWithoutTimesIsSampledAtItsFirstSecond) {
    // Red before 0.9 s, green until 1.6 s, blue after; no container gives its length.
    ASSERT_TRUE(
        makeVideo(staged("bare.h264"),
                  "color=c=black:s=64x48:r=10:d=10,format=rgb24,"
                  "geq=r='if(lt(T,0.9),255,0)':g='if(between(T,0.9,1.6),255,0)':b='if(gt(T,1.6),255,0)'",
                  "-c:v libx264 -f h264"));
    // With no known length the sample falls back to 1 s, as with thumbnailSampleTime(0), which
    // lies inside the green span from 0.9 s to 1.6 s.
    auto thumbnail = thumbnailOf("bare.h264", LayerKind::videoFile);
    ASSERT_TRUE(thumbnail);
    EXPECT_TRUE(near(thumbnail->image.pixelColor(32, 24), Qt::green))
        << thumbnail->image.pixelColor(32, 24).name().toStdString();
}

TEST_F(VideoThumbnailTest, VideoShorterThanOneSecondIsSampledInside) {
    ASSERT_TRUE(makeVideo(staged("short.mov"), "color=c=red:s=64x48:r=10:d=0.5"));
    // A 0.5 s clip is sampled at 0.25 s, inside the clip, where every frame is red.
    auto thumbnail = thumbnailOf("short.mov", LayerKind::videoFile);
    ASSERT_TRUE(thumbnail);
    EXPECT_TRUE(near(thumbnail->image.pixelColor(32, 24), Qt::red));
}

TEST_F(VideoThumbnailTest, QuarterTurnedVideoComesOutUpright) {
    // Stored landscape with a blue band at the top; shown turned a quarter clockwise, the band is
    // on the right of a portrait picture.
    ASSERT_TRUE(makeVideo(staged("portrait.mov"),
                          "color=c=red:s=320x240:r=10:d=2,drawbox=x=0:y=0:w=320:h=60:color=blue:t=fill"));
    ASSERT_TRUE(setTrackRotation(staged("portrait.mov"), 0, 1, 240));
    auto thumbnail = thumbnailOf("portrait.mov", LayerKind::videoFile);
    ASSERT_TRUE(thumbnail);
    // 320 × 240 turned a quarter becomes 240 × 320, and scaling that to a longer side of 200 gives
    // 150 × 200. The pixel at x 145 lies in the blue band on the right, and the one at x 5 lies in
    // the red on the left.
    EXPECT_EQ(thumbnail->image.size(), QSize(150, 200));
    EXPECT_TRUE(near(thumbnail->image.pixelColor(145, 100), Qt::blue));
    EXPECT_TRUE(near(thumbnail->image.pixelColor(5, 100), Qt::red));
}

} // namespace
} // namespace tandrel

// Media that cannot play fails its item with a reason, and the main thread never waits on it: a
// FIFO named as a file (whose open would wait for a writer) is refused, under every name FFmpeg
// opens local files by; a header claiming pictures too large to show is refused before any is
// decoded; a file overwritten while it plays, or cut off with its index whole, fails the item
// instead of ending it; so does a stream none of whose pictures decode.
#include "engine/av/AudioTrack.h"
#include "engine/av/MediaDecoder.h"
#include "engine/av/PictureChecksum.h"
#include "engine/av/PlayerItem.h"
#include "engine/av/VideoOutput.h"
#include "support/CaseNames.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "support/TemporaryFolder.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tandrel::av {
namespace {

struct LocalName {
    const char* name;
    const char* scheme; // put before the path
    friend void PrintTo(const LocalName& n, std::ostream* os) { *os << n.name; }
};

class FifoItemTest : public ::testing::TestWithParam<LocalName> {
protected:
    FakeMainThread mainThread;
    TemporaryFolder folder;
};

TEST_P(FifoItemTest, IsRefusedAndReleasedWithoutWaiting) {
    const std::string fifo = (folder.path() / "feed.ts").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto item = std::make_unique<PlayerItem>(GetParam().scheme + fifo);
    item->activate();
    item->activateSound(AudioFormat{}, 1);
    EXPECT_TRUE(eventually(mainThread.queue, [&] { return item->status() == PlayerItem::Status::failed; }));
    EXPECT_NE(item->error().find("not a regular file"), std::string::npos) << item->error();

    // Released off the test's thread, so that a release that waits fails the test instead of
    // hanging it; a writer opening the FIFO at the end lets a waiting open go.
    std::atomic<bool> released = false;
    std::thread releasing([&] {
        item.reset();
        released = true;
    });
    EXPECT_TRUE(eventually([&] { return released.load(); }));
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
    releasing.join();
}

INSTANTIATE_TEST_SUITE_P(Names, FifoItemTest,
                         ::testing::Values(LocalName{"plainPath", ""}, LocalName{"fileUrl", "file:"}),
                         NameByField<&LocalName::name>{});

// Written over in place with another clip, as a copy onto it does: in every container the item
// fails, and hands out none of the other clip's pictures (nor pictures of neither).
class OverwrittenFileTest : public ::testing::TestWithParam<const char*> {};

TEST_P(OverwrittenFileTest, FailsTheItemWithTheReason) {
    FakeMainThread mainThread;
    TemporaryFolder folder;
    const std::string extension = GetParam();
    auto clip = sharedClip("overwritten." + extension, "testsrc2=s=128x96:r=25:d=3", "-c:v libx264 -g 10");
    auto other = sharedClip("overwriting." + extension, "mandelbrot=s=128x96:r=25,trim=duration=3",
                            "-c:v libx264 -g 10");
    ASSERT_TRUE(clip && other);
    std::set<std::string> ownPictures;
    for (const ReferenceFrame& frame : ffmpegFrames(*clip))
        ownPictures.insert(frame.md5);
    const auto file = folder.path() / ("playing." + extension);
    std::filesystem::copy_file(*clip, file);
    PlayerItem item(file.string());
    auto output = std::make_shared<VideoOutput>(item);
    item.addOutput(output);
    item.activate();

    double time = 0;
    std::size_t handedOut = 0;
    auto takePicture = [&] {
        if (output->hasNewPicture(time)) {
            const VideoPicturePointer picture = output->copyPicture(time);
            EXPECT_TRUE(ownPictures.contains(planesMd5(*picture))) << "picture at " << picture->time << " s";
            time = picture->time + picture->duration;
            ++handedOut;
        }
    };
    ASSERT_TRUE(eventually(mainThread.queue, [&] {
        takePicture();
        return time >= 0.5;
    }));
    std::string bytes;
    {
        std::ifstream in(*other, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    EXPECT_TRUE(eventually(mainThread.queue,
                           [&] {
                               takePicture();
                               return item.status() == PlayerItem::Status::failed;
                           }))
        << "played to " << time << " s";
    EXPECT_NE(item.error().find("changed while it played"), std::string::npos) << item.error();
    EXPECT_LT(handedOut, ownPictures.size());
}

INSTANTIATE_TEST_SUITE_P(Containers, OverwrittenFileTest, ::testing::Values("mp4", "mkv", "ts"),
                         [](const auto& info) { return std::string(info.param); });

// A stream none of whose pictures decode (every frame header of a ProRes clip damaged) is given up
// after a run of failures rather than read to its end, and fails the item with the decoder's reason.
TEST(UndecodableStreamTest, FailsTheItemWithTheDecodersReason) {
    FakeMainThread mainThread;
    auto clip = sharedClip("undecodable.mov", "testsrc2=s=64x48:r=25:d=12", "-c:v prores_ks -profile:v 0");
    ASSERT_TRUE(clip);
    setUnknownProResVersion(*clip, [](int) { return true; });
    PlayerItem item(clip->string());
    item.activate();
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return item.status() == PlayerItem::Status::failed; }));
    EXPECT_NE(item.error().find("cannot decode the pictures of"), std::string::npos) << item.error();
}

// Pictures larger than the renderer can hold fail the item at its opening, saying why; a side
// exactly at the bound still plays.
TEST(OversizedPicturesTest, FailTheItemWithTheReason) {
    FakeMainThread mainThread;
    auto clip = sharedClip("wide.mp4", "testsrc2=s=128x96:r=25:d=1");
    ASSERT_TRUE(clip);
    struct Unbounded {
        ~Unbounded() { setLargestPictureSide(0); }
    } unbounded;
    for (int largest : {127, 128}) {
        setLargestPictureSide(largest);
        PlayerItem item(clip->string());
        item.activate();
        ASSERT_TRUE(
            eventually(mainThread.queue, [&] { return item.status() != PlayerItem::Status::unknown; }));
        if (largest < 128) {
            EXPECT_EQ(item.status(), PlayerItem::Status::failed);
            EXPECT_NE(item.error().find("128 x 96 pixels"), std::string::npos) << item.error();
        } else {
            EXPECT_EQ(item.status(), PlayerItem::Status::readyToPlay) << item.error();
        }
    }
}

// A header claiming pictures larger than can be shown refuses the file before anything is decoded:
// here the Matroska header claims 20000 pixels across for pictures coded 320 across, which a
// decode would find (and take over) once the streams were read.
TEST(OversizedPicturesTest, AreRefusedFromTheHeaderBeforeAnyPictureIsDecoded) {
    FakeMainThread mainThread;
    TemporaryFolder folder;
    auto clip = sharedClip("narrow.mkv", "testsrc2=s=320x240:r=25:d=1");
    ASSERT_TRUE(clip);
    std::ifstream in(*clip, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // The track's PixelWidth element: its ID, a two-byte size, 320.
    const std::string width320("\xB0\x82\x01\x40", 4);
    const std::size_t at = bytes.find(width320);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at + 2, 2, std::string("\x4E\x20", 2)); // 20000
    const auto wide = folder.path() / "wide.mkv";
    std::ofstream(wide, std::ios::binary) << bytes;

    struct Bounded {
        Bounded() { setLargestPictureSide(4096); }
        ~Bounded() { setLargestPictureSide(0); }
    } bounded;
    PlayerItem item(wide.string());
    item.activate();
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return item.status() != PlayerItem::Status::unknown; }));
    EXPECT_EQ(item.status(), PlayerItem::Status::failed);
    EXPECT_NE(item.error().find("20000 x 240 pixels"), std::string::npos) << item.error();
}

// A header whose picture size FFmpeg cannot hold is refused with that reason, not with the bare
// code FFmpeg returns for it ("Device or resource busy").
TEST(OversizedPicturesTest, AnImpossibleHeaderSaysWhatIsWrong) {
    FakeMainThread mainThread;
    TemporaryFolder folder;
    const auto file = folder.path() / "huge.y4m";
    std::ofstream(file, std::ios::binary) << "YUV4MPEG2 W16384 H16384 F25:1 Ip A1:1 C420jpeg\nFRAME\n"
                                          << std::string(4096, '\0');
    PlayerItem item(file.string());
    item.activate();
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return item.status() == PlayerItem::Status::failed; }));
    EXPECT_NE(item.error().find("16384x16384"), std::string::npos) << item.error();
}

// Pulls the item's pictures from the start until `done`; the time played to.
template <class Done> double playUntil(FakeMainThread& mainThread, VideoOutput& output, Done done) {
    double time = 0;
    eventually(mainThread.queue, [&] {
        if (output.hasNewPicture(time)) {
            const VideoPicturePointer picture = output.copyPicture(time);
            time = picture->time + picture->duration;
        }
        return done(time);
    });
    return time;
}

struct TruncatedCase {
    const char* name;
    const char* options;
    friend void PrintTo(const TruncatedCase& c, std::ostream* os) { *os << c.name; }
};

// The index whole: at the start of the MP4; in the MKV, the file's length at the start, the tracks'
// own lengths at the end, cut off with the rest.
class TruncatedFileTest : public ::testing::TestWithParam<TruncatedCase> {};

TEST_P(TruncatedFileTest, FailsTheItemWhereItsDataEndsAndAWholeFileEndsWithoutFailing) {
    FakeMainThread mainThread;
    TemporaryFolder folder;
    auto clip = sharedClip(GetParam().name, "testsrc2=s=128x96:r=25:d=6", GetParam().options);
    ASSERT_TRUE(clip);
    const auto file = folder.path() / ("cut" + clip->extension().string());
    std::filesystem::copy_file(*clip, file);
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    for (const auto& path : {file, *clip}) {
        SCOPED_TRACE(path.filename().string());
        PlayerItem item(path.string());
        auto output = std::make_shared<VideoOutput>(item);
        item.addOutput(output);
        item.activate();
        const double played = playUntil(mainThread, *output, [&](double time) {
            return item.status() == PlayerItem::Status::failed ||
                   (item.status() == PlayerItem::Status::readyToPlay && time >= item.duration() - 0.05);
        });
        EXPECT_NEAR(item.duration(), 6.0, 0.1) << "the header's length";
        if (path == file) {
            EXPECT_EQ(item.status(), PlayerItem::Status::failed) << "played to " << played << " s";
            EXPECT_GT(played, 0.5) << "the readable part plays first";
            EXPECT_LT(played, 5.0);
            EXPECT_NE(item.error().find("ends at"), std::string::npos) << item.error();
        } else {
            mainThread.queue.drain();
            EXPECT_EQ(item.status(), PlayerItem::Status::readyToPlay) << item.error();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Containers, TruncatedFileTest,
    ::testing::Values(TruncatedCase{"indexfirst.mp4", "-c:v libx264 -g 10 -movflags +faststart"},
                      TruncatedCase{"tracklengthslast.mkv", "-c:v libx264 -g 10"},
                      TruncatedCase{"vp9.ivf", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 10"},
                      TruncatedCase{"av1.ivf", "-c:v libaom-av1 -cpu-used 8 -usage realtime -g 10"}),
    NameByField<&TruncatedCase::name>{});

} // namespace
} // namespace tandrel::av

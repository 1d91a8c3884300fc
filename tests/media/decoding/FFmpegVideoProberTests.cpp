// The FFmpeg video prober: the video span and duration from a file's header, the orientation from a
// track's transform, and a probe error for a file that is no video. Clips are made with the ffmpeg
// command line; without it these cases are skipped.

#include "media/decoding/FFmpegVideoProber.h"
#include "support/TemporaryFolder.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

class FFmpegVideoProberTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { clip = sharedClip("clip.mov", "testsrc=duration=10:size=64x48:rate=25"); }

    void SetUp() override {
        if (!clip)
            GTEST_SKIP() << "ffmpeg cannot make test clips here";
    }

    static inline std::optional<fs::path> clip;
    TemporaryFolder folder;
    const VideoProber& prober = ffmpegVideoProber();
};

TEST_F(FFmpegVideoProberTest, ReadsTheVideoSpan) {
    const VideoFacts facts = prober.probe(*clip);
    EXPECT_EQ(facts.timeRange, (MediaTimeRange{0, 10}));
    EXPECT_EQ(facts.duration, 10);
    EXPECT_GT(facts.timescale, 0);
    EXPECT_EQ(facts.orientation, 1);
}

TEST_F(FFmpegVideoProberTest, ARotatedTrackGivesItsOrientation) {
    struct Case {
        int a;
        int b;
        int orientation;
    };
    for (const auto& test : {Case{0, 1, 6}, Case{-1, 0, 3}, Case{0, -1, 8}, Case{1, 0, 1}}) {
        const fs::path rotated = folder.path() / "rotated.mov";
        fs::copy_file(*clip, rotated, fs::copy_options::overwrite_existing);
        ASSERT_TRUE(setTrackRotation(rotated, test.a, test.b));
        EXPECT_EQ(prober.probe(rotated).orientation, test.orientation) << test.a << " " << test.b;
    }
}

// Sound that runs on after the pictures is no part of the video's span, in any container: Matroska
// gives each track's length in a tag rather than in the track's header.
TEST_F(FFmpegVideoProberTest, TheVideoSpanEndsWithThePicturesWhenTheSoundRunsOn) {
    for (const char* container : {"mp4", "mov", "ts", "mkv"}) {
        auto longer = sharedClip(std::string("sound-runs-on.") + container,
                                 "testsrc2=s=64x48:r=25:d=3[out0];sine=f=440:r=48000:d=8[out1]", "-c:a aac");
        ASSERT_TRUE(longer) << container;
        const VideoFacts facts = prober.probe(*longer);
        EXPECT_NEAR(facts.timeRange.end(), 3.0, 0.05) << container;
        EXPECT_NEAR(facts.duration, 8.0, 0.05) << container;
    }
}

// A picture with a song: where FFmpeg could not find the picture's time in its reading, it gave the
// picture the file's span, and where the header gives no track lengths (FLV), the span was the
// file's; the span is the picture's, from its packets.
TEST_F(FFmpegVideoProberTest, TheVideoSpanOfAPictureWithASongIsThePictures) {
    for (const char* container : {"mkv", "nut", "ts", "flv"}) {
        auto song =
            sharedClip(std::string("song.") + container,
                       "testsrc2=s=64x48:r=25:d=0.04[out0];sine=f=440:d=12[out1]", "-c:v libx264 -c:a aac");
        ASSERT_TRUE(song) << container;
        const VideoFacts facts = prober.probe(*song);
        EXPECT_NEAR(facts.timeRange.end(), 0.05, 0.03) << container;
        EXPECT_NEAR(facts.duration, 12.0, 0.1) << container;
    }
}

// A video track whose header gives no length of its own ends where its packets do, read only at
// the file's start and end: a picture with a long song ends with the picture, known from the start
// as the song goes on without it; a video whose sound runs on a little ends with its last picture,
// known from the end. Files here are many times what is read of them.
TEST_F(FFmpegVideoProberTest, ATrackWithoutALengthEndsWithItsPacketsReadAtTheStartAndTheEnd) {
    const FFmpegVideoProber bounded(64 << 10);
    constexpr const char* song = "testsrc2=s=64x48:r=25:d=0.04[out0];sine=f=440:d=60[out1]";
    constexpr const char* soundRunsOn = "testsrc2=s=128x96:r=25:d=10[out0];sine=f=440:d=12[out1]";
    struct Case {
        const char* name;
        const char* source;
        const char* options;
        double end;
    };
    for (const Case& c : {Case{"long-song.ts", song, "-c:v libx264 -c:a aac -b:a 32k", 0.04},
                          Case{"long-song.nut", song, "-c:v libx264 -c:a aac -b:a 32k", 0.04},
                          Case{"long-song.mkv", song, "-c:v libx264 -c:a aac -b:a 32k", 0.04},
                          Case{"sound-runs-on-a-little.ts", soundRunsOn, "-c:a aac -b:a 32k", 10},
                          Case{"sound-runs-on-a-little.nut", soundRunsOn, "-c:a aac -b:a 32k", 10},
                          Case{"sound-runs-on-a-little.mkv", soundRunsOn, "-c:a aac -b:a 32k", 10}}) {
        auto clip = sharedClip(c.name, c.source, c.options);
        ASSERT_TRUE(clip) << c.name;
        if (clip->extension() == ".mkv")
            hideMatroskaTrackLengths(*clip);
        ASSERT_GT(fs::file_size(*clip), 3u * (64u << 10)) << c.name;
        for (const VideoProber* each : {static_cast<const VideoProber*>(&bounded), &prober})
            EXPECT_NEAR(each->probe(*clip).timeRange.end(), c.end, 0.05)
                << c.name << (each == &prober ? "" : ", read in part");
    }
}

// What this process has read from files so far, in bytes.
std::uint64_t bytesReadByThisProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

// Wherever a seek towards the end lands in the container (a NUT reader that finds no packet where
// it landed goes back to the last one it knew), what is read of a video without a track length
// stays within a few times the part read at each end, and the video still ends with its last
// picture, known from the end.
TEST_F(FFmpegVideoProberTest, AFileIsReadOnlyAtItsStartAndItsEndWhateverTheContainer) {
    constexpr std::int64_t part = 64 << 10;
    const FFmpegVideoProber bounded(part);
    constexpr const char* video = "testsrc2=s=64x48:r=25:d=60[out0];sine=f=440:d=61[out1]";
    for (const char* name : {"long-video.nut", "long-video.mkv", "long-video.ts"}) {
        auto clip = sharedClip(name, video, "-c:v libx264 -g 25 -c:a mp2 -b:a 384k");
        ASSERT_TRUE(clip) << name;
        if (clip->extension() == ".mkv")
            hideMatroskaTrackLengths(*clip);
        const std::uintmax_t size = fs::file_size(*clip);
        ASSERT_GT(size, 40u * part) << name;
        const std::uint64_t before = bytesReadByThisProcess();
        EXPECT_NEAR(bounded.probe(*clip).timeRange.end(), 60, 0.05) << name;
        const std::uint64_t read = bytesReadByThisProcess() - before;
        // The header and the streams' first packets, a part at the start and two at the end.
        EXPECT_LT(read, 16 * part) << name << ": " << read << " bytes read of " << size;
    }
}

// A file written to a pipe may hold a stand-in where its writer could not fill in the length: the
// length is then unknown (a length of years holds back the show), else the pictures' own.
TEST_F(FFmpegVideoProberTest, AStandInForALengthIsNoLength) {
    const double unknown = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        const char* options;
        double length;
        bool unknownIsoDurations = false;
    };
    for (const Case& c :
         {Case{"piped-vp9.ivf", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -f ivf", unknown},
          Case{"piped.avi", "-c:v mpeg4 -f avi", unknown}, Case{"piped.ts", "-c:v mpeg4 -f mpegts", 3},
          Case{"piped-fragments.mp4", "-c:v mpeg4 -movflags frag_keyframe+empty_moov -f mp4", 3},
          Case{"unknown-durations.mp4", "-c:v mpeg4 -movflags frag_keyframe+empty_moov -f mp4", unknown,
               true}}) {
        auto clip = pipedClip(c.name, "testsrc2=s=64x48:r=25:d=3", c.options);
        ASSERT_TRUE(clip) << c.name;
        if (c.unknownIsoDurations)
            setIsoDurationsUnknown(*clip);
        const VideoFacts facts = prober.probe(*clip);
        for (double length : {facts.duration, facts.timeRange.duration})
            if (std::isinf(c.length))
                EXPECT_TRUE(std::isinf(length)) << c.name << ": " << length;
            else
                EXPECT_NEAR(length, c.length, 0.05) << c.name;
    }
}

TEST_F(FFmpegVideoProberTest, AFileThatIsNoVideoIsAProbeError) {
    std::ofstream(folder.path() / "broken.mov") << "not a video";
    try {
        prober.probe(folder.path() / "broken.mov");
        ADD_FAILURE() << "probed";
    } catch (const VideoProbeError& error) {
        // The operator is told the media's name, not the folder the program keeps it in.
        const std::string reason = error.what();
        EXPECT_NE(reason.find("broken.mov"), std::string::npos) << reason;
        EXPECT_EQ(reason.find(folder.path().string()), std::string::npos) << reason;
    }
    EXPECT_THROW(prober.probe(folder.path() / "missing.mov"), VideoProbeError);
    // A size FFmpeg cannot hold is named, rather than the bare code it returns ("Device or resource busy").
    std::ofstream(folder.path() / "huge.y4m") << "YUV4MPEG2 W16384 H16384 F25:1 Ip A1:1 C420jpeg\nFRAME\n";
    try {
        prober.probe(folder.path() / "huge.y4m");
        ADD_FAILURE() << "probed";
    } catch (const VideoProbeError& error) {
        EXPECT_NE(std::string(error.what()).find("16384x16384"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace tandrel

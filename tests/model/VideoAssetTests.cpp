// Video facts and trimmed assets: the trims cut the media's video span, a track's transform gives
// the picture's orientation, and a layer keeps its last asset only while its media and trims stay
// the same. Clips are made with the ffmpeg command line in a temporary folder; without ffmpeg the
// file tests are skipped.

#include "ModelFakes.h"

#include "model/Layer.h"
#include "model/VideoAsset.h"
#include "model/foundation/Identifiers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

TEST(TrimmedRangeTest, TrimsCutTheSpan) {
    struct Case {
        double in;
        double out;
        MediaTimeRange expected;
    };
    const MediaTimeRange tenSeconds{0, 10};
    const Case cases[] = {
        {2, -3, {2, 5}},
        {2, 3, {2, 8}},
        {0, 0, {0, 10}},
        {-1, 0, {0, 10}},
        {12, 0, {12, 0}},
        {0, -20, {0, 0}},
        {1.0 / 3, 0, {200.0 / 600, 10 - 200.0 / 600}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(trimmedRange(tenSeconds, 0, test.in, test.out), test.expected)
            << test.in << " " << test.out;
    // A finer track timescale keeps finer trims.
    EXPECT_EQ(trimmedRange(tenSeconds, 1000, 0.001, 0), (MediaTimeRange{0.001, 9.999}));
}

// Sets a QuickTime file's first track transform to a rotation, as cameras write it: the matrix
// (a b u / c d v / x y w) in 16.16 fixed point.
void setTrackRotation(const fs::path& file, int a, int b) {
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(stream), {}};
    const auto atom = bytes.find("tkhd");
    ASSERT_NE(atom, std::string::npos);
    // type, version and flags, two dates, track, reserved, duration, reserved, layer, group,
    // volume, reserved (a version-0 header).
    const std::size_t matrix = atom + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 8 + 2 + 2 + 2 + 2;
    auto put = [&](std::size_t index, int value) {
        const auto fixed = std::uint32_t(value * 65536);
        for (int byte = 0; byte < 4; ++byte)
            bytes[matrix + index * 4 + byte] = char(fixed >> (24 - 8 * byte));
    };
    put(0, a);
    put(1, b);
    put(3, -b);
    put(4, a);
    stream.seekp(0);
    stream.write(bytes.data(), std::streamsize(bytes.size()));
}

class VideoFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::system("ffmpeg -version >/dev/null 2>&1") != 0)
            return;
        folder = new fs::path(fs::temp_directory_path() / ("tandrel-model-" + randomIdentifier(7)));
        fs::create_directories(*folder);
        for (const char* name : {"clip.mov", "other.mov"}) {
            const std::string command =
                "ffmpeg -v error -y -f lavfi -i testsrc=duration=10:size=64x48:rate=25 "
                "-c:v mpeg4 '" +
                (*folder / name).string() + "'";
            if (std::system(command.c_str()) != 0)
                return;
        }
        made = true;
    }
    static void TearDownTestSuite() {
        if (folder)
            fs::remove_all(*folder);
        delete folder;
        folder = nullptr;
    }

    void SetUp() override {
        if (!made)
            GTEST_SKIP() << "ffmpeg cannot make test clips here";
        media->available = {{"clip.mov", *folder / "clip.mov"},
                            {"other.mov", *folder / "other.mov"},
                            {"missing.mov", *folder / "missing.mov"},
                            {"live", std::string("rtsp://camera/live")}};
        composition = Composition::make(media);
        composition->insertOverlayLayer(
            "L", LayerState{.kind = LayerKind::videoFile, .media = std::string("clip.mov")}, 0, nullptr);
        layer = composition->overlayLayers().at("L");
    }

    void edit(LayerState change) {
        layer->modifyNew([&](LayerState& pending) { pending = change; });
    }

    static inline fs::path* folder = nullptr;
    static inline bool made = false;
    std::shared_ptr<FakeMediaResolver> media = std::make_shared<FakeMediaResolver>();
    std::shared_ptr<Composition> composition;
    std::shared_ptr<Layer> layer;
};

TEST_F(VideoFileTest, ProbeReadsTheVideoSpan) {
    const VideoFacts facts = probeVideo(*folder / "clip.mov");
    EXPECT_EQ(facts.timeRange, (MediaTimeRange{0, 10}));
    EXPECT_EQ(facts.duration, 10);
    EXPECT_EQ(facts.orientation, 1);
}

TEST_F(VideoFileTest, TrimsGiveThePartThatPlays) {
    edit({.inTimeTrim = 2, .outTimeTrim = -3});
    auto asset = layer->makeAsset();
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->range, (MediaTimeRange{2, 5}));
    EXPECT_TRUE(asset->trimmed);
    EXPECT_EQ(asset->location, MediaResolver::Location(*folder / "clip.mov"));

    edit({.outTimeTrim = 3}); // a positive out trim cuts nothing
    EXPECT_EQ(layer->makeAsset()->range, (MediaTimeRange{2, 8}));

    edit({.inTimeTrim = 0, .outTimeTrim = 0});
    asset = layer->makeAsset();
    EXPECT_FALSE(asset->trimmed);
    EXPECT_EQ(asset->range, (MediaTimeRange{0, 10}));
}

TEST_F(VideoFileTest, TheLastAssetIsKeptWhileMediaAndTrimsStay) {
    edit({.inTimeTrim = 1});
    auto first = layer->makeAsset();
    EXPECT_EQ(layer->makeAsset(), first);
    edit({.name = std::string("renamed")});
    EXPECT_EQ(layer->makeAsset(), first);

    edit({.inTimeTrim = 2});
    auto second = layer->makeAsset();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->range->start, 2);

    // Another file with the same trims plays the other file.
    edit({.media = std::string("other.mov")});
    auto third = layer->makeAsset();
    ASSERT_TRUE(third);
    EXPECT_NE(third, second);
    EXPECT_EQ(third->location, MediaResolver::Location(*folder / "other.mov"));
}

TEST_F(VideoFileTest, ARotatedTrackGivesItsOrientation) {
    struct Case {
        int a;
        int b;
        int orientation;
    };
    for (const auto& test : {Case{0, 1, 6}, Case{-1, 0, 3}, Case{0, -1, 8}, Case{1, 0, 1}}) {
        const fs::path rotated = *folder / "rotated.mov";
        fs::copy_file(*folder / "clip.mov", rotated, fs::copy_options::overwrite_existing);
        setTrackRotation(rotated, test.a, test.b);
        EXPECT_EQ(probeVideo(rotated).orientation, test.orientation) << test.a << " " << test.b;
    }
}

TEST_F(VideoFileTest, MediaThatCannotPlayGivesNoAsset) {
    edit({.media = std::string("missing.mov")});
    EXPECT_FALSE(layer->makeAsset());

    std::ofstream(*folder / "broken.mov") << "not a video";
    media->available["broken.mov"] = *folder / "broken.mov";
    edit({.media = std::string("broken.mov")});
    EXPECT_FALSE(layer->makeAsset());
    EXPECT_TRUE(layer->loadError());
    EXPECT_THROW(probeVideo(*folder / "broken.mov"), VideoProbeError);

    edit({.kind = LayerKind::imageFile, .media = std::string("clip.mov")});
    EXPECT_FALSE(layer->makeAsset());
}

TEST_F(VideoFileTest, StreamsPlayUntrimmed) {
    edit({.kind = LayerKind::videoStream, .media = std::string("live"), .inTimeTrim = 2});
    auto asset = layer->makeAsset();
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->location, MediaResolver::Location(std::string("rtsp://camera/live")));
    EXPECT_FALSE(asset->range);
}

} // namespace
} // namespace tandrel

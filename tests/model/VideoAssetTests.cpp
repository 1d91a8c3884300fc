// Video assets: the trims cut the media's video span, and a layer keeps its last asset only while
// its media and trims stay the same. The files' facts come from a fake prober, so that these cases
// need no decoder (the FFmpeg prober has tests of its own in the media decoding tests).

#include "ModelFakes.h"

#include "model/Layer.h"
#include "model/VideoAsset.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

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

class VideoFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const fs::path& file : {clip, other, broken}) {
            std::ofstream(file) << "video";
            if (file != broken)
                prober->facts[file] = {.timeRange = {0, 10}, .duration = 10, .timescale = 600};
        }
        media->available = {{"clip.mov", clip},
                            {"other.mov", other},
                            {"broken.mov", broken},
                            {"missing.mov", folder.path() / "missing.mov"},
                            {"live", std::string("rtsp://camera/live")}};
        composition = Composition::make(media);
        composition->insertOverlayLayer(
            "L", LayerState{.kind = LayerKind::videoFile, .media = std::string("clip.mov")}, 0, nullptr);
        layer = composition->overlayLayers().at("L");
    }

    void edit(LayerState change) {
        layer->modifyNew([&](LayerState& pending) { pending = change; });
    }

    TemporaryFolder folder;
    const fs::path clip = folder.path() / "clip.mov";
    const fs::path other = folder.path() / "other.mov";
    const fs::path broken = folder.path() / "broken.mov";
    std::optional<FakeVideoProber> prober{std::in_place};
    std::shared_ptr<FakeMediaResolver> media = std::make_shared<FakeMediaResolver>();
    std::shared_ptr<Composition> composition;
    std::shared_ptr<Layer> layer;
};

TEST_F(VideoFileTest, TrimsGiveThePartThatPlays) {
    edit({.inTimeTrim = 2, .outTimeTrim = -3});
    auto asset = layer->makeAsset();
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->range, (MediaTimeRange{2, 5}));
    EXPECT_TRUE(asset->trimmed);
    EXPECT_EQ(asset->location, MediaResolver::Location(clip));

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
    EXPECT_EQ(third->location, MediaResolver::Location(other));
}

TEST_F(VideoFileTest, MediaThatCannotPlayGivesNoAsset) {
    edit({.media = std::string("missing.mov")});
    EXPECT_FALSE(layer->makeAsset());

    edit({.media = std::string("broken.mov")});
    EXPECT_FALSE(layer->makeAsset());
    EXPECT_TRUE(layer->loadError());
    layer->mediaURL(); // asked again for its place, as playback asks every layer
    EXPECT_TRUE(layer->loadError()) << "the file still cannot play";

    edit({.kind = LayerKind::imageFile, .media = std::string("clip.mov")});
    EXPECT_FALSE(layer->makeAsset());
}

TEST_F(VideoFileTest, WithoutAProberAVideoFileGivesALoadError) {
    prober.reset();
    EXPECT_FALSE(layer->makeAsset());
    ASSERT_TRUE(layer->loadError());
    EXPECT_NE(layer->loadError()->description.find("clip.mov"), std::string::npos);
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

// Video assets: the trims cut the media's video span, a layer keeps its last asset only while its
// media and trims stay the same, and a file's facts are read off the main thread. The facts come
// from a fake prober, so that these cases need no decoder (the FFmpeg prober has tests of its own
// in the media decoding tests).

#include "ModelFakes.h"

#include "model/Layer.h"
#include "model/VideoAsset.h"
#include "support/ManualMainQueue.h"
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

    // The layer's asset once the facts it needs have been read.
    std::shared_ptr<const VideoAsset> readyAsset() {
        layer->makeAsset();
        EXPECT_TRUE(eventually(main.queue, [&] { return !layer->awaitsAsset(); }));
        return layer->makeAsset();
    }

    // First: probes that end after a test post nowhere.
    FakeMainThread main;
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
    auto asset = readyAsset();
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->range, (MediaTimeRange{2, 5}));
    EXPECT_TRUE(asset->trimmed);
    EXPECT_EQ(asset->location, MediaResolver::Location(clip));

    edit({.outTimeTrim = 3}); // a positive out trim cuts nothing
    EXPECT_EQ(readyAsset()->range, (MediaTimeRange{2, 8}));

    edit({.inTimeTrim = 0, .outTimeTrim = 0});
    asset = readyAsset();
    EXPECT_FALSE(asset->trimmed);
    EXPECT_EQ(asset->range, (MediaTimeRange{0, 10}));
}

TEST_F(VideoFileTest, TheLastAssetIsKeptWhileMediaAndTrimsStay) {
    edit({.inTimeTrim = 1});
    auto first = readyAsset();
    EXPECT_EQ(readyAsset(), first);
    edit({.name = std::string("renamed")});
    EXPECT_EQ(readyAsset(), first);

    // The facts read are kept: other trims need no new read.
    edit({.inTimeTrim = 2});
    auto second = layer->makeAsset();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->range->start, 2);

    // Another file with the same trims plays the other file.
    edit({.media = std::string("other.mov")});
    auto third = readyAsset();
    ASSERT_TRUE(third);
    EXPECT_NE(third, second);
    EXPECT_EQ(third->location, MediaResolver::Location(other));
}

TEST_F(VideoFileTest, MediaThatCannotPlayGivesNoAsset) {
    edit({.media = std::string("missing.mov")});
    EXPECT_FALSE(readyAsset());

    edit({.media = std::string("broken.mov")});
    EXPECT_FALSE(readyAsset());
    EXPECT_TRUE(layer->loadError());
    layer->mediaURL(); // asked again for its place, as playback asks every layer
    EXPECT_TRUE(layer->loadError()) << "the file still cannot play";

    edit({.kind = LayerKind::imageFile, .media = std::string("clip.mov")});
    EXPECT_FALSE(readyAsset());
}

TEST_F(VideoFileTest, WithoutAProberAVideoFileGivesALoadError) {
    prober.reset();
    EXPECT_FALSE(readyAsset());
    ASSERT_TRUE(layer->loadError());
    EXPECT_NE(layer->loadError()->description.find("clip.mov"), std::string::npos);
}

TEST_F(VideoFileTest, ASlowReadHoldsNothingUp) {
    NotificationLog log;
    log.watch(Layer::assetDidChangeNotification);
    prober->hold();
    EXPECT_FALSE(layer->makeAsset());
    EXPECT_TRUE(layer->awaitsAsset());
    EXPECT_EQ(prober->probesEnded(), 0) << "the request waited for the read";
    // The main queue goes on turning meanwhile; asking again starts no second read.
    bool turned = false;
    main.queue.post([&] { turned = true; });
    main.queue.runOneTurn();
    EXPECT_TRUE(turned);
    EXPECT_FALSE(layer->makeAsset());

    prober->release();
    ASSERT_TRUE(eventually(main.queue, [&] { return !layer->awaitsAsset(); }));
    EXPECT_EQ(log.count("layerAssetDidChange"), 1u);
    EXPECT_EQ(prober->probesEnded(), 1);
    ASSERT_TRUE(layer->makeAsset());
    EXPECT_EQ(layer->makeAsset()->range, (MediaTimeRange{0, 10}));
}

TEST_F(VideoFileTest, AFailedReadIsToldAsItEndsAndTriedAgainOnceForgotten) {
    edit({.media = std::string("broken.mov")});
    layer->makeAsset();
    // Nobody asks again: the failure is the load error once the read ends.
    ASSERT_TRUE(eventually(main.queue, [&] { return layer->loadError().has_value(); }));
    EXPECT_NE(layer->loadError()->description.find("not a video"), std::string::npos);

    layer->clearLoadError();
    EXPECT_FALSE(layer->makeAsset());
    EXPECT_TRUE(layer->awaitsAsset()) << "the file is read again";
    ASSERT_TRUE(eventually(main.queue, [&] { return !layer->awaitsAsset(); }));
    EXPECT_EQ(prober->probesEnded(), 2);
}

// A small cache deletes a file to make room and fetches it again later to the same place: a read
// that failed while it was gone (or before it was whole) does not outlive it.
TEST_F(VideoFileTest, AFileThatFailedIsReadAgainOnlyOnceWrittenAnew) {
    edit({.media = std::string("broken.mov")});
    EXPECT_FALSE(readyAsset());
    ASSERT_TRUE(layer->loadError());
    EXPECT_FALSE(readyAsset());
    EXPECT_EQ(prober->probesEnded(), 1) << "read again while unchanged";

    prober->facts[broken] = {.timeRange = {0, 10}, .duration = 10, .timescale = 600};
    fs::last_write_time(broken, fs::last_write_time(broken) + std::chrono::seconds(1));
    EXPECT_TRUE(readyAsset()) << "the file written anew was not read again";
    EXPECT_FALSE(layer->loadError());
    EXPECT_EQ(prober->probesEnded(), 2);
}

// Where its store's looks run on workers, the layer looks at no file on the window's thread: a file
// the store found is read on a worker, which tells that it is gone; a file that failed is not
// looked at again for its date there.
TEST_F(VideoFileTest, WhereTheStoreLooksOnWorkersTheLayerNeverLooksAtItsFile) {
    media->looksWhereAsked = false;
    edit({.media = std::string("missing.mov")});
    EXPECT_FALSE(readyAsset());
    EXPECT_EQ(prober->probesEnded(), 1) << "the file was looked at on the window's thread";
    EXPECT_TRUE(layer->loadError());

    edit({.media = std::string("broken.mov")});
    EXPECT_FALSE(readyAsset());
    const int read = prober->probesEnded();
    fs::last_write_time(broken, fs::last_write_time(broken) + std::chrono::seconds(1));
    EXPECT_FALSE(readyAsset());
    EXPECT_EQ(prober->probesEnded(), read) << "the failed file's date was looked at on the window's thread";
}

TEST_F(VideoFileTest, AReadOfMediaTheLayerNoLongerPlaysIsDropped) {
    prober->hold();
    layer->makeAsset();
    edit({.media = std::string("other.mov")});
    layer->makeAsset();
    prober->release();
    ASSERT_TRUE(eventually(main.queue, [&] { return !layer->awaitsAsset(); }));
    auto asset = layer->makeAsset();
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->location, MediaResolver::Location(other));
}

TEST_F(VideoFileTest, AReadEndingAfterTheLayerIsGoneFindsItGone) {
    prober->hold();
    layer->makeAsset();
    composition.reset();
    layer.reset();
    prober->release();
    // Its outcome reaches the main queue all the same, and finds nobody.
    EXPECT_TRUE(eventually([&] { return main.queue.runOneTurn() > 0; }));
}

TEST_F(VideoFileTest, StreamsPlayUntrimmed) {
    edit({.kind = LayerKind::videoStream, .media = std::string("live"), .inTimeTrim = 2});
    auto asset = readyAsset();
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->location, MediaResolver::Location(std::string("rtsp://camera/live")));
    EXPECT_FALSE(asset->range);
}

} // namespace
} // namespace tandrel

// The layer source: visibility of base and overlay layers, volume and rate from the layer, the hide
// and end rules, its processing and delay, the video queue it keeps, and box editing with undo.

#include "PlaybackFixture.h"

#include "engine/FrameSourceBlank.h"
#include "engine/playback/FrameSourceAVQueue.h"
#include "engine/playback/FrameSourceLayer.h"
#include "engine/playback/LayerMedia.h"

#include <thread>

namespace tandrel::test {
namespace {

// Fixture for the layer source tests. Each test reads the shared test source's volume, rate, seeks
// and pull count to see what the layer source passed down to its base.
class FrameSourceLayerTest : public PlaybackTest {
protected:
    // A layer source over a test source, drawing for a 1920 × 1080 canvas showing slide S1.
    std::shared_ptr<FrameSourceLayer> sourceFor(std::shared_ptr<Layer> layer) {
        // The base is the fixture's test source, so anything the layer source sets on its base
        // shows on that object.
        auto source = FrameSourceLayer::make(base, std::move(layer));
        source->setCanvasInfo(CanvasInfo{.rect = {0, 0, 1920, 1080}, .slideID = "S1"});
        // Volume and rate start at 1 so the values seen on the base come from the layer alone. For
        // example, setVolume(0.8) with a layer volume of 0.5 reaches the base as 0.4.
        source->setVolume(1);
        source->setRate(1);
        return source;
    }

    // Tests that loop replace this before calling sourceFor, so each case starts with a base that
    // has no recorded seeks or pulls.
    std::shared_ptr<TestSource> base = std::make_shared<TestSource>();
};

// With no base and no layer, the source falls back to a blank base, and the blank keeps rate 0
// whatever rate is set. aquireFrame returns true only when there is something new: the blank's
// first frame, then nothing until the canvas changes.
TEST_F(FrameSourceLayerTest, WithoutLayerABlankThatIsNeverVisible) {
    auto source = FrameSourceLayer::make(nullptr, nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<FrameSourceBlank>(source->base()));
    source->setRate(1);
    EXPECT_EQ(source->base()->rate(), 0);
    EXPECT_FALSE(source->isVisible());
    ASSERT_TRUE(source->aquireFrame(0)); // the blank's first frame
    EXPECT_FALSE(source->currentFrame()->image);
    EXPECT_FALSE(source->aquireFrame(1));
    // A canvas change counts as something new, so the next call returns true once and the call
    // after it returns false.
    source->setCanvasInfo(CanvasInfo{.rect = {0, 0, 10, 10}});
    EXPECT_TRUE(source->aquireFrame(2));
    EXPECT_FALSE(source->aquireFrame(3));
}

// The overlay's visibleOn map decides visibility per slide. S1 is listed as true, S2 is listed as
// false, S3 is absent and a canvas with no slide has nothing to look up; only S1 shows.
TEST_F(FrameSourceLayerTest, OverlaysShowOnTheSlidesTheirTableNames) {
    auto overlay = addOverlay("O", LayerState{.visibleOn = IdentifierMap<bool>{{"S1", true}, {"S2", false}}});
    auto source = sourceFor(overlay);
    struct Case {
        std::optional<std::string> slideID;
        bool visible;
    };
    for (const Case& c :
         {Case{"S1", true}, Case{"S2", false}, Case{"S3", false}, Case{std::nullopt, false}}) {
        source->setCanvasInfo(CanvasInfo{.rect = {0, 0, 1920, 1080}, .slideID = c.slideID});
        EXPECT_EQ(source->isVisible(), c.visible) << c.slideID.value_or("none");
        // A hidden overlay is silenced: the base gets volume 0 while hidden and the set volume of
        // 1 while shown.
        EXPECT_EQ(base->volume(), c.visible ? 1 : 0);
    }
}

// Two base layers sit on S1 and B starts unselected. With hide set to pause, the unselected layer
// stops its base and gives frames without an image, even though the base holds a red frame.
TEST_F(FrameSourceLayerTest, AnUnselectedBaseLayerIsSilentAndEmpty) {
    addBase("S1", "A");
    auto other = addBase("S1", "B", LayerState{.hide = LayerHiding::pause});
    auto source = sourceFor(other);
    base->push(colourFrame({1, 0, 0, 1}));
    EXPECT_FALSE(source->isVisible());
    EXPECT_EQ(base->volume(), 0);
    EXPECT_EQ(base->rate(), 0);
    ASSERT_TRUE(source->aquireFrame(0));
    EXPECT_FALSE(source->currentFrame()->image);

    // Selecting B on S1 makes it visible at once, with no queue turn, so the pushed frame now
    // comes through with its image.
    slide("S1")->selectBaseLayer(*other, std::nullopt);
    EXPECT_TRUE(source->isVisible());
    EXPECT_EQ(base->volume(), 1);
    ASSERT_TRUE(source->aquireFrame(1));
    EXPECT_TRUE(source->currentFrame()->image);
}

// The base gets the set volume times the layer volume. Its rate is the layer rate, signed by the
// play direction, or 0 when paused.
TEST_F(FrameSourceLayerTest, VolumeAndRateFollowTheLayer) {
    auto overlay = addOverlay("O", LayerState{.visibleOn = IdentifierMap<bool>{{"S1", true}}});
    auto source = sourceFor(overlay);
    source->setVolume(0.8f);
    struct Case {
        LayerState change;
        float volume;
        float rate;
    };
    // Each change sets all three fields, so earlier cases leave nothing behind.
    using Play = LayerPlaybackDirection;
    const Case cases[] = {
        {LayerState{.play = Play::forward, .rate = 2.0f, .volume = 0.5f}, 0.4f, 2.0f},
        {LayerState{.play = Play::backward, .rate = 2.0f, .volume = 1.0f}, 0.8f, -2.0f},
        {LayerState{.play = Play::paused, .rate = 1.0f, .volume = 1.0f}, 0.8f, 0.0f},
        {LayerState{.play = Play::forward, .rate = -3.0f, .volume = 7.0f}, 0.8f, 1.0f}, // speed 1, volume 1
    };
    for (const Case& c : cases) {
        // modifyNew updates the base synchronously, so the expectations just below see the new
        // values without running any queue.
        overlay->modifyNew([&](LayerState& state) {
            state.play = c.change.play;
            state.rate = c.change.rate;
            state.volume = c.change.volume;
        });
        EXPECT_FLOAT_EQ(base->volume(), c.volume);
        EXPECT_FLOAT_EQ(base->rate(), c.rate);
    }
}

// Moving the canvas from S1 to S2 hides the overlay. Rewind seeks to 0 a second time and stops;
// pause only stops; keepRunning keeps rate 1. Volume drops to 0 in every case.
TEST_F(FrameSourceLayerTest, HidingRewindsPausesOrKeepsRunning) {
    struct Case {
        LayerHiding hide;
        float hiddenRate;
        std::vector<double> seeks;
    };
    for (const Case& c : {Case{LayerHiding::rewind, 0, {0, 0}}, Case{LayerHiding::pause, 0, {0}},
                          Case{LayerHiding::keepRunning, 1, {0}}}) {
        // A fresh base per case, so the seek list holds only this case's seeks: the one at first
        // show plus any made on hiding.
        base = std::make_shared<TestSource>();
        auto overlay = addOverlay("O" + std::to_string(int(c.hide)),
                                  LayerState{.visibleOn = IdentifierMap<bool>{{"S1", true}}, .hide = c.hide});
        auto source = sourceFor(overlay); // first shown: positioned at its start
        EXPECT_EQ(base->rate(), 1);
        source->setCanvasInfo(CanvasInfo{.rect = {0, 0, 1920, 1080}, .slideID = "S2"});
        EXPECT_EQ(base->rate(), c.hiddenRate) << int(c.hide);
        EXPECT_EQ(base->volume(), 0);
        EXPECT_EQ(base->seeks, c.seeks) << int(c.hide);
    }
}

TEST_F(FrameSourceLayerTest, ABlankEndIsShownOnceWithoutAskingTheMediaAgain) {
    auto overlay = addOverlay(
        "O", LayerState{.visibleOn = IdentifierMap<bool>{{"S1", true}}, .end = LayerEnding::showBlank});
    auto source = sourceFor(overlay);
    base->push(colourFrame({1, 0, 0, 1}));
    ASSERT_TRUE(source->aquireFrame(0));
    EXPECT_TRUE(source->currentFrame()->image);

    // The end is reported directly, as the base's own callback would do. With showBlank, the
    // source marks itself stopped and sets the base rate to 0.
    source->frameSourceDidReachEnd(*base);
    EXPECT_TRUE(source->stoppedAtEnd());
    EXPECT_EQ(base->rate(), 0);
    ASSERT_TRUE(source->aquireFrame(1));
    EXPECT_FALSE(source->currentFrame()->image);
    // Later calls still report a frame, but the pull count stays the same: the blank end is served
    // without asking the base again.
    const int pulls = base->pulls;
    EXPECT_TRUE(source->aquireFrame(2));
    EXPECT_EQ(base->pulls, pulls);

    // Seeking clears the stopped state and gives the base its rate back.
    source->seek(0); // playing again
    EXPECT_FALSE(source->stoppedAtEnd());
    EXPECT_EQ(base->rate(), 1);
}

// Each processed frame carries the layer's blend mode. When the base has nothing new, aquireFrame
// returns false.
TEST_F(FrameSourceLayerTest, ProcessedFramesCarryTheLayerBlendAndNothingNewCostsNothing) {
    auto overlay = addOverlay(
        "O", LayerState{.visibleOn = IdentifierMap<bool>{{"S1", true}}, .blend = LayerBlending::multiply});
    auto source = sourceFor(overlay);
    base->push(colourFrame({1, 0, 0, 1}));
    ASSERT_TRUE(source->aquireFrame(0));
    EXPECT_EQ(source->currentFrame()->blending, LayerBlending::multiply);
    EXPECT_TRUE(source->currentFrame()->image);
    EXPECT_FALSE(source->aquireFrame(1));
}

// A video delay holds the first frame back for milliseconds × measured refresh rate / 1000
// refreshes, rounded up when not whole. For example, 25 ms at 60 Hz is 1.5, which becomes 2; 100
// ms at 59.94 Hz is 5.994, which becomes 6. The loop counts refreshes until the first frame
// appears.
TEST_F(FrameSourceLayerTest, DelaysCountRefreshesAtTheMeasuredRate) {
    struct Case {
        std::int64_t milliseconds;
        double refreshRate;
        int refreshes;
    };
    // The last: a delay from a document beyond reason, held to 1 s.
    for (const Case& c : {Case{100, 60, 6}, Case{25, 60, 2}, Case{100, 30, 3}, Case{100, 59.94, 6},
                          Case{1'000'000'000, 60, 60}}) {
        base = std::make_shared<TestSource>();
        auto overlay = addOverlay(
            "O" + std::to_string(c.milliseconds) + "-" + std::to_string(int(c.refreshRate)),
            LayerState{.visibleOn = IdentifierMap<bool>{{"S1", true}}, .videoDelay = c.milliseconds});
        auto source = sourceFor(overlay);
        source->setCanvasInfo(
            CanvasInfo{.rect = {0, 0, 1920, 1080}, .slideID = "S1", .measuredRefreshRate = c.refreshRate});
        base->push(colourFrame({1, 0, 0, 1})); // a still: one frame, then nothing new
        int refresh = 0;
        // The bound of 1000 keeps a broken delay from looping forever.
        while (!source->aquireFrame(refresh) && refresh < 1000)
            ++refresh;
        EXPECT_EQ(refresh, c.refreshes) << c.milliseconds << " ms at " << c.refreshRate << " Hz";
        EXPECT_TRUE(source->currentFrame()->image);
    }
}

// On a 1920 × 1080 canvas, the default box is a 540 × 540 square centred at (960, 540). The
// rectangle read back is exactly the one just set.
TEST_F(FrameSourceLayerTest, BoxEditingWritesBoxLayersWithUndo) {
    auto boxed = addOverlay("O", LayerState{.layout = LayerLayout::rectBox});
    auto source = sourceFor(boxed);
    EXPECT_EQ(source->layoutRect(), (Rect{690, 270, 540, 540}));
    EXPECT_EQ(source->editingMode(), LayoutEditing::EditingMode::rectangle);

    source->setLayoutRect(Rect{960, 540, 540, 270});
    EXPECT_EQ(boxed->rectBox(), (LayerRect{-0.5, 0, 0, 1}));
    EXPECT_EQ(source->layoutRect(), (Rect{960, 540, 540, 270}));
    // One turn of the main queue runs before undo, so anything the edit left queued there has run
    // first.
    main.queue.runOneTurn();
    undo->undo();
    EXPECT_EQ(boxed->rectBox(), LayerRect::defaultValue());

    // A canvas without size has no box units: the edit is refused.
    source->setCanvasInfo(CanvasInfo{});
    // With no canvas size, the layout rect is all zeros.
    EXPECT_EQ(source->layoutRect(), (Rect{0, 0, 0, 0}));
    source->setLayoutRect(Rect{1, 1, 2, 2});
    EXPECT_EQ(boxed->rectBox(), LayerRect::defaultValue());
}

// For layouts other than rectBox, setting a layout rect writes no box, adds no undo step, and the
// layout rect stays the whole canvas.
TEST_F(FrameSourceLayerTest, BoxEditingLeavesOtherLayoutsAlone) {
    for (LayerLayout layout : {LayerLayout::fillSpace, LayerLayout::skewBox}) {
        auto layer = addOverlay("O" + std::to_string(int(layout)), LayerState{.layout = layout});
        auto source = sourceFor(layer);
        // Pending main-queue work runs first, so the canUndo comparison sees only the effect of
        // setLayoutRect.
        main.queue.runOneTurn();
        const bool couldUndo = undo->canUndo();
        source->setLayoutRect(Rect{0, 0, 10, 10});
        EXPECT_FALSE(layer->state().rectBox);
        EXPECT_EQ(undo->canUndo(), couldUndo);
        EXPECT_EQ(source->layoutRect(), (Rect{0, 0, 1920, 1080}));
    }
    auto skewed = addOverlay("K", LayerState{.layout = LayerLayout::skewBox});
    // A skewBox layer with no plane set is processed as a perspective with the default plane.
    EXPECT_EQ(sourceFor(skewed)->processorLayout(),
              FrameProcessorLayout::perspective(LayerPlane::defaultValue()));
}

// Video layers: the queue a looping layer keeps, and a base rebuilt when the media changes.
class VideoLayerTest : public FrameSourceLayerTest {
protected:
    // While these tests run, each video base is a fake queue built from the first item, and every
    // one made is kept in made. The destructor removes the factory, so later tests get the real
    // player.
    VideoLayerTest() {
        LayerMedia::setVideoSourceFactory([this](VideoQueueSource::Item first) {
            auto queue = std::make_shared<FakeVideoQueue>(std::move(first));
            made.push_back(queue);
            return queue;
        });
    }
    ~VideoLayerTest() override { LayerMedia::setVideoSourceFactory({}); }
    void SetUp() override {
        if (!haveFFmpeg())
            GTEST_SKIP() << "no ffmpeg to make the clips";
    }

    // Registers a clip of the given length under identifier.mp4 and adds a video overlay shown on
    // S1. Video facts are read before any source is made, because the item counts tested below
    // depend on clip length.
    std::shared_ptr<Layer> videoOverlay(const std::string& identifier, int seconds, LayerState state = {}) {
        // value() throws if the clip could not be made, which fails the test.
        media->available[identifier + ".mp4"] = testClip(seconds).value();
        state.kind = LayerKind::videoFile;
        state.media = identifier + ".mp4";
        state.visibleOn = IdentifierMap<bool>{{"S1", true}};
        auto layer = addOverlay(identifier, state);
        readVideoFacts();
        return layer;
    }
    // Returns null when the base is not a fake queue, for example when the real player is in use.
    std::shared_ptr<FakeVideoQueue> queueOf(const FrameSourceLayer& source) {
        return std::dynamic_pointer_cast<FakeVideoQueue>(source.base());
    }

    std::vector<std::shared_ptr<FakeVideoQueue>> made;
};

// A forward looping layer queues items by clip length, up to a cap. A backward layer or one that
// plays once keeps a single item. Every queue asks to preroll.
TEST_F(VideoLayerTest, LoopingKeepsEnoughQueuedAndBackwardKeepsOne) {
    struct Case {
        int seconds;
        LayerState state;
        std::size_t items;
    };
    const Case cases[] = {
        {8, {}, 3},                                                   // 7.5 s or more: three items
        {2, {}, 9},                                                   // 8 × 2 s queued reach 15 s
        {1, {}, 10},                                                  // at most ten
        {2, LayerState{.play = LayerPlaybackDirection::backward}, 1}, // seeks within its one item
        {2, LayerState{.end = LayerEnding::showLastFrame}, 1},        // plays once
    };
    int n = 0;
    for (const Case& c : cases) {
        auto layer = videoOverlay("V" + std::to_string(n++), c.seconds, c.state);
        // No base is given, so the layer's media builds one through the factory.
        auto source = FrameSourceLayer::make(nullptr, layer);
        auto queue = queueOf(*source);
        ASSERT_TRUE(queue);
        EXPECT_EQ(queue->items.size(), c.items) << c.seconds << " s, case " << n;
        EXPECT_TRUE(queue->wantsPrerolling());
    }
}

TEST_F(VideoLayerTest, TheQueuePlayerIsQueuedByTheSameRules) {
    // Clearing the factory makes the real queue player, whose item count must match the fake's: 3
    // for 8 s and 9 for 2 s.
    LayerMedia::setVideoSourceFactory({}); // the real player
    for (auto [seconds, items] : {std::pair{8, 3u}, std::pair{2, 9u}}) {
        auto source = FrameSourceLayer::make(nullptr, videoOverlay("V" + std::to_string(seconds), seconds));
        auto player = std::dynamic_pointer_cast<FrameSourceAVQueue>(source->base());
        ASSERT_TRUE(player);
        EXPECT_EQ(player->itemCount(), items) << seconds << " s";
    }
}

// Changing the in trim builds a new base, and the old one is stopped and silenced. When playing
// backward, the new base first seeks near 1.5 for a 2 s clip trimmed by 0.5.
TEST_F(VideoLayerTest, AnInTrimChangeRebuildsTheBaseAtItsEndWhenPlayingBackward) {
    auto layer = videoOverlay("V", 2, LayerState{.play = LayerPlaybackDirection::backward});
    auto source = FrameSourceLayer::make(nullptr, layer);
    auto first = queueOf(*source);
    layer->modifyNew([](LayerState& state) { state.inTimeTrim = 0.5; });
    auto second = queueOf(*source);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->rate(), 0);
    EXPECT_EQ(first->volume(), 0);
    ASSERT_FALSE(second->seeks.empty());
    EXPECT_NEAR(second->seeks.front(), 1.5, 0.05);

    // A change that leaves the media alone keeps the same base.
    layer->modifyNew([](LayerState& state) { state.alpha = 0.5; }); // same media: same base
    EXPECT_EQ(queueOf(*source), second);
}

// The item-change notification is posted from another thread, but the refill waits for the main
// queue. The count stays at 2 until a turn runs, then returns to 3.
TEST_F(VideoLayerTest, AnotherItemPlayingRefillsTheQueueOnTheMainThread) {
    auto layer = videoOverlay("V", 8);
    auto source = FrameSourceLayer::make(nullptr, layer);
    auto queue = queueOf(*source);
    ASSERT_EQ(queue->items.size(), 3u);
    queue->items.erase(queue->items.begin()); // the player moved on to its next item
    // join makes sure the post has finished before the count is checked.
    std::thread([&] {
        NotificationCenter::defaultCenter().post(VideoQueueSource::changedItemNotification, queue.get());
    }).join();
    EXPECT_EQ(queue->items.size(), 2u);
    main.queue.runOneTurn();
    EXPECT_EQ(queue->items.size(), 3u);
}

TEST_F(VideoLayerTest, TheEndOfALoopingBackwardLayerRestartsFromItsEnd) {
    auto layer = videoOverlay("V", 2, LayerState{.play = LayerPlaybackDirection::backward});
    auto source = FrameSourceLayer::make(nullptr, layer);
    source->setCanvasInfo(CanvasInfo{.rect = {0, 0, 1920, 1080}, .slideID = "S1"});
    source->setRate(1);
    auto queue = queueOf(*source);
    // Seeks from setup are cleared, so only those caused by reaching the end remain.
    queue->seeks.clear();
    // At the end of a backward looping layer, the source does not stop: it seeks back near the 2 s
    // clip end and plays at rate -1.
    queue->reachEnd();
    EXPECT_FALSE(source->stoppedAtEnd());
    ASSERT_FALSE(queue->seeks.empty());
    EXPECT_NEAR(queue->seeks.back(), 2, 0.05);
    EXPECT_EQ(queue->rate(), -1);
}

} // namespace
} // namespace tandrel::test

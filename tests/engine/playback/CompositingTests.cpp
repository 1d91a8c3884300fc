// Compositing a slide queue and overlays: stacking order, the base over black, blending over
// nothing without a base, recomposing only above a change, canvas changes, overlay replacement and
// go-to-slide; which source plays a layer; and the content canvas of a player.

#include "PlaybackFixture.h"

#include "engine/FrameSourceBlank.h"
#include "engine/gl/EglContext.h"
#include "engine/gl/GlImageExecutor.h"
#include "engine/playback/ContentCanvas.h"
#include "engine/playback/FrameSourceComposition.h"
#include "engine/playback/FrameSourcePlayer.h"
#include "engine/playback/PlayerInfoFromItem.h"
#include "support/Seeds.h"

#include <random>

namespace tandrel::test {
namespace {

// A compositing source whose base and overlays the test sets directly.
class TestCompositing final : public FrameSourceCompositing {
public:
    static std::shared_ptr<TestCompositing> make(std::shared_ptr<FrameSourceSlideQueue> base,
                                                 Overlays overlays) {
        std::shared_ptr<TestCompositing> source(new TestCompositing(std::move(base)));
        source->start(CanvasInfo{.rect = {0, 0, 100, 100}});
        source->replaceOverlays(std::move(overlays));
        return source;
    }
    using FrameSourceCompositing::replaceOverlays;

private:
    using FrameSourceCompositing::FrameSourceCompositing;
};

class CompositingTest : public PlaybackTest {
protected:
    // The screen the GL cases draw offscreen.
    static constexpr int side = 64;
    static constexpr Rect screen{0, 0, side, side};

    // Makes `context` to draw with; without a GL it stays empty and the case is skipped.
    void makeDrawingContext(std::unique_ptr<EglContext>& context) {
        std::string reason;
        context = EglContext::create(&reason);
        if (!context)
            GTEST_SKIP() << reason;
    }

    // An overlay shown on every slide, playing a test source.
    std::shared_ptr<FrameSourceLayer> overlay(const std::string& identifier,
                                              std::shared_ptr<TestSource> media,
                                              LayerBlending blend = LayerBlending::normal) {
        auto layer = addOverlay(identifier, LayerState{.blend = blend});
        return FrameSourceLayer::make(std::move(media), std::move(layer));
    }
};

// The picture an overlay handed out, as processed for its canvas.
ImageRecipe processed(const FrameSourceLayer& source) {
    return *source.currentFrame()->image;
}

TEST_F(CompositingTest, OverlaysStackFirstOnTopOverTheBaseOverBlack) {
    auto a = std::make_shared<TestSource>();
    auto b = std::make_shared<TestSource>();
    auto sourceA = overlay("A", a);
    auto sourceB = overlay("B", b, LayerBlending::multiply);
    for (auto* layer : {sourceA->layer().get(), sourceB->layer().get()})
        layer->modifyNew([](LayerState& s) { s.visibleOn = IdentifierMap<bool>{{"S1", true}}; });
    auto base = FrameSourceSlideQueue::make(composition->slides(), {});
    auto source = TestCompositing::make(base, {sourceA, sourceB});
    a->push(colourFrame({1, 0, 0, 1}));
    b->push(colourFrame({0, 1, 0, 1}));

    ASSERT_TRUE(source->aquireFrame(0));
    const Frame& composite = *source->currentFrame();
    const Frame& black = Frame::black();
    // The empty first slide gives a frame without image: black, dimmed.
    ImageRecipe bottom = *black.image;
    ImageRecipe withB = processed(*sourceB).blended(LayerBlending::multiply, bottom);
    ImageRecipe withA = processed(*sourceA).blended(LayerBlending::normal, withB);
    EXPECT_EQ(composite.image, withA);
    EXPECT_FALSE(composite.dimmed);
    EXPECT_EQ(composite.blending, LayerBlending::normal);
    EXPECT_EQ(source->recomposedEntries(), 3u);

    // Nothing new: no frame, nothing recomposed.
    EXPECT_FALSE(source->aquireFrame(1));
    EXPECT_EQ(source->recomposedEntries(), 0u);

    // Only the top overlay changed: only the last entry is recomposed.
    a->push(colourFrame({0, 0, 1, 1}));
    ASSERT_TRUE(source->aquireFrame(2));
    EXPECT_EQ(source->recomposedEntries(), 1u);
    // The lower overlay changed: the entries from it up.
    b->push(colourFrame({0, 0, 1, 1}));
    ASSERT_TRUE(source->aquireFrame(3));
    EXPECT_EQ(source->recomposedEntries(), 2u);
}

TEST_F(CompositingTest, ABaseFrameWithoutImageIsDimmedBlack) {
    auto source = FrameSourceComposition::make(composition, CanvasInfo{.rect = {0, 0, 100, 100}});
    ASSERT_TRUE(source->aquireFrame(0));
    EXPECT_EQ(source->currentFrame()->image, Frame::black().image);
    EXPECT_TRUE(source->currentFrame()->dimmed);
    EXPECT_FALSE(source->aquireFrame(1));
}

TEST_F(CompositingTest, WithoutBaseOverlaysBlendOverNothing) {
    auto a = std::make_shared<TestSource>();
    auto sourceA = overlay("A", a);
    sourceA->layer()->modifyNew([](LayerState& s) { s.visibleOn = IdentifierMap<bool>{{"S1", true}}; });
    auto source = TestCompositing::make(nullptr, {sourceA});
    source->modifyCanvasInfo([](CanvasInfo& info) { info.slideID = "S1"; });
    a->push(colourFrame({1, 0, 0, 0.5}));
    ASSERT_TRUE(source->aquireFrame(0));
    EXPECT_EQ(source->currentFrame()->image, sourceA->currentFrame()->image);
}

// Over a clip whose picture changes at every refresh, a still comes, fails and comes back (its
// source hands out a frame without a picture, or nothing while it reloads) at seeded refreshes. The
// screen's shaders are all built at the first refresh: the still's outages build none, so no
// outage stalls the clip, whose every picture is shown; where the still has none, the clip shows
// exactly as it does alone.
TEST_F(CompositingTest, ALayerLosingItsPictureBuildsNoShaderAndStallsNoOtherLayer) {
    std::unique_ptr<EglContext> context;
    makeDrawingContext(context);
    if (!context)
        return;
    // The still: its left half opaque red, its right half transparent.
    std::vector<std::uint8_t> still(std::size_t(side) * side * 4, 0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side / 2; ++x)
            std::copy_n(std::array<std::uint8_t, 4>{255, 0, 0, 255}.begin(), 4,
                        still.begin() + (std::ptrdiff_t(y) * side + x) * 4);
    Frame stillFrame;
    stillFrame.image = ImageRecipe::pixels(PixelBuffer::rgba8(side, side, still));
    for (const std::uint32_t seed : testSeeds(1, 3)) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // The clip drawn alone comes from an executor of its own, which builds shaders for it.
        GlImageExecutor executor, reference;
        auto clip = std::make_shared<TestSource>();
        auto stills = std::make_shared<TestSource>();
        const std::string id = std::to_string(seed);
        auto clipLayer = overlay("Clip" + id, clip);
        auto stillLayer =
            overlay("Still" + id, stills, random() % 2 ? LayerBlending::normal : LayerBlending::screen);
        for (auto* layer : {clipLayer->layer().get(), stillLayer->layer().get()})
            layer->modifyNew([](LayerState& s) { s.visibleOn = IdentifierMap<bool>{{"S1", true}}; });
        auto source = TestCompositing::make(FrameSourceSlideQueue::make(composition->slides(), {}),
                                            {stillLayer, clipLayer});
        source->modifyCanvasInfo([&](CanvasInfo& info) { info.rect = screen; });
        int builtAfterFirst = 0;
        bool stillShown = true;
        float lastClipRed = -1;
        for (int refresh = 0; refresh < 40; ++refresh) {
            const auto grey = std::uint8_t(40 + refresh * 5);
            clip->push(Frame{ImageRecipe::pixels(PixelBuffer::rgba8(
                side, side, std::vector<std::uint8_t>(std::size_t(side) * side * 4, grey)))});
            // Shown, failed (a frame without a picture), or reloading (nothing new).
            const unsigned state = refresh == 0 ? 0 : unsigned(random() % 3);
            if (state == 0)
                stills->push(stillFrame);
            else if (state == 1)
                stills->push(Frame{});
            stillShown = state == 0 || (state == 2 && stillShown);
            ASSERT_TRUE(source->aquireFrame(refresh));
            const std::vector<float> shown = executor.readPixels(*source->currentFrame()->image, screen);
            if (refresh > 0)
                builtAfterFirst += executor.lastStatistics().programsBuilt;
            const std::vector<float> alone = reference.readPixels(
                clipLayer->currentFrame()->image->blended(LayerBlending::normal, *Frame::black().image),
                screen);
            // The red channel of the pixel in column x of the bottom row.
            const auto red = [](const std::vector<float>& values, int x) {
                return values[std::size_t(x) * 4];
            };
            EXPECT_EQ(red(shown, side - 1), red(alone, side - 1)) << "the clip's picture at " << refresh;
            EXPECT_NE(red(alone, side - 1), lastClipRed) << "the clip stood still at " << refresh;
            lastClipRed = red(alone, side - 1);
            if (stillShown)
                EXPECT_NE(red(shown, 0), red(alone, 0)) << "the still missing at " << refresh;
            else
                EXPECT_EQ(shown, alone) << "the still's outage shows at " << refresh;
        }
        EXPECT_EQ(builtAfterFirst, 0) << "shaders built as the still came and went";
    }
}

// Two still layers in overlapping boxes over a clip each go through what their media does, at seeded
// refreshes: loading (nothing yet), not at hand (a blank base standing in: black over its box), shown,
// failed (a frame without a picture), reloading (a new base with nothing yet: the last frame stays).
// Every program is built in the first refreshes (a pass drawn in parts builds one new part's every other
// refresh), whatever the states the stills start in: their stand-ins, absences and pictures share the
// shaders; and once each picture has been shown, no program is drawn with textures of a form it has not
// drawn with (a software GL's variant builds): the stills' sides are powers of two, and their stand-ins'
// are too. The clip moves at every refresh, and the screen is exactly the stack of what each still
// shows: its picture, nothing, or its stand-in's black, drawn as an unbounded black through the layer's
// processing has always been.
TEST_F(CompositingTest, StillsStandingInForTheirPicturesTakeTheirShaders) {
    std::unique_ptr<EglContext> context;
    makeDrawingContext(context);
    if (!context)
        return;
    // Wider than their boxes: they leave bands of the boxes to their stand-ins' black alone. Their
    // sides are powers of two, unlike a stand-in's before any picture.
    const auto stillFrame = [](int width, int height) {
        std::vector<std::uint8_t> still(std::size_t(width) * std::size_t(height) * 4);
        for (std::size_t i = 0; i < still.size(); i += 4)
            std::copy_n(std::array<std::uint8_t, 4>{200, 30, 30, 255}.begin(), 4,
                        still.begin() + std::ptrdiff_t(i));
        return Frame{ImageRecipe::pixels(PixelBuffer::rgba8(width, height, still))};
    };
    const Frame stillFrames[] = {stillFrame(64, 32), stillFrame(32, 16)};
    const LayerBlending modes[] = {LayerBlending::normal, LayerBlending::screen, LayerBlending::multiply,
                                   LayerBlending::difference};
    const LayerRect boxes[] = {{-0.4, -0.3, 0.2, 0.35}, {-0.1, -0.45, 0.45, 0.05}};
    for (const std::uint32_t seed : testSeeds(1, 3)) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        GlImageExecutor executor, reference;
        auto clip = std::make_shared<TestSource>();
        const std::string id = std::to_string(seed);
        auto clipLayer = overlay("Clip" + id, clip);
        enum class Shows { nothing, black, picture };
        struct Still {
            std::shared_ptr<FrameSourceLayer> source;
            Shows shows;
            Frame picture;
        };
        std::vector<Still> stills;
        FrameSourceCompositing::Overlays overlays;
        for (std::size_t i = 0; i < std::size(boxes); ++i) {
            const LayerState state{.visibleOn = IdentifierMap<bool>{{"S1", true}},
                                   .layout = LayerLayout::rectBox,
                                   .rectBox = boxes[i],
                                   .kind = LayerKind::imageFile,
                                   .media = "still" + id + "-" + std::to_string(i) + ".png",
                                   .blend = modes[random() % std::size(modes)]};
            // Loading or not at hand at the first refresh; the picture comes at the next.
            const Shows first = random() % 2 ? Shows::nothing : Shows::black;
            std::shared_ptr<FrameSource> base = std::make_shared<TestSource>();
            if (first == Shows::black)
                base = std::make_shared<FrameSourceBlank>();
            stills.push_back(
                {FrameSourceLayer::make(base, addOverlay("Still" + id + std::to_string(i), state)), first,
                 stillFrames[i]});
            overlays.insert(overlays.begin(), stills.back().source);
        }
        clipLayer->layer()->modifyNew([](LayerState& s) { s.visibleOn = IdentifierMap<bool>{{"S1", true}}; });
        overlays.push_back(clipLayer);
        auto source = TestCompositing::make(FrameSourceSlideQueue::make(composition->slides(), {}), overlays);
        source->modifyCanvasInfo([&](CanvasInfo& info) { info.rect = screen; });
        // The first states hold until two refreshes in a row build no program: then every one is
        // built.
        bool settled = false;
        int quiet = 0, builtAfterSettling = 0, newFormsAfterSettling = 0;
        float lastClipRed = -1;
        for (int refresh = 0; refresh < 40; ++refresh) {
            const auto grey = std::uint8_t(40 + refresh * 5);
            clip->push(Frame{ImageRecipe::pixels(PixelBuffer::rgba8(
                side, side, std::vector<std::uint8_t>(std::size_t(side) * side * 4, grey)))});
            for (Still& still : stills) {
                if (refresh == 1) {
                    auto media = std::make_shared<TestSource>();
                    media->push(still.picture);
                    still.source->setBase(media);
                    still.shows = Shows::picture;
                }
                if (!settled || random() % 2)
                    continue;
                std::shared_ptr<TestSource> media = std::make_shared<TestSource>();
                switch (random() % 4) {
                case 0: // the media is not at hand
                    still.source->setBase(std::make_shared<FrameSourceBlank>());
                    still.shows = Shows::black;
                    continue;
                case 1: // it came and shows
                    media->push(still.picture);
                    still.shows = Shows::picture;
                    break;
                case 2: // it failed
                    media->push(Frame{});
                    still.shows = Shows::nothing;
                    break;
                default: // it reloads: nothing new yet
                    break;
                }
                still.source->setBase(media);
            }
            ASSERT_TRUE(source->aquireFrame(refresh));
            const std::vector<float> shown = executor.readPixels(*source->currentFrame()->image, screen);
            if (settled) {
                builtAfterSettling += executor.lastStatistics().programsBuilt;
                newFormsAfterSettling += executor.lastStatistics().newTextureForms;
            }
            quiet = executor.lastStatistics().programsBuilt == 0 ? quiet + 1 : 0;
            settled = settled || quiet == 2;
            ImageRecipe expected =
                clipLayer->currentFrame()->image->blended(LayerBlending::normal, *Frame::black().image);
            const float clipRed = reference.readPixels(expected, screen)[std::size_t(side - 1) * 4];
            EXPECT_NE(clipRed, lastClipRed) << "the clip stood still at " << refresh;
            lastClipRed = clipRed;
            for (const Still& still : stills) {
                if (still.shows == Shows::nothing)
                    continue;
                // The black a layer whose media is not at hand has always shown: an unbounded black
                // processed.
                FrameProcessor unbounded(*still.source);
                unbounded.parentRect = screen;
                const Frame frame = still.shows == Shows::black ? unbounded.process(Frame::black())
                                                                : *still.source->currentFrame();
                expected = frame.image->blended(frame.blending, expected);
            }
            EXPECT_EQ(shown, reference.readPixels(expected, screen)) << "the screen at " << refresh;
        }
        EXPECT_EQ(builtAfterSettling, 0) << "shaders built as the stills stood in, came and went";
        EXPECT_EQ(newFormsAfterSettling, 0)
            << "textures of new forms drawn as the stills stood in, came and went";
    }
}

TEST_F(CompositingTest, CanvasChangesReachEverySourceOnlyWhenDifferent) {
    addOverlay("A", LayerState{.visibleOn = IdentifierMap<bool>{{"S1", true}}, .kind = LayerKind::blank});
    auto source = FrameSourceComposition::make(composition, CanvasInfo{.rect = {0, 0, 100, 100}});
    ASSERT_TRUE(source->aquireFrame(0));
    const std::optional<ImageRecipe> first = source->currentFrame()->image;
    EXPECT_FALSE(source->aquireFrame(1));

    source->setCanvasInfo(source->canvasInfo()); // equal: nothing
    EXPECT_FALSE(source->aquireFrame(2));
    source->modifyCanvasInfo([](CanvasInfo& info) { info.measuredRefreshRate = 50; });
    EXPECT_EQ(source->base()->canvasInfo().measuredRefreshRate, 50);
    for (const auto& overlay : source->overlays())
        EXPECT_EQ(overlay->canvasInfo().measuredRefreshRate, 50);
    EXPECT_TRUE(source->aquireFrame(3));
    // Recomposed from the same pictures: a recipe equal to the last, which is not drawn again.
    EXPECT_EQ(source->currentFrame()->image, first);

    // Values from outside that would break a refresh are replaced.
    source->modifyCanvasInfo([](CanvasInfo& info) {
        info.rect.width = std::numeric_limits<double>::quiet_NaN();
        info.measuredRefreshRate = 0;
    });
    EXPECT_EQ(source->canvasInfo().rect, (Rect{0, 0, 0, 0}));
    EXPECT_EQ(source->canvasInfo().measuredRefreshRate, 60);
}

TEST_F(CompositingTest, ReplacedOverlaysKeepTheirSourcesAndSilenceTheLeavers) {
    addOverlay("A");
    addOverlay("B");
    auto source = FrameSourceComposition::make(composition, CanvasInfo{.rect = {0, 0, 100, 100}});
    source->setVolume(1);
    source->setRate(1);
    ASSERT_EQ(source->overlays().size(), 2u);
    auto keptA = source->overlays()[0];
    auto leavingB = source->overlays()[1];
    EXPECT_EQ(leavingB->volume(), 1);

    composition->removeOverlayLayer(1, nullptr);
    addOverlay("C");
    ASSERT_EQ(source->overlays().size(), 2u);
    EXPECT_EQ(source->overlays()[0], keptA);
    EXPECT_EQ(source->overlays()[1]->layer()->identifier(), "C");
    EXPECT_EQ(source->overlays()[1]->volume(), 1);
    EXPECT_EQ(source->overlays()[1]->rate(), 1);
    EXPECT_EQ(leavingB->volume(), 0);
    EXPECT_EQ(leavingB->rate(), 0);
}

TEST_F(CompositingTest, ALayerIsPlayedByTheQueueWhileItShowsItElseByItsOverlaySource) {
    auto shown = addBase("S1", "B1");
    auto later = addBase("S2", "B2");
    auto overlaid = overlay("A", std::make_shared<TestSource>());
    auto unlisted = addOverlay("Z");
    auto base = FrameSourceSlideQueue::make(composition->slides(), {});
    auto source = TestCompositing::make(base, {overlaid});
    ASSERT_EQ(base->layer(), shown);
    EXPECT_EQ(source->sourcePlaying(*shown), base);
    EXPECT_EQ(source->sourcePlaying(*overlaid->layer()), overlaid);
    EXPECT_EQ(source->sourcePlaying(*later), nullptr);
    EXPECT_EQ(source->sourcePlaying(*unlisted), nullptr);
    base->goToSlide(slide("S2"), std::nullopt);
    EXPECT_EQ(source->sourcePlaying(*later), base);
    EXPECT_EQ(source->sourcePlaying(*shown), nullptr);
}

TEST_F(CompositingTest, GoingToSlidesAndTheSlideIdentifierOfTheCanvas) {
    auto source = FrameSourceComposition::make(composition, CanvasInfo{.rect = {0, 0, 100, 100}});
    EXPECT_EQ(source->canvasInfo().slideID, "S1");
    source->goToSlide(slide("S2"), std::nullopt);
    EXPECT_EQ(source->canvasInfo().slideID, "S2");
    EXPECT_EQ(source->overlays().size(), 0u);

    auto other = Composition::make(
        media, scene, CompositionState{.items = OrderedSet<ItemID>{ItemID{.slide = std::string("X")}}});
    source->goToSlide(other->slide("X"), 0); // refused: taken as no slide, the current one stays
    EXPECT_EQ(source->canvasInfo().slideID, "S2");
}

TEST(ContentCanvasTest, MarginsTurnsAndGridTiles) {
    struct Case {
        const char* what;
        Rect canvas;
        PlayerInfo player;
        Rect content;
    };
    PlayerInfo margins;
    margins.layout = CanvasLayout::marginBox;
    margins.margins = {0.1, 0.1, 0.1, 0.1};
    PlayerInfo turned;
    turned.orientation = 6;
    PlayerInfo tile3;
    tile3.slice = ScreenSlicing::grid;
    tile3.sliceGrid = {2, 2, 0, 0};
    tile3.sliceGridPos = 3;
    PlayerInfo tile0 = tile3;
    tile0.sliceGridPos = 0;
    PlayerInfo noPosition = tile3;
    noPosition.sliceGridPos.reset();
    PlayerInfo gaps = tile0;
    gaps.sliceGrid = {1, 2, 0.1, 0};
    gaps.sliceGridPos = 1;
    PlayerInfo infinite = tile3;
    infinite.sliceGrid.rows = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"margins", {0, 0, 1920, 1080}, margins, {192, 108, 1536, 864}},
        {"orientation 6", {0, 0, 1920, 1080}, turned, {0, 0, 1080, 1920}},
        {"bottom-right tile", {0, 0, 1000, 500}, tile3, {-1000, 0, 2000, 1000}},
        {"top-left tile", {0, 0, 1000, 500}, tile0, {0, -500, 2000, 1000}},
        {"grid without position", {0, 0, 1000, 500}, noPosition, {0, 0, 1000, 500}},
        {"gaps", {0, 0, 1000, 500}, gaps, {-1100, 0, 2100, 500}},
        {"grid not finite", {0, 0, 1000, 500}, infinite, {0, 0, 1000, 500}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playerContentRect(c.canvas, c.player), c.content) << c.what;
}

TEST_F(CompositingTest, APlayerProcessesOnlyWhenItsCompositeChanged) {
    PlayerInfo info;
    info.layout = CanvasLayout::marginBox;
    info.margins = {0.1, 0.1, 0.1, 0.1};
    auto player =
        FrameSourcePlayer::make(composition, CanvasInfo{.rect = {0, 0, 1920, 1080}, .playerInfo = info});
    EXPECT_EQ(player->contentCanvasInfo().rect, (Rect{192, 108, 1536, 864}));
    EXPECT_EQ(player->base()->canvasInfo().rect, (Rect{192, 108, 1536, 864}));
    ASSERT_TRUE(player->aquireFrame(0));
    EXPECT_TRUE(player->currentFrame()->image);
    EXPECT_FALSE(player->aquireFrame(1));

    // A video delay holds a still picture back by that many refreshes, then lets it out.
    player->modifyCanvasInfo([](CanvasInfo& canvas) { canvas.playerInfo.videoDelay = 50; });
    int refresh = 2;
    while (!player->aquireFrame(refresh) && refresh < 100)
        ++refresh;
    EXPECT_EQ(refresh, 2 + 3);
    EXPECT_FALSE(player->aquireFrame(refresh + 1));
}

} // namespace
} // namespace tandrel::test

// Whole pictures of a player's output, rendered through the headless GL executor: slides with
// keyed and multiplied overlays, and a screen's margins, orientation and gamma curve.

#include "PictureFixture.h"

#include "engine/av/VideoPicture.h"
#include "engine/playback/VideoFixtures.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"

#include <cmath>

namespace tandrel::test {
namespace {

TEST_F(WholePictureTest, SlidesWithAKeyedAndAMultipliedOverlay) {
    writeImage("red.png", QColor(255, 0, 0));
    writeImage("blue.png", QColor(0, 0, 255));
    writeImage("grey.png", QColor(128, 128, 128));
    writeKeyedHalf("keyed.png");
    loadImages({"red.png", "blue.png", "grey.png", "keyed.png"});

    CompositionState state;
    state.items = OrderedSet<ItemID>{ItemID{.slide = std::string("S1")}, ItemID{.slide = std::string("S2")}};
    auto composition = makeComposition(state);
    composition->slide("S1")->insertBaseLayer(std::string("R"), still("red.png"), 0, nullptr);
    composition->slide("S2")->insertBaseLayer(std::string("B"), still("blue.png"), 0, nullptr);
    LayerState key = still("keyed.png");
    key.transparent = LayerTransparency::chromaKeyGreen;
    key.visibleOn = IdentifierMap<bool>{{"S1", true}};
    LayerState multiply = still("grey.png");
    multiply.blend = LayerBlending::multiply;
    multiply.visibleOn = IdentifierMap<bool>{{"S1", true}, {"S2", true}};
    composition->insertOverlayLayer("K", key, 0, nullptr); // topmost
    composition->insertOverlayLayer("M", multiply, 1, nullptr);

    rendering->play(composition, CanvasInfo{.rect = {0, 0, 64, 36}});
    RenderedPicture first = rendering->renderAt(0.1);
    const double grey = 128.0 / 255;
    EXPECT_TRUE(near(first.at(8, 18), {grey, 0, 0, 1})); // keyed out: red base times grey
    EXPECT_TRUE(near(first.at(56, 18), {1, 0, 1, 1}));   // the key's magenta on top
    EXPECT_TRUE(near(first.at(0, 0), {grey, 0, 0, 1}));  // a corner
    EXPECT_FALSE(rendering->tick());                     // a still show makes no new frame

    rendering->player().goToSlide(composition->slide("S2"), std::nullopt);
    RenderedPicture second = rendering->renderAt(0.2);
    EXPECT_TRUE(near(second.at(8, 18), {0, 0, grey, 1})); // the key is not shown on S2
    EXPECT_TRUE(near(second.at(56, 18), {0, 0, grey, 1}));
}

TEST_F(WholePictureTest, AVideoBaseUnderAKeyedAndAMultipliedOverlayAtChosenTimes) {
    // Every picture of the clip is one grey whose level tells its index.
    std::filesystem::copy_file(videoFixture("counter25.mp4"), root.path() / "Media" / "counter.mp4");
    writeImage("blue.png", QColor(0, 0, 255));
    writeImage("grey.png", QColor(128, 128, 128));
    writeKeyedHalf("keyed.png");
    loadImages({"blue.png", "grey.png", "keyed.png"});

    CompositionState state;
    state.items = OrderedSet<ItemID>{ItemID{.slide = std::string("S1")}, ItemID{.slide = std::string("S2")}};
    auto composition = makeComposition(state);
    composition->slide("S1")->insertBaseLayer(
        std::string("V"), LayerState{.kind = LayerKind::videoFile, .media = "counter.mp4"}, 0, nullptr);
    composition->slide("S2")->insertBaseLayer(std::string("B"), still("blue.png"), 0, nullptr);
    LayerState key = still("keyed.png");
    key.transparent = LayerTransparency::chromaKeyGreen;
    key.visibleOn = IdentifierMap<bool>{{"S1", true}};
    LayerState multiply = still("grey.png");
    multiply.blend = LayerBlending::multiply;
    multiply.visibleOn = IdentifierMap<bool>{{"S1", true}, {"S2", true}};
    composition->insertOverlayLayer("K", key, 0, nullptr);
    composition->insertOverlayLayer("M", multiply, 1, nullptr);

    rendering->play(composition, CanvasInfo{.rect = {0, 0, 64, 36}});
    const double grey = 128.0 / 255;
    for (double seconds : {0.5, 1.0, 2.0}) {
        RenderedPicture picture = rendering->renderAt(seconds);
        // The picture the video base hands out is the one due at the fake clock's time, give or take
        // the refresh the player takes to start once its media is ready.
        const std::optional<Frame>& shown = rendering->player().base()->base()->currentFrame();
        ASSERT_TRUE(shown && shown->image && shown->image->node().kind == ImageNodeKind::video);
        const av::VideoPicture& video = *shown->image->node().video;
        const int index = frameIndexOfLuma(video.sample(0, video.width / 2, video.height / 2));
        EXPECT_LE(index, int(rendering->elapsed() * 25)) << "at " << seconds << " s";
        EXPECT_GE(index, int((rendering->elapsed() - 2.0 / 60) * 25)) << "at " << seconds << " s";
        EXPECT_TRUE(near(picture.at(4, 18), {0, 0, 0, 1})); // beside the square clip: black below the base
        // Under the keyed-out half: that picture's grey (limited-range luma 16 + 2 × index) times grey.
        const double level = 2.0 * index / 219 * grey;
        EXPECT_TRUE(near(picture.at(24, 18), {level, level, level, 1}, 0.003)) << "at " << seconds << " s";
        EXPECT_TRUE(near(picture.at(56, 18), {1, 0, 1, 1})) << "at " << seconds << " s";
    }
    rendering->player().goToSlide(composition->slide("S2"), std::nullopt);
    RenderedPicture second = rendering->renderAt(2.2);
    EXPECT_TRUE(near(second.at(4, 18), {0, 0, grey, 1}));
    EXPECT_TRUE(near(second.at(56, 18), {0, 0, grey, 1}));
}

TEST_F(WholePictureTest, ATrimmedVideoLoopsWithoutLeavingItsPart) {
    std::filesystem::copy_file(videoFixture("counter25.mp4"), root.path() / "Media" / "counter.mp4");
    CompositionState state;
    state.items = OrderedSet<ItemID>{ItemID{.slide = std::string("S1")}};
    auto composition = makeComposition(state);
    // Seconds 1 to 2 of the clip, pictures 25 to 49, over and over.
    composition->slide("S1")->insertBaseLayer(
        std::string("V"),
        LayerState{
            .kind = LayerKind::videoFile, .media = "counter.mp4", .inTimeTrim = 1.0, .outTimeTrim = -2.0},
        0, nullptr);
    rendering->play(composition, CanvasInfo{.rect = {0, 0, 64, 64}});
    for (double seconds = 0.25; seconds < 3.5; seconds += 0.25) {
        rendering->renderAt(seconds);
        const std::optional<Frame>& shown = rendering->player().base()->base()->currentFrame();
        ASSERT_TRUE(shown && shown->image && shown->image->node().kind == ImageNodeKind::video);
        const av::VideoPicture& video = *shown->image->node().video;
        const int index = frameIndexOfLuma(video.sample(0, video.width / 2, video.height / 2));
        EXPECT_GE(index, 25) << "at " << seconds << " s";
        EXPECT_LE(index, 49) << "at " << seconds << " s";
        // The picture's time in the part trails the clock's, taken round the loop, by less than a
        // picture and the refresh the player takes to start.
        const double behind = std::fmod(rendering->elapsed() - (index - 25) / 25.0 + 10, 1.0);
        EXPECT_LE(behind, 0.04 + 2.0 / 60) << "at " << seconds << " s";
    }
}

TEST_F(WholePictureTest, AScenesPlayerShowsItsGroupsSlideWithItsOwnSettings) {
    writeImage("red.png", QColor(255, 0, 0), 80, 80);
    loadImages({"red.png"});
    auto scene = Scene::make(std::make_shared<MediaContainerResolver>(container));
    auto group = scene->groups().front();
    PlayerData record;
    record.name = "Screen";
    record.layout = CanvasLayout::marginBox;
    record.margins = PlayerMargin{0.1, 0.1, 0.1, 0.1};
    auto player = group->players()[scene->insertPlayer(record, group, false, nullptr)];
    auto slide = group->composition()->insertSlide("S", {}, 0, nullptr);
    slide->insertBaseLayer(std::string("R"), still("red.png"), 0, nullptr);

    rendering->play(*player, {0, 0, 100, 100});
    RenderedPicture picture = rendering->renderAt(0.1);
    EXPECT_TRUE(near(picture.at(50, 50), {1, 0, 0, 1}));
    EXPECT_TRUE(near(picture.at(95, 50), {0, 0, 0, 0}));
}

TEST_F(WholePictureTest, AScreensMarginsTurnAndGammaCurve) {
    writeImage("red.png", QColor(255, 0, 0), 80, 80);
    QImage halves(36, 64, QImage::Format_RGBA8888); // top half red, bottom half blue
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 36; ++x)
            halves.setPixelColor(x, y, y < 32 ? QColor(255, 0, 0) : QColor(0, 0, 255));
    writeImage("halves.png", halves);
    loadImages({"red.png", "halves.png"});

    CompositionState state;
    state.items = OrderedSet<ItemID>{ItemID{.slide = std::string("S1")}, ItemID{.slide = std::string("S2")}};
    auto composition = makeComposition(state);
    composition->slide("S1")->insertBaseLayer(std::string("R"), still("red.png"), 0, nullptr);
    composition->slide("S2")->insertBaseLayer(std::string("H"), still("halves.png"), 0, nullptr);

    PlayerInfo screen;
    screen.layout = CanvasLayout::marginBox;
    screen.margins = {0.1, 0.1, 0.1, 0.1};
    screen.curve.master = {0.1f, 1, 0.9f};
    rendering->play(composition, CanvasInfo{.rect = {0, 0, 100, 100}, .playerInfo = screen});
    RenderedPicture framed = rendering->renderAt(0.1);
    EXPECT_TRUE(near(framed.at(50, 50), {0.9, 0.1, 0.1, 1})); // red through the curve
    EXPECT_TRUE(near(framed.at(4, 50), {0, 0, 0, 0}));        // nothing is drawn in the margins
    EXPECT_TRUE(near(framed.at(50, 95), {0, 0, 0, 0}));

    // A screen turned a quarter: the portrait content's top lands on the canvas's right.
    PlayerInfo turned;
    turned.orientation = 6;
    rendering->player().goToSlide(composition->slide("S2"), std::nullopt);
    rendering->player().modifyCanvasInfo([&](CanvasInfo& canvas) {
        canvas.rect = {0, 0, 64, 36};
        canvas.playerInfo = turned;
    });
    EXPECT_EQ(rendering->player().contentCanvasInfo().rect, (Rect{0, 0, 36, 64}));
    RenderedPicture sideways = rendering->renderAt(0.2);
    EXPECT_TRUE(near(sideways.at(56, 18), {1, 0, 0, 1}));
    EXPECT_TRUE(near(sideways.at(8, 18), {0, 0, 1, 1}));
}

} // namespace
} // namespace tandrel::test

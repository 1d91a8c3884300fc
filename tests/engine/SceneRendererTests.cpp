// The scene renderer draws the checkerboard (squares of 20 × scale, dark or light greys), or black
// on a player's screen, with the frame over it, draws again only when something changed, and
// draws editing aids only for what is selected or shown.
#include "GpuFixture.h"

#include "engine/SceneRenderer.h"
#include "engine/gl/GlOffscreenTarget.h"

namespace tandrel::test {
namespace {

// A window's view, drawing into an off-screen framebuffer.
class FakeView final : public SceneRenderTarget {
public:
    FakeView(int width, int height) : target_(width, height) {}

    std::optional<RenderDestination> currentDrawable() override {
        if (!hasDrawable)
            return std::nullopt;
        return target_.destination();
    }
    double backingScaleFactor() const override { return scale; }
    bool isDarkAppearance() const override { return dark; }
    void setNeedsDisplay() override { ++displayRequests; }
    void setWantsExtendedDynamicRange(bool wants) override { extendedRange = wants; }
    void present() override { ++presents; }

    // The drawable's pixel at (x, y), y upwards, as 0…1 values.
    Rgba pixel(int x, int y) const {
        auto rgba = target_.pixel(x, y);
        return {rgba[0] / 255.0, rgba[1] / 255.0, rgba[2] / 255.0, rgba[3] / 255.0};
    }

    double scale = 1;
    bool dark = true;
    bool hasDrawable = true;
    bool extendedRange = false;
    int displayRequests = 0;
    int presents = 0;

private:
    GlOffscreenTarget target_;
};

class Box final : public LayoutEditing {
public:
    Box(bool layer, Rect rect) : layer_(layer), rect_(rect) {}
    bool isLayer() const override { return layer_; }
    EditingMode editingMode() const override { return EditingMode::rectangle; }
    bool isPrimary() const override { return true; }
    Rect layoutRect() const override { return rect_; }
    void setLayoutRect(const Rect& rect) override { rect_ = rect; }

private:
    bool layer_;
    Rect rect_;
};

Rgba grey(double v) {
    return {v, v, v, 1};
}
constexpr double byte = 1.5 / 255;

class SceneRendererTest : public GpuTest {};

TEST_F(SceneRendererTest, CheckerboardOfTheAppearanceAndScale) {
    for (double scale : {1.0, 2.0})
        for (bool dark : {true, false}) {
            FakeView view(100, 80);
            view.scale = scale;
            view.dark = dark;
            SceneRenderer renderer(view, executor());
            renderer.setFrame(Frame::empty());
            renderer.draw();
            double a = dark ? 0.1 : 0.8, b = dark ? 0.15 : 0.85, side = 20 * scale;
            // A corner of the squares sits at the drawable's centre (50, 40).
            EXPECT_RGBA_NEAR(view.pixel(50, 40), grey(a), byte);
            EXPECT_RGBA_NEAR(view.pixel(int(50 + side - 1), int(40 + side - 1)), grey(a), byte);
            EXPECT_RGBA_NEAR(view.pixel(int(50 + side), 40), grey(b), byte);
            EXPECT_RGBA_NEAR(view.pixel(49, 40), grey(b), byte);
            EXPECT_RGBA_NEAR(view.pixel(49, 39), grey(a), byte);
            EXPECT_TRUE(renderer.cleared());
        }
}

TEST_F(SceneRendererTest, FrameOverTheCheckerboard) {
    FakeView view(100, 80);
    SceneRenderer renderer(view, executor());
    auto image = ImageRecipe::constantColor({1, 0, 0, 0.5}).cropped({0, 0, 50, 80});
    renderer.setFrame(Frame{image});
    renderer.draw();
    EXPECT_FALSE(renderer.cleared());
    EXPECT_RGBA_NEAR(view.pixel(10, 10), (Rgba{0.5 + 0.5 * 0.1, 0.05, 0.05, 1}), byte);
    EXPECT_RGBA_NEAR(view.pixel(60, 45), grey(0.1), byte);
}

TEST_F(SceneRendererTest, APlayersScreenShowsBlackWhereThePictureIsTransparentOrMissing) {
    FakeView view(100, 80);
    SceneRenderer renderer(view, executor(), SceneRenderer::Backdrop::black);
    renderer.setFrame(Frame{ImageRecipe::constantColor({1, 0, 0, 0.5}).cropped({0, 0, 50, 80})});
    renderer.draw();
    EXPECT_RGBA_NEAR(view.pixel(10, 10), (Rgba{0.5, 0, 0, 1}), byte);
    for (int x : {50, 60, 99})
        EXPECT_RGBA_NEAR(view.pixel(x, 40), grey(0), byte) << x;
    renderer.setFrame(Frame::empty());
    renderer.draw();
    EXPECT_TRUE(renderer.cleared());
    EXPECT_RGBA_NEAR(view.pixel(10, 10), grey(0), byte);
}

TEST_F(SceneRendererTest, DrawsOnlyWhenSomethingChanged) {
    FakeView view(40, 40);
    SceneRenderer renderer(view, executor());
    auto image = ImageRecipe::constantColor({0, 0, 1, 1}).cropped({0, 0, 10, 10});
    renderer.setFrame(Frame{image});
    renderer.draw();
    EXPECT_EQ(view.presents, 1);
    int requests = view.displayRequests;

    // The owner hands over the same current frame at the next refresh: nothing to draw.
    renderer.setFrame(Frame{image});
    EXPECT_FALSE(renderer.needsRedraw());
    EXPECT_EQ(view.displayRequests, requests);
    renderer.draw();
    EXPECT_EQ(view.presents, 1);

    // A new picture is drawn.
    renderer.setFrame(Frame{ImageRecipe::constantColor({0, 1, 0, 1}).cropped({0, 0, 10, 10})});
    renderer.draw();
    EXPECT_EQ(view.presents, 2);
    EXPECT_RGBA_NEAR(view.pixel(5, 5), (Rgba{0, 1, 0, 1}), byte);

    // Blank twice: the checkerboard is drawn once, the second setting marks nothing.
    renderer.setFrame(Frame::empty());
    renderer.draw();
    EXPECT_EQ(view.presents, 3);
    requests = view.displayRequests;
    renderer.setFrame(Frame::empty());
    EXPECT_EQ(view.displayRequests, requests);
    renderer.draw();
    EXPECT_EQ(view.presents, 3);

    // Without a drawable the draw waits for the next one.
    renderer.setFrame(Frame{image});
    view.hasDrawable = false;
    renderer.draw();
    EXPECT_TRUE(renderer.needsRedraw());
    view.hasDrawable = true;
    renderer.draw();
    EXPECT_EQ(view.presents, 4);
}

TEST_F(SceneRendererTest, MarchingDashesAreRedrawnOverAStillPicture) {
    FakeView view(100, 80);
    SceneRenderer renderer(view, executor());
    double now = 0;
    renderer.clock = [&] { return now; };
    auto image = ImageRecipe::constantColor({0, 0, 0, 1});
    auto layer = std::make_shared<Box>(true, Rect{20, 20, 40, 30});
    auto bottomEdge = [&] {
        std::vector<bool> lit;
        for (int x = 22; x < 58; ++x)
            lit.push_back(view.pixel(x, 20)[0] > 0.5);
        return lit;
    };
    struct Case {
        const char* aid;
        SceneRenderer::EditingInfo info;
        bool marches;
    };
    const Case cases[] = {
        {"highlighted layer", {false, false, true, {layer}, {}, layer}, true},
        {"selected highlighted layer", {false, false, true, {layer}, {layer}, layer}, false},
        {"frames hidden", {false, false, false, {layer}, {}, layer}, false},
        {"no highlight", {false, false, true, {layer}, {}, nullptr}, false},
    };
    for (const auto& test : cases) {
        now = 0;
        renderer.setFrame(Frame{image});
        renderer.setEditingInfo(test.info);
        renderer.draw();
        const auto before = bottomEdge();
        const int presents = view.presents;

        // Half a period later the owner hands over the same picture.
        now = 0.25;
        renderer.setFrame(Frame{image});
        EXPECT_EQ(renderer.needsRedraw(), test.marches) << test.aid;
        renderer.draw();
        EXPECT_EQ(view.presents, presents + (test.marches ? 1 : 0)) << test.aid;
        if (test.marches) {
            EXPECT_NE(bottomEdge(), before) << test.aid;
        }
    }
}

TEST_F(SceneRendererTest, ExtendedRangeFlagFollowsTheFrame) {
    FakeView view(8, 8);
    SceneRenderer renderer(view, executor());
    renderer.setFrame(Frame{ImageRecipe::constantColor({2, 2, 2, 1}), true});
    EXPECT_TRUE(view.extendedRange);
    renderer.setFrame(std::nullopt);
    EXPECT_FALSE(view.extendedRange);
}

TEST_F(SceneRendererTest, EditingAidsOnlyForSelectedOrShownBoxes) {
    FakeView view(100, 80);
    SceneRenderer renderer(view, executor());
    renderer.clock = [] { return 0.0; };
    auto image = ImageRecipe::constantColor({0, 0, 0, 1});
    renderer.setFrame(Frame{image});
    auto layer = std::make_shared<Box>(true, Rect{20, 20, 40, 30});
    auto canvas = std::make_shared<Box>(false, Rect{0, 0, 100, 80});

    // Boxes listed but nothing selected or shown: the picture is the frame's, untouched.
    renderer.setEditingInfo({false, false, false, {canvas, layer}, {}, layer});
    EXPECT_EQ(*renderer.sceneImage(100, 80, 1), image);

    // A selected layer: solid outline in the primary colour, handles at its corners.
    renderer.setEditingInfo({false, false, false, {canvas, layer}, {layer}, nullptr});
    renderer.draw();
    EXPECT_RGBA_NEAR(view.pixel(40, 20), (Rgba{1, 1, 0, 1}), byte); // on the bottom edge
    EXPECT_RGBA_NEAR(view.pixel(20, 35), (Rgba{1, 1, 0, 1}), byte); // on the left edge
    EXPECT_RGBA_NEAR(view.pixel(23, 23), (Rgba{1, 1, 0, 1}), byte); // inside the corner handle
    EXPECT_RGBA_NEAR(view.pixel(40, 35), (Rgba{0, 0, 0, 1}), byte); // inside the box
    // The unselected canvas draws no guides while frames are not shown.
    EXPECT_RGBA_NEAR(view.pixel(60, 79), (Rgba{0, 0, 0, 1}), 0.1);

    // Shown frames: the unselected canvas gets dashed half-colour guides, no outline.
    renderer.setEditingInfo({false, false, true, {canvas}, {}, nullptr});
    renderer.draw();
    int lit = 0;
    for (int x = 0; x < 100; ++x)
        lit += view.pixel(x, 0)[0] > 0.3;
    EXPECT_GT(lit, 10); // dashed: some of the bottom guide …
    EXPECT_LT(lit, 60); // … but not all of it
}

} // namespace
} // namespace tandrel::test

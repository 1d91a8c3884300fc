// Where pictures land: layer boxes and fill modes on the canvas, the eight orientations (a marked
// top-left pixel must end where the orientation's definition puts it), and perspective planes.
#include "GpuFixture.h"

#include "engine/FrameProcessor.h"
#include "engine/LayerGeometry.h"
#include "engine/LayerProcessing.h"
#include "support/CaseNames.h"

namespace tandrel::test {
namespace {

TEST(LayerGeometryTest, BoxesOnTheCanvas) {
    Rect canvas{0, 0, 1920, 1080};
    EXPECT_EQ(layerBoxRect({-1, -1, 1, 1}, canvas), (Rect{420, 0, 1080, 1080}));
    EXPECT_EQ(layerBoxRect(LayerRect::defaultValue(), canvas), (Rect{690, 270, 540, 540}));
    EXPECT_EQ(layerBoxRect(LayerRect::defaultValue(), {0, 0, 101, 101}), (Rect{25, 25, 51, 51}));
    // A zero canvas has a zero unit: a zero-size rectangle at its centre.
    EXPECT_EQ(layerBoxRect(LayerRect::defaultValue(), {10, 20, 0, 0}), (Rect{10, 20, 0, 0}));

    auto box = normalizedBox({690, 270, 540, 540}, canvas);
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, LayerRect::defaultValue());
    EXPECT_EQ(normalizedBox({0, 0, 1080, 1080}, {420, 0, 1080, 1080})->top, -1);
    EXPECT_FALSE(normalizedBox({0, 0, 10, 10}, {5, 5, 0, 0}));
    EXPECT_EQ(marginRect({0.1, 0.25, 0, 0.25}, canvas), (Rect{480, 0, 960, 972}));
}

TEST(LayerGeometryTest, FillModes) {
    Rect square{0, 0, 1080, 1080};
    EXPECT_EQ(placedRect(1920, 1080, square, FillMode::aspectFit), (Rect{0, 236, 1080, 608}));
    EXPECT_EQ(placedRect(1920, 1080, square, FillMode::aspectFill), (Rect{-420, 0, 1920, 1080}));
    EXPECT_EQ(placedRect(1920, 1080, square, FillMode::stretchFill), square);
}

// The settings of a processor whose configuration is a plain value the test edits.
struct Settings : FrameProcessorConfiguration {
    FrameProcessorSettings value;
    FrameProcessorSettings processorSettings() const override { return value; }
};

constexpr Rgba mark{1, 0, 0, 1};
constexpr Rgba plain{0, 0, 1, 1};

// A 4 × 2 picture (as stored) with its first stored pixel marked.
ImageRecipe marked() {
    return picture(4, 2, [](int x, int y) { return x == 0 && y == 0 ? mark : plain; });
}

// Where the first stored pixel of a w × h picture must appear, as (column from the left, row from
// the top) of the upright picture, for each orientation.
std::pair<int, int> expectedCorner(ImageOrientation o, int w, int h) {
    bool quarter = isQuarterTurn(o);
    int uw = quarter ? h : w, uh = quarter ? w : h;
    switch (o) {
    case ImageOrientation::up:
        return {0, 0};
    case ImageOrientation::upMirrored:
        return {uw - 1, 0};
    case ImageOrientation::down:
        return {uw - 1, uh - 1};
    case ImageOrientation::downMirrored:
        return {0, uh - 1};
    case ImageOrientation::leftMirrored:
        return {0, 0}; // the picture transposed
    case ImageOrientation::right:
        return {uw - 1, 0}; // turned a quarter clockwise
    case ImageOrientation::rightMirrored:
        return {uw - 1, uh - 1}; // transposed the other way
    case ImageOrientation::left:
        return {0, uh - 1}; // turned a quarter anticlockwise
    }
    return {-1, -1};
}

struct OrientationCase {
    const char* name;
    ImageOrientation orientation;
    friend void PrintTo(const OrientationCase& c, std::ostream* os) { *os << c.name; }
};

class OrientationTest : public GpuTest, public ::testing::WithParamInterface<OrientationCase> {};

TEST_P(OrientationTest, FullCanvasAndBoxLayoutsMoveTheMarkedCorner) {
    auto o = GetParam().orientation;
    bool quarter = isQuarterTurn(o);
    int uw = quarter ? 2 : 4, uh = quarter ? 4 : 2;
    auto [column, row] = expectedCorner(o, 4, 2);
    // Whole-canvas outputs keep their own table, in which the two mirrored quarter turns are the
    // other way round from the image-orientation meaning that boxes use.
    auto canvasTable = o == ImageOrientation::leftMirrored    ? ImageOrientation::rightMirrored
                       : o == ImageOrientation::rightMirrored ? ImageOrientation::leftMirrored
                                                              : o;
    auto [canvasColumn, canvasRow] = expectedCorner(canvasTable, 4, 2);

    Settings settings;
    settings.value.orientation = o;
    settings.value.layout = FrameProcessorLayout::fillScreen();
    // Full canvas: turned about the centres of the parent and its turned self.
    Pixels full = read(applyGeometry(marked(), settings.value, {0, 0, 4, 2}), {0, 0, double(uw), double(uh)});
    // Box layout: the picture turned upright, then fitted (here exactly) into the parent.
    settings.value.layout = FrameProcessorLayout::fillSpace();
    Rect parent{10, 20, double(uw), double(uh)};
    Pixels boxed = read(applyGeometry(marked(), settings.value, parent), parent);
    for (int x = 0; x < uw; ++x)
        for (int y = 0; y < uh; ++y) {
            Rgba expected = x == column && y == uh - 1 - row ? mark : plain;
            Rgba expectedOnCanvas = x == canvasColumn && y == uh - 1 - canvasRow ? mark : plain;
            EXPECT_RGBA_NEAR(full.at(x, y), expectedOnCanvas, 1e-3) << "full canvas at " << x << "," << y;
            EXPECT_RGBA_NEAR(boxed.at(10 + x, 20 + y), expected, 1e-3) << "box at " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(EightOrientations, OrientationTest,
                         ::testing::Values(OrientationCase{"up", ImageOrientation::up},
                                           OrientationCase{"upMirrored", ImageOrientation::upMirrored},
                                           OrientationCase{"down", ImageOrientation::down},
                                           OrientationCase{"downMirrored", ImageOrientation::downMirrored},
                                           OrientationCase{"leftMirrored", ImageOrientation::leftMirrored},
                                           OrientationCase{"right", ImageOrientation::right},
                                           OrientationCase{"rightMirrored", ImageOrientation::rightMirrored},
                                           OrientationCase{"left", ImageOrientation::left}),
                         NameByField<&OrientationCase::name>{});

class PlacementTest : public GpuTest {};

TEST_F(PlacementTest, AspectFitInABoxIsCentredRoundedAndCropped) {
    // One tenth of a 1920 × 1080 picture in the box (−1, −1, 1, 1) of a 192 × 108 canvas: the
    // square (42, 0, 108, 108); the picture becomes 108 × 60.75, placed at y = 23 with 61 rows.
    Settings settings;
    settings.value.layout = FrameProcessorLayout::rectBox({-1, -1, 1, 1});
    auto image = applyGeometry(solid(192, 108, plain), settings.value, {0, 0, 192, 108});
    EXPECT_EQ(image.extent(), (Rect{42, 23, 108, 61}));
    Pixels p = read(image, {0, 0, 192, 108});
    EXPECT_RGBA_NEAR(p.at(42, 23), plain, 1e-3);
    EXPECT_RGBA_NEAR(p.at(149, 83), plain, 1e-3);
    EXPECT_RGBA_NEAR(p.at(41, 50), (Rgba{0, 0, 0, 0}), 1e-3);
    EXPECT_RGBA_NEAR(p.at(100, 84), (Rgba{0, 0, 0, 0}), 1e-3);
    EXPECT_RGBA_NEAR(p.at(100, 22), (Rgba{0, 0, 0, 0}), 1e-3);

    settings.value.fillMode = FillMode::aspectFill;
    EXPECT_EQ(applyGeometry(solid(192, 108, plain), settings.value, {0, 0, 192, 108}).extent(),
              (Rect{42, 0, 108, 108}));
}

TEST_F(PlacementTest, PerspectivePlaneMapsTheFourCorners) {
    // Corners of the plane are fractions of the parent with y from the top.
    Settings settings;
    settings.value.layout =
        FrameProcessorLayout::perspective({{0.1, 0.2}, {0.9, 0.1}, {0.0, 1.0}, {0.75, 0.8}});
    Rect parent{0, 0, 100, 100};
    Rgba tl{1, 0, 0, 1}, tr{0, 1, 0, 1}, bl{0, 0, 1, 1}, br{1, 1, 0, 1};
    auto image = picture(20, 20, [&](int x, int y) {
        bool left = x < 10, top = y < 10;
        return top ? (left ? tl : tr) : (left ? bl : br);
    });
    Pixels p = read(applyGeometry(image, settings.value, parent), parent);
    // Just inside each mapped corner (x, (1 − y) × height).
    EXPECT_RGBA_NEAR(p.at(11, 78), tl, 1e-3);
    EXPECT_RGBA_NEAR(p.at(88, 88), tr, 1e-3);
    EXPECT_RGBA_NEAR(p.at(2, 2), bl, 1e-3);
    EXPECT_RGBA_NEAR(p.at(73, 22), br, 1e-3);
    // Outside the quadrilateral nothing is drawn.
    EXPECT_RGBA_NEAR(p.at(5, 95), (Rgba{0, 0, 0, 0}), 1e-3);
    EXPECT_RGBA_NEAR(p.at(95, 5), (Rgba{0, 0, 0, 0}), 1e-3);
}

TEST_F(PlacementTest, UnboundedPicturesFillTheirTargetOrPlane) {
    // A blank layer's black has no extent: it fills the box, or the plane as the whole canvas would.
    Settings settings;
    auto black = ImageRecipe::constantColor(Color::black());
    settings.value.layout = FrameProcessorLayout::rectBox(LayerRect::defaultValue());
    EXPECT_EQ(applyGeometry(black, settings.value, {0, 0, 40, 40}).extent(), (Rect{10, 10, 20, 20}));
    settings.value.layout = FrameProcessorLayout::perspective({{0, 0}, {0.5, 0}, {0, 0.5}, {0.5, 0.5}});
    auto plane = applyGeometry(black, settings.value, {0, 0, 40, 40});
    EXPECT_EQ(plane.extent(), (Rect{0, 20, 20, 20}));
    Pixels p = read(plane, {0, 0, 40, 40});
    EXPECT_RGBA_NEAR(p.at(10, 30), (Rgba{0, 0, 0, 1}), 1e-3);
    EXPECT_RGBA_NEAR(p.at(30, 10), (Rgba{0, 0, 0, 0}), 1e-3);
}

TEST_F(PlacementTest, DegeneratePlaneShowsNothing) {
    Settings settings;
    settings.value.layout =
        FrameProcessorLayout::perspective({{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}});
    EXPECT_TRUE(applyGeometry(solid(4, 4, plain), settings.value, {0, 0, 10, 10}).extent().isEmpty());
}

} // namespace
} // namespace tandrel::test

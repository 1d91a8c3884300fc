// The executor draws what a recipe describes: sources the right way up, crops, transforms and
// clamps in image space, and reuses the pictures of unchanged recipes instead of drawing them again.
#include "GpuFixture.h"

namespace tandrel::test {
namespace {

constexpr Rgba red{1, 0, 0, 1};
constexpr Rgba blue{0, 0, 1, 1};
constexpr Rgba clear{0, 0, 0, 0};

class ImageExecutorTest : public GpuTest {};

TEST_F(ImageExecutorTest, PictureRowsRunFromTheTopDown) {
    auto image = picture(4, 2, [](int x, int y) { return x == 0 && y == 0 ? red : blue; });
    Pixels p = read(image, {0, 0, 4, 2});
    EXPECT_RGBA_NEAR(p.at(0, 1), red, 1e-3);
    EXPECT_RGBA_NEAR(p.at(0, 0), blue, 1e-3);
    EXPECT_RGBA_NEAR(p.at(3, 1), blue, 1e-3);
}

TEST_F(ImageExecutorTest, CropKeepsOnlyItsRectangle) {
    auto image = ImageRecipe::constantColor({1, 0, 0, 1}).cropped({1, 1, 2, 2});
    EXPECT_EQ(image.extent(), (Rect{1, 1, 2, 2}));
    Pixels p = read(image, {0, 0, 4, 4});
    EXPECT_RGBA_NEAR(p.at(1, 1), red, 1e-3);
    EXPECT_RGBA_NEAR(p.at(2, 2), red, 1e-3);
    EXPECT_RGBA_NEAR(p.at(0, 0), clear, 1e-3);
    EXPECT_RGBA_NEAR(p.at(3, 2), clear, 1e-3);
}

TEST_F(ImageExecutorTest, TransformsMoveAndScaleInImageSpace) {
    auto dot =
        picture(2, 2, [](int x, int y) { return x == 0 && y == 1 ? red : clear; }); // bottom-left pixel
    Pixels moved = read(dot.transformed(Transform2D::translation(3, 1)), {0, 0, 6, 4});
    EXPECT_RGBA_NEAR(moved.at(3, 1), red, 1e-3);
    EXPECT_RGBA_NEAR(moved.at(0, 0), clear, 1e-3);

    auto doubled = dot.transformed(Transform2D::scale(2, 2), Sampling::nearest);
    EXPECT_EQ(doubled.extent(), (Rect{0, 0, 4, 4}));
    Pixels big = read(doubled, {0, 0, 4, 4});
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            EXPECT_RGBA_NEAR(big.at(x, y), x < 2 && y < 2 ? red : clear, 1e-3);
}

TEST_F(ImageExecutorTest, ClampExtendsEdgePixels) {
    auto image = picture(2, 1, [](int x, int) { return x == 0 ? red : blue; }).clamped({0, 0, 2, 1});
    EXPECT_TRUE(image.extent().isInfinite());
    Pixels p = read(image, {-3, -2, 8, 5});
    EXPECT_RGBA_NEAR(p.at(-3, -2), red, 1e-3);
    EXPECT_RGBA_NEAR(p.at(4, 2), blue, 1e-3);
}

TEST_F(ImageExecutorTest, SourceOverOfPremultipliedColours) {
    auto over = solid(1, 1, {0.5, 0, 0, 0.5}).composited(solid(1, 1, {0, 0, 1, 1}));
    EXPECT_RGBA_NEAR(read(over, {0, 0, 1, 1}).at(0, 0), (Rgba{0.5, 0, 0.5, 1}), 1e-3);
}

TEST_F(ImageExecutorTest, UnchangedIntermediatesAndUploadsAreReused) {
    auto source = solid(8, 8, {0.25, 0.5, 0.75, 1});
    auto processed = source.applying(ColorOp::opacity(0.5f)).intermediate();
    auto scene = processed.composited(ImageRecipe::constantColor({0, 0, 0, 1})).cropped({0, 0, 8, 8});
    Pixels first = read(scene, {0, 0, 8, 8});
    EXPECT_EQ(executor().lastStatistics().uploads, 1);
    EXPECT_EQ(executor().lastStatistics().passes, 2); // the intermediate, then the scene
    EXPECT_RGBA_NEAR(first.at(3, 3), (Rgba{0.125, 0.25, 0.375, 1}), 1e-3);

    // Built anew from the same inputs: same hashes, so neither the upload nor the intermediate
    // is drawn again.
    auto again = source.applying(ColorOp::opacity(0.5f))
                     .intermediate()
                     .composited(ImageRecipe::constantColor({0, 0, 0, 1}))
                     .cropped({0, 0, 8, 8});
    Pixels second = read(again, {0, 0, 8, 8});
    EXPECT_EQ(executor().lastStatistics().uploads, 0);
    EXPECT_EQ(executor().lastStatistics().passes, 1);
    EXPECT_GE(executor().lastStatistics().reusedResults, 1);
    EXPECT_EQ(first.values, second.values);
}

// Software GL builds a variant of a shader for each form of texture it samples (format, each side a
// power of two or not): a blur's passes count the forms they read as the layers' draws do, so that a
// build at a draw is seen wherever it happens.
TEST_F(ImageExecutorTest, BlursCountTheTextureFormsTheyReadFirst) {
    for (BlurKind kind : {BlurKind::gaussian, BlurKind::disc}) {
        SCOPED_TRACE(kind == BlurKind::gaussian ? "gaussian" : "disc");
        // The blur's output, and so what the draw around it reads, has the form of the region read;
        // only the picture the blur reads changes its form.
        const Rect region{0, 0, 16, 16};
        auto blurred = [&](int width, float shade) {
            return solid(width, 16, {shade, shade, shade, 1}).blurred(kind, 3).cropped(region);
        };
        read(blurred(16, 0.25f), region);
        read(blurred(16, 0.5f), region);
        EXPECT_EQ(executor().lastStatistics().newTextureForms, 0) << "a picture of a form read before";
        read(blurred(15, 0.75f), region);
        EXPECT_GE(executor().lastStatistics().newTextureForms, 1) << "a picture of a side new to the blur";
    }
}

TEST_F(ImageExecutorTest, DeepStacksAreSplitIntoTheFewestPassesWithTheSameResult) {
    // Forty pictures exceed the textures of one pass on any GL (at least 16 units, of which two
    // are kept for the key cubes): each pass folds as many layers as it holds.
    constexpr int layers = 40, fewestUnits = 16 - 2;
    ImageRecipe stack = ImageRecipe::constantColor({0, 0, 0, 1});
    double expected = 0;
    for (int i = 0; i < layers; ++i) {
        stack =
            solid(2, 2, {0.05, 0, 0, 0.05}).applying(ColorOp::opacity(1)).intermediate().composited(stack);
        expected = 0.05 + 0.95 * expected;
    }
    Pixels p = read(stack.cropped({0, 0, 2, 2}), {0, 0, 2, 2});
    EXPECT_NEAR(p.at(1, 1)[0], expected, 5e-3); // half-float round trips
    const auto& statistics = executor().lastStatistics();
    int compositingPasses = statistics.passes - layers; // besides one per intermediate
    EXPECT_GE(compositingPasses, 2);
    EXPECT_LE(compositingPasses, (layers + fewestUnits - 2) / (fewestUnits - 1) + 1);
    EXPECT_EQ(statistics.blends, layers);
}

} // namespace
} // namespace tandrel::test

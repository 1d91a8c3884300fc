// The colour pass: the final colour kernel (out = add + mul × c^pow on straight colour, alpha
// kept), opacity on premultiplied values, the linear-light controls, and that a neutral layer
// costs exactly one pass before its blend.
#include "GpuFixture.h"

#include "engine/ColorAdjustments.h"
#include "engine/FrameProcessor.h"
#include "engine/LayerProcessing.h"

namespace tandrel::test {
namespace {

// The expectations show how a curve turns into vectors: add is the first value, mul is the third
// less the first (0.9 − 0.1 = 0.8), and pow is the middle value, set per channel. So red.middle =
// 1.2 changes only curvePow[0].
TEST(FinalColorParametersTest, CurveVectors) {
    EXPECT_EQ(finalColorParameters(GammaCurve::identity()), FinalColorVectors{});

    GammaCurve master;
    master.master = {0.1f, 1, 0.9f};
    auto v = finalColorParameters(master);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(v.curveAdd[i], 0.1f);
        EXPECT_FLOAT_EQ(v.curveMul[i], 0.8f);
        EXPECT_EQ(v.curvePow[i], 1.0f);
    }

    GammaCurve red;
    red.red.middle = 1.2f;
    v = finalColorParameters(red);
    EXPECT_EQ(v.curvePow, (std::array<float, 3>{1.2f, 1, 1}));
}

// The standard sRGB decode in double precision, used as the reference that the colour controls
// test compares against.
double linear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double encoded(double v) {
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// Premultiplied test colours, one extended beyond 1.
const std::vector<Rgba> samples{
    {0.2, 0.5, 0.8, 1}, {0.25, 0.1, 0.05, 0.5}, {0, 0, 0, 1}, {1.4, 0.5, 0.0, 1}, {0, 0, 0, 0}};

// A one-pixel-high picture whose pixel x is samples[x], so pixel i of a read-back can be matched
// to sample i.
ImageRecipe row() {
    return picture(int(samples.size()), 1, [](int x, int) { return samples[std::size_t(x)]; });
}

class ColorPassTest : public GpuTest {
protected:
    // Reads back exactly the row's width, one pixel per sample.
    Pixels colourPass(const FrameProcessorSettings& s) {
        return read(applyColor(row(), s), {0, 0, double(samples.size()), 1});
    }
};

// Even the extended 1.4 red and the fully transparent sample must come back unchanged within 2e-3.
TEST_F(ColorPassTest, IdentityCurveLeavesPixelsUnchanged) {
    Pixels p = colourPass({});
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_RGBA_NEAR(p.at(double(i), 0), samples[i], 2e-3);
}

TEST_F(ColorPassTest, CurveActsOnStraightColourAndKeepsAlpha) {
    FrameProcessorSettings s;
    s.gamma.master = {0.1f, 1, 0.9f};
    s.gamma.red.middle = 1.2f;
    Pixels p = colourPass(s);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Rgba& in = samples[i];
        double a = in[3];
        Rgba expected{0, 0, 0, a};
        // The loop is skipped when alpha is 0, so transparent black stays all zero and never
        // divides by zero. For sample 1, straight red is 0.25 / 0.5 = 0.5, and 0.1 + 0.8 × 0.5^1.2
        // ≈ 0.448, which premultiplies to ≈ 0.224.
        for (int c = 0; c < 3 && a > 0; ++c) {
            double straight = in[c] / a;
            expected[c] = (0.1 + 0.8 * std::pow(straight, c == 0 ? 1.2 : 1.0)) * a;
        }
        EXPECT_RGBA_NEAR(p.at(double(i), 0), expected, 3e-3) << "sample " << i;
    }
}

// Opacity scales all four premultiplied channels, alpha included, so every value halves.
TEST_F(ColorPassTest, OpacityHalvesPremultipliedValues) {
    FrameProcessorSettings s;
    s.opacity = 0.5;
    Pixels p = colourPass(s);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        Rgba half = samples[i];
        for (double& v : half)
            v *= 0.5;
        EXPECT_RGBA_NEAR(p.at(double(i), 0), half, 2e-3);
    }
}

TEST_F(ColorPassTest, ColourControlsWorkInLinearLight) {
    FrameProcessorSettings s;
    s.saturation = 0;
    s.brightness = 0.1;
    s.contrast = 1;
    Pixels p = colourPass(s);
    const Rgba& in = samples[0];
    // With saturation 0 every channel becomes this linear luma, and contrast 1 leaves it
    // unchanged. The 0.1 of brightness is added in linear light before encoding, and alpha stays
    // 1.
    double luma = 0.2125 * linear(in[0]) + 0.7154 * linear(in[1]) + 0.0721 * linear(in[2]);
    double grey = encoded(luma + 0.1);
    EXPECT_RGBA_NEAR(p.at(0, 0), (Rgba{grey, grey, grey, 1}), 3e-3);
}

TEST_F(ColorPassTest, PositiveTemperatureWarmsAndZeroShiftIsNeutral) {
    auto m = temperatureAndTintMatrix(6500, 0);
    // The indices i with i % 4 == 0 (0, 4 and 8) are the diagonal of a row-major 3×3 matrix, so
    // 6500 with no tint must give the identity.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], i % 4 == 0 ? 1 : 0, 1e-5);

    FrameProcessorSettings s;
    s.temperatureShift = 0.5;
    Pixels warm = read(applyColor(solid(1, 1, {0.5, 0.5, 0.5, 1}), s), {0, 0, 1, 1});
    EXPECT_GT(warm.at(0, 0)[0], warm.at(0, 0)[2] + 0.05);
    s.temperatureShift = 0;
    s.tintShift = 0.5; // towards magenta: less green
    Pixels magenta = read(applyColor(solid(1, 1, {0.5, 0.5, 0.5, 1}), s), {0, 0, 1, 1});
    EXPECT_LT(magenta.at(0, 0)[1], magenta.at(0, 0)[0] - 0.02);
}

TEST_F(ColorPassTest, NeutralStepsAreSkippedAndConversionsFoldAway) {
    auto neutral = applyColor(row(), {});
    // Neutral settings still leave one colorOps node holding only the finalColor op.
    ASSERT_EQ(neutral.node().kind, ImageNodeKind::colorOps);
    ASSERT_EQ(neutral.node().ops.size(), 1u);
    EXPECT_EQ(neutral.node().ops[0].kind, ColorOpKind::finalColor);

    // Temperature, vibrance and colour controls share one trip to linear light.
    FrameProcessorSettings s;
    s.temperatureShift = 0.2;
    s.vibrance = 0.3;
    s.saturation = 1.2;
    auto ops = applyColor(row(), s).node().ops;
    // toLinear at the front and toWorking at index 4 enclose three ops, so all three controls
    // share one conversion, and one op follows the return to working space.
    ASSERT_EQ(ops.size(), 6u);
    EXPECT_EQ(ops.front().kind, ColorOpKind::toLinear);
    EXPECT_EQ(ops[4].kind, ColorOpKind::toWorking);
}

struct LayerSettings : FrameProcessorConfiguration {
    FrameProcessorSettings value;
    FrameProcessorSettings processorSettings() const override { return value; }
};

TEST_F(ColorPassTest, NeutralLayerAndKeyWithOpacityFoldIntoThePassThatReadsThem) {
    LayerSettings config;
    FrameProcessor processor(config);
    // The parent rectangle matches the 16×9 source, so the layer is unscaled.
    processor.parentRect = {0, 0, 16, 9};
    auto source = solid(16, 9, {0, 1, 0, 1});
    Frame layer = processor.process(Frame{source});
    // The layer is no pass of its own: reading it back is the only one.
    read(*layer.image, {0, 0, 16, 9});
    // The count covers only the last read, so one pass means the layer folded into the read-back.
    EXPECT_EQ(executor().lastStatistics().passes, 1);

    // Unscaled, the key folds as well.
    config.value.key = LayerTransparency::chromaKeyGreen;
    config.value.opacity = 0.5;
    Frame keyed = processor.process(Frame{source});
    read(*keyed.image, {0, 0, 16, 9});
    EXPECT_EQ(executor().lastStatistics().passes, 1);
}

} // namespace
} // namespace tandrel::test

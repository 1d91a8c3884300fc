// The layer blur: its size rules (radius capped at half the target's larger side; large parents
// downscaled to the reference area, radii to 32 pixels), its borders (transparent spreads past
// the target, stretch keeps exactly the target) and its work in linear light.
#include "GpuFixture.h"

#include "engine/LayerProcessing.h"

namespace tandrel::test {
namespace {

FrameProcessorSettings blur(BlurType type, double radius, BlurBorder border = BlurBorder::stretch) {
    FrameProcessorSettings s;
    s.blurType = type;
    s.blurRadius = radius;
    s.blurBorder = border;
    return s;
}

TEST(BlurPlanTest, SizeRules) {
    Rect hd{0, 0, 1920, 1080};
    EXPECT_FALSE(blurPlan(blur(BlurType::no, 0.1), hd));
    EXPECT_FALSE(blurPlan(blur(BlurType::fog, 0), hd));
    EXPECT_FALSE(blurPlan(FrameProcessorSettings{}, hd));

    // A radius setting above 0.5 acts as 0.5.
    auto capped = blurPlan(blur(BlurType::fog, 0.8), {0, 0, 40, 30});
    auto half = blurPlan(blur(BlurType::fog, 0.5), {0, 0, 40, 30});
    ASSERT_TRUE(capped && half);
    EXPECT_EQ(capped->radius, half->radius);
    EXPECT_EQ(capped->scale, half->scale);
    EXPECT_EQ(half->radius, 20); // 40 × 0.5, no scaling below 32 pixels

    // Four times the reference area: half the scale.
    auto uhd = blurPlan(blur(BlurType::lens, 0.001), {0, 0, 3840, 2160});
    EXPECT_DOUBLE_EQ(uhd->scale, 0.5);
    EXPECT_DOUBLE_EQ(uhd->radius, 3840 * 0.001 * 0.5);

    // r = 1920 × 0.1 = 192 pixels: scaled by 32 / 192 so that the applied radius is 32.
    auto wide = blurPlan(blur(BlurType::fog, 0.1), hd);
    EXPECT_DOUBLE_EQ(wide->scale, 32.0 / 192);
    EXPECT_DOUBLE_EQ(wide->radius, 32);
}

class BlurTest : public GpuTest {
protected:
    // A white square filling the box (−0.5, −0.5, 0.5, 0.5) of a 40 × 40 canvas: (10, 10, 20, 20).
    ImageRecipe blurredSquare(FrameProcessorSettings s) {
        s.layout = FrameProcessorLayout::rectBox(LayerRect::defaultValue());
        Rect parent{0, 0, 40, 40};
        return applyBlur(applyGeometry(solid(20, 20, {1, 1, 1, 1}), s, parent), s, parent);
    }
    static double totalAlpha(const Pixels& p) {
        double sum = 0;
        for (std::size_t i = 3; i < p.values.size(); i += 4)
            sum += p.values[i];
        return sum;
    }
};

TEST_F(BlurTest, TransparentBorderSpreadsPastTheTarget) {
    for (BlurType type : {BlurType::fog, BlurType::lens}) {
        auto image = blurredSquare(blur(type, 0.1, BlurBorder::transparent)); // 2 pixels
        EXPECT_TRUE(Rect({0, 0, 40, 40}).contains(image.extent()));
        EXPECT_GT(image.extent().width, 20);
        Pixels p = read(image, {0, 0, 40, 40});
        EXPECT_GT(p.at(9, 20)[3], 0.05);       // beyond the target
        EXPECT_LT(p.at(10, 20)[3], 0.9);       // the edge softens
        EXPECT_NEAR(p.at(20, 20)[3], 1, 2e-3); // the middle stays
        EXPECT_NEAR(totalAlpha(p), 400, 4);    // nothing lost or made
    }
}

TEST_F(BlurTest, StretchBorderKeepsExactlyTheTarget) {
    for (BlurType type : {BlurType::fog, BlurType::lens}) {
        auto image = blurredSquare(blur(type, 0.1));
        EXPECT_EQ(image.extent(), (Rect{10, 10, 20, 20}));
        Pixels p = read(image, {0, 0, 40, 40});
        EXPECT_NEAR(p.at(9, 20)[3], 0, 1e-3);
        EXPECT_NEAR(p.at(10, 20)[3], 1, 2e-3); // edge pixels extended before blurring
        EXPECT_NEAR(p.at(10, 10)[0], 1, 2e-3);
    }
}

TEST_F(BlurTest, BlursInLinearLight) {
    // A black-to-white step: blurred in linear light, the two pixels beside the step mirror each
    // other in linear values (not in encoded ones).
    auto step = picture(20, 20, [](int x, int) { return x < 10 ? Rgba{0, 0, 0, 1} : Rgba{1, 1, 1, 1}; });
    FrameProcessorSettings s = blur(BlurType::fog, 0.05);
    Rect parent{0, 0, 20, 20};
    Pixels p = read(applyBlur(applyGeometry(step, s, parent), s, parent), parent);
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    EXPECT_NEAR(linear(p.at(9, 10)[0]) + linear(p.at(10, 10)[0]), 1, 0.01);
    EXPECT_GT(p.at(9, 10)[0] + p.at(10, 10)[0], 1.1);
}

TEST_F(BlurTest, WideGaussianKeepsItsProfile) {
    // σ = 32 runs on halved pictures; a point must still spread as the gaussian does.
    const double sigma = 32, pi = 3.141592653589793;
    auto point = picture(1, 1, [](int, int) {
                     return Rgba{1, 1, 1, 1};
                 }).transformed(Transform2D::translation(150, 0));
    Pixels p = read(point.blurred(BlurKind::gaussian, sigma), {0, 0, 301, 1});
    double centre = p.at(150, 0)[3];
    EXPECT_NEAR(centre, 1 / (2 * pi * sigma * sigma), 0.05 / (2 * pi * sigma * sigma));
    EXPECT_NEAR(totalAlpha(p), 1 / (sigma * std::sqrt(2 * pi)),
                0.03 / (sigma * std::sqrt(2 * pi))); // one row
    EXPECT_NEAR(p.at(182, 0)[3] / centre, std::exp(-0.5), 0.05);
    EXPECT_NEAR(p.at(118, 0)[3] / centre, std::exp(-0.5), 0.05);
    EXPECT_NEAR(p.at(214, 0)[3] / centre, std::exp(-2.0), 0.03);
}

// A bright point spreads into the lens blur's disc itself: flat inside, nothing beyond the rim,
// nothing lost and nothing moved.
TEST_F(BlurTest, LensBlurSpreadsAPointIntoAFlatDisc) {
    const double pi = 3.141592653589793;
    for (double radius : {4.0, 11.5, 32.0}) {
        const int size = 2 * int(radius) + 9, centre = size / 2;
        auto point = picture(1, 1, [](int, int) {
                         return Rgba{1, 1, 1, 1};
                     }).transformed(Transform2D::translation(centre, centre));
        Pixels p = read(point.blurred(BlurKind::disc, radius), {0, 0, double(size), double(size)});
        const double inside = 1 / (pi * radius * radius);
        double total = 0, mx = 0, my = 0, lowest = 1, highest = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double a = p.at(x, y)[3], d = std::hypot(x - centre, y - centre);
                total += a;
                mx += a * (x - centre);
                my += a * (y - centre);
                if (d <= radius - 1) {
                    lowest = std::min(lowest, a);
                    highest = std::max(highest, a);
                }
                if (d >= radius + 1) {
                    EXPECT_NEAR(a, 0, 1e-6) << radius << " at " << x << ", " << y;
                }
            }
        EXPECT_NEAR(total, 1, 2e-3) << radius;
        EXPECT_NEAR(lowest, inside, 0.03 * inside) << radius;
        EXPECT_NEAR(highest, inside, 0.03 * inside) << radius;
        EXPECT_NEAR(mx, 0, 0.01) << radius; // the centre of mass stays on the point
        EXPECT_NEAR(my, 0, 0.01) << radius;
    }
}

TEST_F(BlurTest, LensBlurRadiiBeyondSixtyFourPixelsAreHeldThere) {
    auto point = picture(1, 1, [](int, int) {
                     return Rgba{1, 1, 1, 1};
                 }).transformed(Transform2D::translation(100, 0));
    Pixels p = read(point.blurred(BlurKind::disc, 500), {0, 0, 201, 1});
    EXPECT_GT(p.at(100 + 63, 0)[3], 0);
    EXPECT_GT(p.at(100 - 63, 0)[3], 0);
    EXPECT_EQ(p.at(100 + 65, 0)[3], 0);
    EXPECT_EQ(p.at(100 - 65, 0)[3], 0);
}

TEST_F(BlurTest, LensBlurOfAnEdgeIsSymmetricAboutTheEdge) {
    // Black on one side of the middle of a 40-pixel picture, white on the other: the pixels k
    // before and k after the edge add up to one, across columns and across rows (while the disc
    // stays inside the picture).
    for (bool vertical : {false, true}) {
        auto step = picture(40, 40, [&](int x, int y) {
            return (vertical ? y : x) < 20 ? Rgba{0, 0, 0, 1} : Rgba{1, 1, 1, 1};
        });
        Pixels p = read(step.blurred(BlurKind::disc, 9.3), {0, 0, 40, 40});
        for (int k = 0; k < 10; ++k) {
            const Rgba before = vertical ? p.at(20, 19 - k) : p.at(19 - k, 20);
            const Rgba after = vertical ? p.at(20, 20 + k) : p.at(20 + k, 20);
            EXPECT_NEAR(before[0] + after[0], 1, 2e-3) << (vertical ? "y " : "x ") << k;
        }
        // Next to the edge, a little more than half the disc lies on the pixel's own side.
        const double nearest = std::max(p.at(19, 19)[0], p.at(20, 20)[0]);
        EXPECT_GT(nearest, 0.5);
        EXPECT_LT(nearest, 0.6);
    }
}

TEST_F(BlurTest, DownscaledBlurStaysInPlace) {
    // Radius 0.5 of a 100-pixel target is 50 pixels: computed at 0.64 with 32 pixels.
    FrameProcessorSettings s = blur(BlurType::fog, 0.5);
    Rect parent{0, 0, 100, 100};
    auto bar = picture(100, 100, [](int x, int) {
        return x >= 40 && x < 60 ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 1};
    });
    auto image = applyBlur(applyGeometry(bar, s, parent), s, parent);
    EXPECT_EQ(image.extent(), parent);
    Pixels p = read(image, parent);
    EXPECT_NEAR(p.at(30, 50)[0], p.at(69, 50)[0], 0.02); // symmetric about the bar
    EXPECT_GT(p.at(50, 50)[0], p.at(30, 50)[0]);
    EXPECT_LT(p.at(50, 50)[0], 0.95);
    EXPECT_NEAR(p.at(50, 50)[3], 1, 2e-3);
}

// Fine detail moving under a blur computed at a reduced scale: one-pixel lines every 12 pixels,
// panned a pixel at a time, must blur to what the full-size blur gives (a nearly flat field) at
// every offset, not flash as the lines fall on or between the reduced picture's samples.
TEST_F(BlurTest, PannedFineLinesBlurAsAtFullSize) {
    const int width = 1920, height = 8, period = 12;
    const double pi = 3.141592653589793;
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The full-size blur of the lines along a row, in linear light: each line is a pixel wide, so
    // it adds the kernel's weight at its distance (the disc's weight across a column is its chord).
    auto reference = [&](BlurType type, double radius, int offset, int x) {
        double sum = 0;
        for (int line = offset; line < width; line += period) {
            const double d = x - line;
            sum += type == BlurType::fog
                       ? std::exp(-d * d / (2 * radius * radius)) / (radius * std::sqrt(2 * pi))
                   : std::abs(d) < radius ? 2 * std::sqrt(radius * radius - d * d) / (pi * radius * radius)
                                          : 0;
        }
        return sum;
    };
    Rect parent{0, 0, double(width), double(height)};
    for (BlurType type : {BlurType::fog, BlurType::lens})
        // 19 pixels blurs at full size; 38 and 192 at reduced scales.
        for (double setting : {0.01, 0.02, 0.1}) {
            const double radius = width * setting;
            double worst = 0;
            for (int offset = 0; offset < period; ++offset) {
                auto lines = picture(width, height, [&](int x, int) {
                    return x % period == offset ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 1};
                });
                FrameProcessorSettings s = blur(type, setting);
                Pixels p = read(applyBlur(applyGeometry(lines, s, parent), s, parent), parent);
                // Far enough from the sides that the stretched border plays no part.
                for (int x = width / 2 - period; x < width / 2 + period; ++x)
                    worst = std::max(
                        worst, std::abs(linear(p.at(x, height / 2)[0]) - reference(type, radius, offset, x)));
            }
            // Relative to the flat value the lines average to.
            EXPECT_LT(worst * period, 0.03)
                << (type == BlurType::fog ? "fog" : "lens") << " of " << radius << " px";
        }
}

} // namespace
} // namespace tandrel::test

#pragma once
// One headless GL context and executor shared by the GPU tests of a suite, and pixel helpers.
// The tests skip only when no EGL device at all can be opened.

#include "engine/gl/EglContext.h"
#include "engine/gl/GlImageExecutor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tandrel::test {

using Rgba = std::array<double, 4>;

// Read-back pixels of a region, addressed in image space (y upwards).
struct Pixels {
    Rect region;
    std::vector<float> values;

    Rgba at(double x, double y) const {
        std::size_t i =
            (std::size_t(y - region.y) * std::size_t(region.width) + std::size_t(x - region.x)) * 4;
        return {values[i], values[i + 1], values[i + 2], values[i + 3]};
    }
};

class GpuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    Pixels read(const ImageRecipe& image, const Rect& region) {
        return {region, executor().readPixels(image, region)};
    }
    static GlImageExecutor& executor() { return *executor_; }

private:
    static std::unique_ptr<EglContext> context_;
    static std::unique_ptr<GlImageExecutor> executor_;
    static std::string skipReason_;
};

// A w × h picture whose pixels `paint(x, y)` gives, x from the left and y from the top (as image
// files store them), premultiplied floats.
ImageRecipe picture(int width, int height, const std::function<Rgba(int x, int y)>& paint);
ImageRecipe solid(int width, int height, Rgba colour);

inline ::testing::AssertionResult rgbaNear(const Rgba& actual, const Rgba& expected, double tolerance) {
    for (int c = 0; c < 4; ++c)
        if (!(std::abs(actual[c] - expected[c]) <= tolerance))
            return ::testing::AssertionFailure()
                   << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3]
                   << ") is not within " << tolerance << " of (" << expected[0] << ", " << expected[1] << ", "
                   << expected[2] << ", " << expected[3] << ")";
    return ::testing::AssertionSuccess();
}

} // namespace tandrel::test

#define EXPECT_RGBA_NEAR(actual, expected, tolerance)                                                        \
    EXPECT_TRUE(::tandrel::test::rgbaNear((actual), (expected), (tolerance)))

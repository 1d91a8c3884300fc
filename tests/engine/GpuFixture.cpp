/*
 * Opens one headless EGL context for the whole suite, and builds the shared executor only if that
 * context opened; otherwise each test is skipped with the reason that was recorded. The pixel
 * helpers take a paint callback and flatten its results into an RGBA float buffer, row by row,
 * with the top row first.
 */
#include "GpuFixture.h"

namespace tandrel::test {

std::unique_ptr<EglContext> GpuTest::context_;
std::unique_ptr<GlImageExecutor> GpuTest::executor_;
std::string GpuTest::skipReason_;

void GpuTest::SetUpTestSuite() {
    context_ = EglContext::create(&skipReason_);
    if (context_)
        executor_ = std::make_unique<GlImageExecutor>();
}

void GpuTest::TearDownTestSuite() {
    // Released in the reverse order of creation: the executor first, then the context.
    executor_.reset();
    context_.reset();
}

void GpuTest::SetUp() {
    if (!context_)
        GTEST_SKIP() << "no EGL device: " << skipReason_;
    context_->makeCurrent();
}

ImageRecipe picture(int width, int height, const std::function<Rgba(int x, int y)>& paint) {
    std::vector<float> values;
    values.reserve(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (double v : paint(x, y))
                values.push_back(float(v));
    return ImageRecipe::pixels(PixelBuffer::rgbaFloat(width, height, std::move(values)));
}

ImageRecipe solid(int width, int height, Rgba colour) {
    return picture(width, height, [&](int, int) { return colour; });
}

} // namespace tandrel::test

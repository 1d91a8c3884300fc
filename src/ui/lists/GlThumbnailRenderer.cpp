// The live pictures of list rows rendered on a headless GL context of the list's own, read back
// into images the rows draw.
#include "engine/Frame.h"
#include "engine/gl/EglContext.h"
#include "engine/gl/GlImageExecutor.h"
#include "ui/lists/RowThumbnails.h"

#include <QOpenGLContext>

#include <algorithm>

namespace tandrel {

namespace {

class GlThumbnailRenderer final : public ThumbnailRenderer {
public:
    explicit GlThumbnailRenderer(std::unique_ptr<EglContext> context)
        : context_(std::move(context)), executor_(std::make_unique<GlImageExecutor>()) {}
    ~GlThumbnailRenderer() override {
        context_->makeCurrent();
        executor_.reset();
    }

    QImage render(const Frame& frame, QSize size) override {
        if (!frame.image || size.isEmpty())
            return {};
        // The window's own GL context, if any, is current again afterwards.
        QOpenGLContext* windowContext = QOpenGLContext::currentContext();
        QSurface* windowSurface = windowContext ? windowContext->surface() : nullptr;
        context_->makeCurrent();
        const std::vector<float> pixels =
            executor_->readPixels(*frame.image, Rect{0, 0, double(size.width()), double(size.height())});
        if (windowContext && windowSurface)
            windowContext->makeCurrent(windowSurface);
        if (pixels.size() < std::size_t(size.width() * size.height() * 4))
            return {};
        QImage image(size, QImage::Format_RGBA8888_Premultiplied);
        for (int row = 0; row < size.height(); ++row) {
            // Read back from the bottom up.
            const float* source = pixels.data() + std::size_t((size.height() - 1 - row) * size.width() * 4);
            uchar* line = image.scanLine(row);
            for (int value = 0; value < size.width() * 4; ++value)
                line[value] = uchar(std::clamp(source[value], 0.0f, 1.0f) * 255.0f + 0.5f);
        }
        return image;
    }

private:
    std::unique_ptr<EglContext> context_;
    std::unique_ptr<GlImageExecutor> executor_;
};

} // namespace

std::unique_ptr<ThumbnailRenderer> makeGlThumbnailRenderer() {
    auto context = EglContext::create();
    if (!context)
        return nullptr;
    return std::make_unique<GlThumbnailRenderer>(std::move(context));
}

} // namespace tandrel

#include "ui/preview/SceneGlWidget.h"

#include "engine/gl/GlImageExecutor.h"
#include "engine/qt/SceneSurfaceFormat.h"
#include "model/foundation/HostClock.h"

namespace tandrel {

SceneGlWidget::SceneGlWidget(QWidget* parent) : QOpenGLWidget(parent) {
    setFormat(sceneSurfaceFormat());
    // The next frame is asked for once this one is shown: paced by the window's swaps.
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        if (isVisible())
            update();
    });
}

SceneGlWidget::~SceneGlWidget() {
    if (!renderer_)
        return;
    makeCurrent();
    renderer_.reset();
    executor_.reset();
    doneCurrent();
}

void SceneGlWidget::setFrame(std::optional<Frame> frame) {
    if (renderer_)
        renderer_->setFrame(std::move(frame));
    else
        pendingFrame_ = std::move(frame);
}

void SceneGlWidget::setEditingInfo(SceneRenderer::EditingInfo info) {
    if (renderer_)
        renderer_->setEditingInfo(std::move(info));
    else
        pendingEditingInfo_ = std::move(info);
}

void SceneGlWidget::initializeGL() {
    executor_ = std::make_unique<GlImageExecutor>();
    renderer_ = std::make_unique<SceneRenderer>(*this, *executor_);
    if (pendingFrame_)
        renderer_->setFrame(std::exchange(pendingFrame_, std::nullopt));
    if (pendingEditingInfo_)
        renderer_->setEditingInfo(*std::exchange(pendingEditingInfo_, std::nullopt));
}

void SceneGlWidget::paintGL() {
    if (refreshed)
        refreshed(std::chrono::duration<double>(hostClock().now()).count());
    if (!renderer_)
        return;
    // The widget's framebuffer does not keep its content between paints: draw it whole each time.
    renderer_->setEditingInfo(renderer_->editingInfo());
    renderer_->draw();
}

std::optional<RenderDestination> SceneGlWidget::currentDrawable() {
    const double scale = devicePixelRatioF();
    return RenderDestination{defaultFramebufferObject(), int(width() * scale), int(height() * scale)};
}

} // namespace tandrel

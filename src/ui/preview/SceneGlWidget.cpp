/*
 * Adapts SceneRenderer to a QOpenGLWidget. The GL executor and renderer are created in
 * initializeGL, and frames or editing info set before that wait in the pending fields. Showing
 * subscribes to the window's display link and hiding unsubscribes, so refreshed runs only while
 * the widget is shown.
 */
#include "ui/preview/SceneGlWidget.h"

#include "engine/gl/GlImageExecutor.h"
#include "engine/qt/SceneSurfaceFormat.h"
#include "engine/qt/WindowDisplayLink.h"

#include <QWindow>

namespace tandrel {

SceneGlWidget::SceneGlWidget(QWidget* parent) : QOpenGLWidget(parent) {
    setFormat(sceneSurfaceFormat());
}

SceneGlWidget::~SceneGlWidget() {
    // Unsubscribed first so no refresh runs during teardown. The renderer and executor are
    // released with the context current, the renderer first because it was built on the executor.
    setDisplayLink(nullptr);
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

void SceneGlWidget::showEvent(QShowEvent* event) {
    QOpenGLWidget::showEvent(event);
    QWindow* handle = window()->windowHandle();
    setDisplayLink(handle ? &windowDisplayLink(*handle) : nullptr);
}

void SceneGlWidget::hideEvent(QHideEvent* event) {
    setDisplayLink(nullptr);
    QOpenGLWidget::hideEvent(event);
}

void SceneGlWidget::setDisplayLink(DisplayLink* link) {
    link_.moveTo(link);
}

void SceneGlWidget::displayLinkDidRefresh(DisplayLink& link) {
    if (refreshed)
        refreshed(link.targetTime());
    // Before GL is set up the frame waits; the first paint sets it up.
    if (!renderer_ || renderer_->needsRedraw())
        update();
}

void SceneGlWidget::paintGL() {
    if (!renderer_)
        return;
    // The widget's framebuffer does not keep its content between paints: draw it whole each time.
    painting_ = true;
    // painting_ makes setNeedsDisplay skip update() while this call marks the paint's own redraw.
    renderer_->setEditingInfo(renderer_->editingInfo());
    painting_ = false;
    renderer_->draw();
}

std::optional<RenderDestination> SceneGlWidget::currentDrawable() {
    const double scale = devicePixelRatioF();
    // In device pixels, truncated: a 300 by 200 widget at a pixel ratio of 1.5 gives 450 by 300.
    return RenderDestination{defaultFramebufferObject(), int(width() * scale), int(height() * scale)};
}

} // namespace tandrel

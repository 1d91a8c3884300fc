/*
 * At each display-link refresh, the window calls the owner's refreshed callback, builds the GL
 * context, executor and renderer on the first exposed refresh, and draws only when the renderer
 * needs it. setFrame holds frames until the renderer exists, and present swaps buffers and counts
 * the frames shown.
 */
#include "engine/qt/SceneViewWindow.h"

#include "engine/gl/GlImageExecutor.h"
#include "engine/qt/SceneSurfaceFormat.h"
#include "engine/qt/WindowDisplayLink.h"
#include "model/foundation/QuitBegun.h"

#include <QExposeEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>

namespace tandrel {

namespace {

QSurfaceFormat viewFormat() {
    QSurfaceFormat format = sceneSurfaceFormat();
    // A swap interval of one makes each swap wait for the display's refresh.
    format.setSwapInterval(1);
    return format;
}

} // namespace

SceneViewWindow::SceneViewWindow(QScreen* screen, SceneRenderer::Backdrop backdrop)
    : QWindow(screen), backdrop_(backdrop) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(viewFormat());
}

SceneViewWindow::~SceneViewWindow() {
    if (observing_)
        windowDisplayLink(*this).remove(*this);
    // The renderer and executor are released with their context current, so their GL objects go
    // with it; the renderer goes first because it holds a reference to the executor.
    if (context_ && context_->makeCurrent(this)) {
        renderer_.reset();
        executor_.reset();
        context_->doneCurrent();
    }
}

// Before the renderer exists, only the latest non-empty frame is kept; an empty frame leaves the
// held one in place.
void SceneViewWindow::setFrame(std::optional<Frame> frame) {
    if (renderer_)
        renderer_->setFrame(std::move(frame));
    else if (frame)
        pendingFrame_ = std::move(frame);
}

void SceneViewWindow::exposeEvent(QExposeEvent*) {
    // Follow the display only while something can be seen; a newly exposed window draws again.
    if (isExposed() && !observing_) {
        windowDisplayLink(*this).add(*this);
        observing_ = true;
    }
    // What was on screen may be gone: draw again.
    if (isExposed() && renderer_)
        renderer_->markForDraw();
}

bool SceneViewWindow::makeRenderer() {
    if (renderer_)
        return true;
    // A failed attempt is never retried: every later refresh returns false at once.
    if (!failure_.empty())
        return false;
    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(format());
    if (!context_->create() || !context_->makeCurrent(this)) {
        failure_ = "no OpenGL 3.3 context for the window";
        context_.reset();
        return false;
    }
    executor_ = std::make_unique<GlImageExecutor>();
    renderer_ = std::make_unique<SceneRenderer>(*this, *executor_, backdrop_);
    if (pendingFrame_)
        renderer_->setFrame(std::exchange(pendingFrame_, std::nullopt));
    return true;
}

void SceneViewWindow::displayLinkDidRefresh(DisplayLink& link) {
    if (refreshed)
        refreshed(link);
    // Once the quit has begun no context is made and nothing drawn: that would only hold the end up.
    if (quitBegun::has() || !isExposed() || !makeRenderer())
        return;
    // The context is made current before drawing because another context may have been made
    // current since the renderer was built.
    if (renderer_->needsRedraw() && context_->makeCurrent(this))
        renderer_->draw();
}

std::optional<RenderDestination> SceneViewWindow::currentDrawable() {
    if (!context_ || !isExposed())
        return std::nullopt;
    // Sizes are in device pixels: an 800 by 600 window at scale 2 gives a 1600 by 1200
    // destination.
    const double scale = devicePixelRatio();
    return RenderDestination{context_->defaultFramebufferObject(), int(width() * scale),
                             int(height() * scale)};
}

double SceneViewWindow::backingScaleFactor() const {
    return devicePixelRatio();
}

void SceneViewWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (clicked)
        clicked();
    QWindow::mouseReleaseEvent(event);
}

void SceneViewWindow::present() {
    context_->swapBuffers(this);
    ++presentedFrames_;
    if (presented)
        presented();
}

} // namespace tandrel

#pragma once
// A window that shows a scene renderer's output through OpenGL on the window system, paced by the
// window's display link: at every refresh the owner hands over its current frame and the view
// draws only when the renderer asks (a new picture or changed editing aids). GL work happens on
// the window's own context, made on the first refresh while the window is exposed. Main thread.

#include "engine/DisplayLink.h"
#include "engine/SceneRenderTarget.h"
#include "engine/SceneRenderer.h"

#include <QWindow>

#include <functional>
#include <memory>

class QOpenGLContext;

namespace tandrel {

class GlImageExecutor;

class SceneViewWindow final : public QWindow, public SceneRenderTarget, private DisplayLinkVSyncObserver {
public:
    explicit SceneViewWindow(QScreen* screen = nullptr,
                             SceneRenderer::Backdrop backdrop = SceneRenderer::Backdrop::checkerboard);
    ~SceneViewWindow() override;

    // Called at each refresh before drawing, with the window's link: where the owner pulls its
    // frame source and calls setFrame().
    std::function<void(DisplayLink&)> refreshed;
    // Called after each picture is drawn and handed to the window system.
    std::function<void()> presented;
    // Called when a mouse button is released over the window.
    std::function<void()> clicked;
    // The picture to show from now on (kept until the renderer exists).
    void setFrame(std::optional<Frame> frame);
    // None until the window's GL context is made.
    SceneRenderer* renderer() { return renderer_.get(); }
    // Why GL could not be used, empty while it works.
    const std::string& failure() const { return failure_; }
    std::uint64_t presentedFrames() const { return presentedFrames_; }

    std::optional<RenderDestination> currentDrawable() override;
    double backingScaleFactor() const override;
    bool isDarkAppearance() const override { return true; }
    // The display link's next refresh draws what the renderer marked.
    void setNeedsDisplay() override {}
    void setWantsExtendedDynamicRange(bool wants) override { wantsExtendedDynamicRange_ = wants; }
    void present() override;

protected:
    void exposeEvent(QExposeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void displayLinkDidRefresh(DisplayLink& link) override;
    bool makeRenderer();

    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<GlImageExecutor> executor_;
    std::unique_ptr<SceneRenderer> renderer_;
    std::optional<Frame> pendingFrame_;
    std::string failure_;
    const SceneRenderer::Backdrop backdrop_;
    bool wantsExtendedDynamicRange_ = false;
    bool observing_ = false;
    std::uint64_t presentedFrames_ = 0;
};

} // namespace tandrel

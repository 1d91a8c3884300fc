#pragma once
// A scene renderer drawing into a widget through Qt's OpenGL widget: the frames stay on the GPU
// and the widget is composed with its siblings like any other (no native child window, so drag
// and drop over the rest of the window keeps working). While shown, the window's display link lets
// the owner hand over its current frame at every refresh; the widget is painted (whole) only when
// that frame or what is drawn over it changed, as every paint composes the whole window again.
// Main thread only.
#include "engine/DisplayLink.h"
#include "engine/SceneRenderTarget.h"
#include "engine/SceneRenderer.h"

#include <QOpenGLWidget>

#include <functional>
#include <memory>

namespace tandrel {

class GlImageExecutor;

class SceneGlWidget final : public QOpenGLWidget, public SceneRenderTarget, private DisplayLinkVSyncObserver {
public:
    explicit SceneGlWidget(QWidget* parent = nullptr);
    ~SceneGlWidget() override;

    // Called at each refresh of the window's display with its host time: where the owner pulls its
    // frame source and calls setFrame().
    std::function<void(double hostTime)> refreshed;
    void setFrame(std::optional<Frame> frame);
    // What the canvas draws over the picture; kept until GL is set up.
    void setEditingInfo(SceneRenderer::EditingInfo info);
    // None until GL is set up.
    SceneRenderer* renderer() { return renderer_.get(); }

    std::optional<RenderDestination> currentDrawable() override;
    double backingScaleFactor() const override { return devicePixelRatioF(); }
    bool isDarkAppearance() const override { return true; }
    void setNeedsDisplay() override {
        if (!painting_)
            update();
    }
    void setWantsExtendedDynamicRange(bool) override {}
    void present() override {}

protected:
    void initializeGL() override;
    void paintGL() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void displayLinkDidRefresh(DisplayLink& link) override;
    void setDisplayLink(DisplayLink* link);

    DisplayLinkSubscription link_{*this};
    bool painting_ = false; // the paint marks its own redraw, which asks for no further paint
    std::unique_ptr<GlImageExecutor> executor_;
    std::unique_ptr<SceneRenderer> renderer_;
    std::optional<Frame> pendingFrame_;
    std::optional<SceneRenderer::EditingInfo> pendingEditingInfo_;
};

} // namespace tandrel

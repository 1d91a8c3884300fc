#pragma once
// A scene renderer drawing into a widget through Qt's OpenGL widget: the frames stay on the GPU
// and the widget is composed with its siblings like any other (no native child window, so drag
// and drop over the rest of the window keeps working). While shown it asks for a new paint after
// every swap; each paint first lets the owner hand over its current frame, then draws it whole.
// Main thread only.
#include "engine/SceneRenderTarget.h"
#include "engine/SceneRenderer.h"

#include <QOpenGLWidget>

#include <functional>
#include <memory>

namespace tandrel {

class GlImageExecutor;

class SceneGlWidget final : public QOpenGLWidget, public SceneRenderTarget {
public:
    explicit SceneGlWidget(QWidget* parent = nullptr);
    ~SceneGlWidget() override;

    // Called before each paint with the host time: where the owner pulls its frame source and
    // calls setFrame().
    std::function<void(double hostTime)> refreshed;
    void setFrame(std::optional<Frame> frame);
    // What the canvas draws over the picture; kept until GL is set up.
    void setEditingInfo(SceneRenderer::EditingInfo info);
    // None until GL is set up.
    SceneRenderer* renderer() { return renderer_.get(); }

    std::optional<RenderDestination> currentDrawable() override;
    double backingScaleFactor() const override { return devicePixelRatioF(); }
    bool isDarkAppearance() const override { return true; }
    void setNeedsDisplay() override { update(); }
    void setWantsExtendedDynamicRange(bool) override {}
    void present() override {}

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    std::unique_ptr<GlImageExecutor> executor_;
    std::unique_ptr<SceneRenderer> renderer_;
    std::optional<Frame> pendingFrame_;
    std::optional<SceneRenderer::EditingInfo> pendingEditingInfo_;
};

} // namespace tandrel

#pragma once
// A scene renderer drawing for a widget of the window's own raster: the picture is rendered on a
// headless GL context at the widget's device pixels and read back into an image the widget paints.
// The window then stays a raster one, whose flush sends only the widget's changed rectangle to the
// display; a GL widget would make Qt compose the whole window through GL at every new frame.
// While shown, the window's display link lets the owner hand over its current frame at every
// refresh; a picture is rendered and painted only when that frame or what is drawn over it changed.
// Main thread only.
#include "engine/DisplayLink.h"
#include "engine/SceneRenderTarget.h"
#include "engine/SceneRenderer.h"
#include "model/foundation/TimerHandle.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

namespace tandrel {

class EglContext;
class GlImageExecutor;
class GlOffscreenTarget;

class ScenePictureWidget final : public QWidget, public SceneRenderTarget, private DisplayLinkVSyncObserver {
public:
    explicit ScenePictureWidget(QWidget* parent = nullptr);
    ~ScenePictureWidget() override;

    // Called at each refresh of the window's display with its host time: where the owner pulls its
    // frame source and calls setFrame().
    std::function<void(double hostTime)> refreshed;
    void setFrame(std::optional<Frame> frame);
    // What the canvas draws over the picture.
    void setEditingInfo(SceneRenderer::EditingInfo info);
    // None where the machine has no GL to render with, or before the start-up work that waits (see
    // StartupWork.h) made it: the widget stays black.
    SceneRenderer* renderer() { return renderer_.get(); }
    // The last picture rendered, in device pixels.
    const QImage& picture() const { return picture_; }
    // How many pictures have been rendered.
    int picturesRendered() const { return picturesRendered_; }

    std::optional<RenderDestination> currentDrawable() override;
    double backingScaleFactor() const override { return devicePixelRatioF(); }
    bool isDarkAppearance() const override { return true; }
    void setNeedsDisplay() override { update(); }
    void setWantsExtendedDynamicRange(bool) override {}
    void present() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void displayLinkDidRefresh(DisplayLink& link) override;
    void makeRenderer();

    DisplayLinkSubscription link_{*this};
    std::unique_ptr<EglContext> context_;
    std::unique_ptr<GlImageExecutor> executor_;
    std::unique_ptr<GlOffscreenTarget> target_;
    std::unique_ptr<SceneRenderer> renderer_;
    QImage picture_;
    int picturesRendered_ = 0;
    // Kept for the renderer made later.
    SceneRenderer::EditingInfo editingInfo_;
    TimerHandle makingRenderer_;
};

} // namespace tandrel

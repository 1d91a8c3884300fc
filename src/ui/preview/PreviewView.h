#pragma once
// Draws a playback manager's frames through the engine's scene renderer in a GL widget, letterboxed to the
// canvas aspect on a black ground. The frames stay on the GPU: the view pulls the manager's tree
// at each paint and hands the frame to its renderer. Main thread only.
#include "engine/SceneRenderer.h"
#include "engine/image/Rect.h"

#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>

namespace tandrel {

class PlaybackManager;
class SceneGlWidget;

class PreviewView final : public QWidget {
public:
    explicit PreviewView(QWidget* parent = nullptr);
    ~PreviewView() override;

    // The manager whose tree the view pulls; none shows black.
    void setManager(std::shared_ptr<PlaybackManager> manager);
    const std::shared_ptr<PlaybackManager>& manager() const { return manager_; }
    // None fills the view.
    void setAspectRatio(std::optional<double> ratio);
    // Where the picture sits in the view, in the view's coordinates.
    QRect pictureRect() const { return picture_; }
    // The canvas's boxes, selection and highlight, drawn over the picture.
    void setEditingInfo(SceneRenderer::EditingInfo info);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPicture();
    void refresh(double hostTime);

    SceneGlWidget* sceneView_ = nullptr; // none where the platform cannot compose GL widgets
    QRect picture_;
    std::shared_ptr<PlaybackManager> manager_;
    std::optional<double> aspectRatio_;
};

} // namespace tandrel

#pragma once
// Draws a playback manager's frames through the engine's scene renderer, letterboxed to the canvas
// aspect on a black ground: at each refresh of the window's display the view pulls the manager's
// tree and hands the frame to its renderer. Main thread only.
#include "engine/SceneRenderer.h"
#include "engine/image/Rect.h"

#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>

namespace tandrel {

class PlaybackManager;
class ScenePictureWidget;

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
    ScenePictureWidget& sceneView() const { return *sceneView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPicture();
    void refresh(double hostTime);

    ScenePictureWidget* sceneView_;
    QRect picture_;
    std::shared_ptr<PlaybackManager> manager_;
    std::optional<double> aspectRatio_;
};

} // namespace tandrel

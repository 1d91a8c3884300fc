/*
 * Hosts a ScenePictureWidget in a black pane and keeps it at the letterboxed rectangle. The
 * child's refresh hook drives refresh, which acquires, shows and advances the manager's frame tree
 * at each display refresh.
 */
#include "ui/preview/PreviewView.h"

#include "engine/playback/FrameSourcePlayer.h"
#include "engine/playback/PlaybackManager.h"
#include "ui/preview/PreviewSettings.h"
#include "ui/preview/ScenePictureWidget.h"

#include <QPalette>

#include <cmath>

namespace tandrel {

PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("previewView"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    sceneView_ = new ScenePictureWidget(this);
    sceneView_->setObjectName(QStringLiteral("previewSceneView"));
    sceneView_->refreshed = [this](double hostTime) { refresh(hostTime); };
    layoutPicture();
}

PreviewView::~PreviewView() {
    // The child is destroyed by the QWidget destructor after this body runs, so the hook is
    // cleared before it could call into a half-destroyed view.
    sceneView_->refreshed = nullptr;
}

void PreviewView::setManager(std::shared_ptr<PlaybackManager> manager) {
    manager_ = std::move(manager);
    if (!manager_)
        sceneView_->setFrame(std::nullopt);
    layoutPicture();
}

void PreviewView::setAspectRatio(std::optional<double> ratio) {
    if (ratio == aspectRatio_)
        return;
    aspectRatio_ = ratio;
    layoutPicture();
}

void PreviewView::setEditingInfo(SceneRenderer::EditingInfo info) {
    sceneView_->setEditingInfo(std::move(info));
}

void PreviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPicture();
}

void PreviewView::layoutPicture() {
    // The letterbox is in widget coordinates, rounded to whole pixels; the scene rect is in device
    // pixels, e.g. a 200 by 100 picture at a pixel ratio of 2.0 gives 400 by 200.
    const Rect box = letterboxed(Rect{0, 0, double(width()), double(height())}, aspectRatio_);
    picture_ = QRect(int(std::lround(box.x)), int(std::lround(box.y)), int(std::lround(box.width)),
                     int(std::lround(box.height)));
    sceneView_->setGeometry(picture_);
    // A pane not laid out yet has no size to give the canvas.
    if (manager_ && !picture_.isEmpty()) {
        const double scale = devicePixelRatioF();
        manager_->setSceneRect({0, 0, picture_.width() * scale, picture_.height() * scale});
    }
}

void PreviewView::refresh(double hostTime) {
    const auto tree = manager_ ? manager_->compositionFrameSource() : nullptr;
    if (!tree)
        return;
    // Advancing comes after the frame is handed over, so the frame shown is the one acquired for
    // this host time.
    tree->aquireFrame(hostTime);
    sceneView_->setFrame(tree->currentFrame()); // only the scene view calls for a refresh
    tree->advance(hostTime);
}

} // namespace tandrel

#include "ui/preview/PreviewView.h"

#include "engine/playback/FrameSourcePlayer.h"
#include "engine/playback/PlaybackManager.h"
#include "ui/preview/PreviewSettings.h"
#include "ui/preview/SceneGlWidget.h"

#include <QGuiApplication>
#include <QPalette>

#include <cmath>

namespace tandrel {
namespace {

// The raster-only platforms (the offscreen one of widget tests among them) cannot compose a GL widget
// into a window, and crash flushing one that is shown.
bool platformComposesOpenGL() {
    static const QStringList rasterOnly{QStringLiteral("offscreen"), QStringLiteral("minimal"),
                                        QStringLiteral("linuxfb"), QStringLiteral("vnc")};
    return !rasterOnly.contains(QGuiApplication::platformName());
}

} // namespace

PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("previewView"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    // Elsewhere the pane stays black rather than taking the window down.
    if (platformComposesOpenGL()) {
        sceneView_ = new SceneGlWidget(this);
        sceneView_->setObjectName(QStringLiteral("previewSceneView"));
        sceneView_->refreshed = [this](double hostTime) { refresh(hostTime); };
    }
    layoutPicture();
}

PreviewView::~PreviewView() {
    if (sceneView_)
        sceneView_->refreshed = nullptr;
}

void PreviewView::setManager(std::shared_ptr<PlaybackManager> manager) {
    manager_ = std::move(manager);
    if (!manager_ && sceneView_)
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
    if (sceneView_)
        sceneView_->setEditingInfo(std::move(info));
}

void PreviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPicture();
}

void PreviewView::layoutPicture() {
    const Rect box = letterboxed(Rect{0, 0, double(width()), double(height())}, aspectRatio_);
    picture_ = QRect(int(std::lround(box.x)), int(std::lround(box.y)), int(std::lround(box.width)),
                     int(std::lround(box.height)));
    if (sceneView_)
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
    tree->aquireFrame(hostTime);
    sceneView_->setFrame(tree->currentFrame()); // only the scene view calls for a refresh
    tree->advance(hostTime);
}

} // namespace tandrel

#include "ui/preview/ScenePictureWidget.h"

#include "engine/gl/EglContext.h"
#include "engine/gl/GlImageExecutor.h"
#include "engine/gl/GlOffscreenTarget.h"
#include "engine/qt/WindowDisplayLink.h"
#include "model/foundation/QuitBegun.h"
#include "model/foundation/StartupWork.h"

#include <QPainter>
#include <QWindow>

#include <cmath>

namespace tandrel {

ScenePictureWidget::ScenePictureWidget(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted: Qt need not clear the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Loading the GL driver and compiling the first picture's shaders is start-up work that can
    // wait: until then the widget is black.
    makingRenderer_ = startupWork::defer([this] { makeRenderer(); });
}

void ScenePictureWidget::makeRenderer() {
    context_ = EglContext::create();
    if (!context_)
        return;
    executor_ = std::make_unique<GlImageExecutor>();
    renderer_ = std::make_unique<SceneRenderer>(*this, *executor_);
    renderer_->setEditingInfo(editingInfo_);
    update();
}

ScenePictureWidget::~ScenePictureWidget() {
    link_.moveTo(nullptr);
    if (!context_)
        return;
    context_->makeCurrent();
    renderer_.reset();
    target_.reset();
    executor_.reset();
}

void ScenePictureWidget::setFrame(std::optional<Frame> frame) {
    if (renderer_)
        renderer_->setFrame(std::move(frame));
}

void ScenePictureWidget::setEditingInfo(SceneRenderer::EditingInfo info) {
    editingInfo_ = std::move(info);
    if (renderer_)
        renderer_->setEditingInfo(editingInfo_);
}

void ScenePictureWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWindow* handle = window()->windowHandle();
    link_.moveTo(handle ? &windowDisplayLink(*handle) : nullptr);
}

void ScenePictureWidget::hideEvent(QHideEvent* event) {
    link_.moveTo(nullptr);
    QWidget::hideEvent(event);
}

void ScenePictureWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The picture is drawn again at the new size.
    if (renderer_)
        renderer_->markForDraw();
}

void ScenePictureWidget::displayLinkDidRefresh(DisplayLink& link) {
    if (refreshed)
        refreshed(link.targetTime());
}

void ScenePictureWidget::paintEvent(QPaintEvent*) {
    // Once the quit has begun the last picture stays: no GL work holds the end up.
    if (renderer_ && renderer_->needsRedraw() && !quitBegun::has()) {
        context_->makeCurrent();
        renderer_->draw();
    }
    QPainter painter(this);
    if (picture_.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(QPointF(0, 0), picture_);
}

std::optional<RenderDestination> ScenePictureWidget::currentDrawable() {
    const double scale = devicePixelRatioF();
    const int width = int(std::lround(this->width() * scale));
    const int height = int(std::lround(this->height() * scale));
    if (width <= 0 || height <= 0)
        return std::nullopt;
    if (!target_ || target_->width() != width || target_->height() != height)
        target_ = std::make_unique<GlOffscreenTarget>(width, height);
    return target_->destination();
}

void ScenePictureWidget::present() {
    if (picture_.size() != QSize(target_->width(), target_->height()))
        picture_ = QImage(target_->width(), target_->height(), QImage::Format_RGBA8888_Premultiplied);
    target_->read(picture_.bits());
    // Read back from the bottom up.
    picture_.mirror();
    picture_.setDevicePixelRatio(devicePixelRatioF());
    ++picturesRendered_;
}

} // namespace tandrel

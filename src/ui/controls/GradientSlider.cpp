/*
 * Draws a horizontal slider whose groove is filled with a gradient picked from light or dark
 * stops. Both setters and any palette or style change go through updateGradient, which picks the
 * stops and schedules a repaint. paintEvent falls back to QSlider's own drawing when no stops are
 * chosen.
 */
#include "ui/controls/GradientSlider.h"

#include "ui/controls/SmallControls.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>

namespace tandrel {

GradientSlider::GradientSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void GradientSlider::setGradient(std::optional<QGradientStops> stops) {
    gradient_ = std::move(stops);
    updateGradient();
}

void GradientSlider::setDarkModeGradient(std::optional<QGradientStops> stops) {
    darkGradient_ = std::move(stops);
    updateGradient();
}

void GradientSlider::updateGradient() {
    // The dark stops are used only when the appearance is dark and dark stops are set; otherwise
    // the light ones are used, and when those are empty the slider paints plainly.
    chosen_ = isDarkAppearance(this) && darkGradient_ ? darkGradient_ : gradient_;
    update();
}

QColor GradientSlider::outlineColour() const {
    QColor colour = palette().color(QPalette::WindowText);
    colour.setAlphaF(isEnabled() ? 0.26 : 0.1);
    return colour;
}

void GradientSlider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateGradient();
    QSlider::changeEvent(event);
}

void GradientSlider::paintEvent(QPaintEvent* event) {
    if (!chosen_) {
        QSlider::paintEvent(event);
        return;
    }
    // Only the groove's rectangle comes from the style; the gradient is drawn in place of the
    // style's groove.
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRectF bar = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    // Half the groove's height makes both ends fully round.
    const double radius = bar.height() / 2;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(bar.topLeft(), bar.topRight());
    fill.setStops(*chosen_);
    QPainterPath shape;
    shape.addRoundedRect(bar, radius, radius);
    painter.fillPath(shape, fill);
    // A pen 0.7 wide, on a rectangle inset by half that (0.35), keeps the whole stroke inside the
    // filled bar.
    painter.setPen(QPen(outlineColour(), 0.7));
    painter.drawRoundedRect(bar.adjusted(0.35, 0.35, -0.35, -0.35), radius, radius);
    // The knob as the style draws it.
    option.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

} // namespace tandrel

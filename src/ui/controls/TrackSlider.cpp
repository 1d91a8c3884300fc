/*
 * Draws a slider as a rounded bar with a round knob, whose value range may sit inside a wider
 * visible range. valueTrackRect maps the value range onto the matching part of the widget's width,
 * and both painting and mouse handling use that rectangle. A left-button press, each drag and the
 * release set the value from the x position and emit valueSent each time, bracketed by
 * trackingStarted and trackingStopped. Scrolling from ScrollableSlider is forwarded to the same
 * two signals.
 */
#include "ui/controls/TrackSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tandrel {
namespace {
constexpr double knobSize = 14;
constexpr double barHeight = 5;
} // namespace

QRectF valueTrackRect(const QRectF& track, double knob, double minimum, double maximum,
                      std::optional<double> visibleMinimum, std::optional<double> visibleMaximum) {
    // Insets by half a knob on each side, so the rectangle holds the knob centre's travel.
    QRectF inner = track.adjusted(knob / 2, 0, -knob / 2, 0);
    // min and max widen the span only outward; a visible range inside the value range leaves the
    // track whole.
    const double low = std::min(minimum, visibleMinimum.value_or(minimum));
    const double high = std::max(maximum, visibleMaximum.value_or(maximum));
    const double total = high - low;
    const double range = maximum - minimum;
    // With a 214-wide track, a 14 knob and values 10...30 in a visible 0...40: inner is 200 wide
    // from x 7, total 40, range 20, so it moves right by 50 to x 57 and narrows to 100; the result
    // runs from x 50 to 164.
    if (range > 0 && total > 0 && total != range) {
        const double width = inner.width();
        inner.moveLeft(inner.left() + (minimum - low) * width / total);
        inner.setWidth(width * range / total);
    }
    return inner.adjusted(-knob / 2, 0, knob / 2, 0);
}

TrackSlider::TrackSlider(QWidget* parent) : ScrollableSlider(parent) {
    connect(this, &ScrollableSlider::scrollingDidBegin, this, &TrackSlider::trackingStarted);
    connect(this, &ScrollableSlider::scrollingDidEnd, this, &TrackSlider::trackingStopped);
}

void TrackSlider::setVisibleRange(std::optional<double> minimum, std::optional<double> maximum) {
    // An unchanged range causes no repaint.
    if (minimum == visibleMinimum_ && maximum == visibleMaximum_)
        return;
    visibleMinimum_ = minimum;
    visibleMaximum_ = maximum;
    update();
}

QRectF TrackSlider::valueTrack() const {
    return valueTrackRect(QRectF(rect()), knobSize, doubleMinimum(), doubleMaximum(), visibleMinimum_,
                          visibleMaximum_);
}

QSize TrackSlider::sizeHint() const {
    return {200, int(knobSize) + 4};
}

void TrackSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::WindowText);
    auto bar = [&](const QRectF& track) {
        // The bar runs between the knob centres at both ends, and its width never goes negative.
        return QRectF(track.left() + knobSize / 2, track.center().y() - barHeight / 2,
                      std::max(0.0, track.width() - knobSize), barHeight);
    };
    // The whole media, dimmest.
    QColor quaternary = text;
    quaternary.setAlphaF(0.1f);
    QColor tertiary = text;
    tertiary.setAlphaF(0.25f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(quaternary);
    const QRectF whole = bar(QRectF(rect()));
    painter.drawRoundedRect(whole, barHeight / 2, barHeight / 2);
    // The playable part, with its outline.
    const QRectF track = valueTrack();
    const QRectF playable = bar(track);
    painter.setBrush(tertiary);
    // The outline takes the dimmer colour while the slider is disabled.
    painter.setPen(QPen(isEnabled() ? tertiary : quaternary, 0.7));
    painter.drawRoundedRect(playable.adjusted(0.35, 0.35, -0.35, -0.35), barHeight / 2, barHeight / 2);
    // The knob.
    const double span = doubleMaximum() - doubleMinimum();
    // With a zero span the knob sits at the left end.
    const double fraction = span > 0 ? (doubleValue() - doubleMinimum()) / span : 0;
    const double centre = playable.left() + fraction * playable.width();
    painter.setPen(QPen(tertiary, 0.7));
    painter.setBrush(isEnabled() ? palette().color(QPalette::Button).lighter(130) : quaternary);
    painter.drawEllipse(QPointF(centre, track.center().y()), knobSize / 2, knobSize / 2);
}

void TrackSlider::takePosition(double x) {
    const QRectF track = valueTrack();
    const double travel = track.width() - knobSize;
    // On the track from x 50 to 164, travel is 100; x = 107 gives (107 - 50 - 7) / 100 = 0.5, so
    // values 10...30 take 20. Clamping holds drags beyond either end at the minimum or maximum.
    const double fraction = travel > 0 ? std::clamp((x - track.left() - knobSize / 2) / travel, 0.0, 1.0) : 0;
    setDoubleValue(doubleMinimum() + fraction * (doubleMaximum() - doubleMinimum()));
    update();
    emit valueSent(doubleValue());
}

void TrackSlider::mousePressEvent(QMouseEvent* event) {
    // Ignored events pass on to the parent widget.
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    tracking_ = true;
    emit trackingStarted();
    // The press itself moves the knob to the clicked point.
    takePosition(event->position().x());
    event->accept();
}

void TrackSlider::mouseMoveEvent(QMouseEvent* event) {
    // Moves outside a tracked press change nothing.
    if (!tracking_)
        return;
    takePosition(event->position().x());
    event->accept();
}

void TrackSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!tracking_)
        return;
    // The final position is taken before tracking ends, so the last valueSent comes before
    // trackingStopped; a release of any button ends tracking.
    takePosition(event->position().x());
    tracking_ = false;
    emit trackingStopped();
    event->accept();
}

} // namespace tandrel

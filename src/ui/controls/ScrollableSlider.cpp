/*
 * The slider keeps its own double value and range; the QSlider's integer position, 0..1000,
 * mirrors it. A scroll goes through scroll(), which brackets trackpad gestures, computes the new
 * value with scrolledValue, sets it without emitting valueChanged and announces it through
 * valueSent. A drag of the knob goes the other way, through valueChanged into the double value.
 */
#include "ui/controls/ScrollableSlider.h"

#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tandrel {

namespace {
constexpr int positionSteps = 1000;
// One notch of a wheel, in the units Qt reports angles in.
constexpr double notch = 120.0;
} // namespace

double scrolledValue(double value, const SliderScroll& scroll, double sensitivity, double minimum,
                     double maximum) {
    // Worked: a wheel notch (deltaX 1) at the default 0.025 moves the value 0.05, and a 10-pixel
    // trackpad scroll moves it 0.25, both then clamped to the range.
    double factor = scroll.precise ? sensitivity : 2 * sensitivity;
    double moved = scroll.deltaX * factor + value;
    if (moved > maximum)
        return maximum;
    if (moved < minimum)
        return minimum;
    return moved;
}

ScrollableSlider::ScrollableSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    QSlider::setRange(0, positionSteps);
    connect(this, &QSlider::valueChanged, this,
            [this](int position) { value_ = minimum_ + (maximum_ - minimum_) * position / positionSteps; });
}

void ScrollableSlider::setDoubleValue(double value) {
    value_ = std::clamp(value, minimum_, maximum_);
    QSignalBlocker blocker(this);
    double span = maximum_ - minimum_;
    // An empty range, with the minimum equal to the maximum, puts the knob at 0.
    setValue(span > 0 ? static_cast<int>(std::lround((value_ - minimum_) / span * positionSteps)) : 0);
}

void ScrollableSlider::setDoubleRange(double minimum, double maximum) {
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    setDoubleValue(value_);
}

void ScrollableSlider::scroll(const SliderScroll& scroll) {
    if (scroll.precise) {
        if (!scroll.ended && !scrolling_) {
            scrolling_ = true;
            emit scrollingDidBegin();
        } else if (scroll.ended && scrolling_) {
            scrolling_ = false;
            emit scrollingDidEnd();
        }
    }
    setDoubleValue(scrolledValue(value_, scroll, sensitivity_, minimum_, maximum_));
    emit valueSent(value_);
}

void ScrollableSlider::wheelEvent(QWheelEvent* event) {
    bool precise = !event->pixelDelta().isNull();
    double delta = precise ? event->pixelDelta().x() : event->angleDelta().x() / notch;
    scroll({delta, precise, event->phase() == Qt::ScrollEnd});
    // Consumed: an enclosing scroll area never sees it.
    event->accept();
}

} // namespace tandrel

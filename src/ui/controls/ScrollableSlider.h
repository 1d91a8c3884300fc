#pragma once
// A slider whose value follows horizontal scrolling: a trackpad moves it by the scroll distance
// times the sensitivity (0.025 by default), a mouse wheel by twice that per notch; the value stays
// within the range and the slider announces it after every scroll, changed or not. A trackpad
// gesture (and its momentum) is bracketed by scrollingDidBegin and scrollingDidEnd. The value is a
// double; the slider's own integer position follows it in 1000 steps.
#include <QSlider>

namespace tandrel {

struct SliderScroll {
    double deltaX = 0;
    bool precise = false; // a trackpad's pixel distances; false for a wheel's notches
    bool ended = false;   // the gesture's (or its momentum's) end or cancellation
};

// The value after a scroll.
double scrolledValue(double value, const SliderScroll& scroll, double sensitivity, double minimum,
                     double maximum);

class ScrollableSlider : public QSlider {
    Q_OBJECT

public:
    explicit ScrollableSlider(QWidget* parent = nullptr);

    double scrollSensitivity() const { return sensitivity_; }
    void setScrollSensitivity(double sensitivity) { sensitivity_ = sensitivity; }
    bool isScrolling() const { return scrolling_; }

    double doubleValue() const { return value_; }
    void setDoubleValue(double value);
    double doubleMinimum() const { return minimum_; }
    double doubleMaximum() const { return maximum_; }
    void setDoubleRange(double minimum, double maximum);

    // The scroll handling itself, for events that did not come as wheel events.
    void scroll(const SliderScroll& scroll);

signals:
    // After every scroll, as the slider's action.
    void valueSent(double value);
    void scrollingDidBegin();
    void scrollingDidEnd();

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    double sensitivity_ = 0.025;
    bool scrolling_ = false;
    double value_ = 0;
    double minimum_ = 0;
    double maximum_ = 1;
};

} // namespace tandrel

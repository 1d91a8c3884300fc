#pragma once
// The transport's scrubber. Its bar can be drawn longer than its value range: the bar is the
// layer's whole media, and the knob moves only over the stretch played between the in and out
// points. Values are doubles taken from the knob's position on that stretch, to the pixel. Presses,
// drags and trackpad gestures (momentum included) are framed by trackingStarted and
// trackingStopped.
#include "ui/controls/ScrollableSlider.h"

#include <QRectF>

#include <optional>

namespace tandrel {

// Where the knob travels inside `track` (the slider's whole bar, `knob` wide): the part of the
// visible range (the union of minimum...maximum and the visible ends) that the value range covers.
QRectF valueTrackRect(const QRectF& track, double knob, double minimum, double maximum,
                      std::optional<double> visibleMinimum, std::optional<double> visibleMaximum);

class TrackSlider final : public ScrollableSlider {
    Q_OBJECT

public:
    explicit TrackSlider(QWidget* parent = nullptr);

    std::optional<double> visibleMinimum() const { return visibleMinimum_; }
    std::optional<double> visibleMaximum() const { return visibleMaximum_; }
    void setVisibleRange(std::optional<double> minimum, std::optional<double> maximum);

    QRectF valueTrack() const;
    bool isTracking() const { return tracking_; }

signals:
    void trackingStarted();
    void trackingStopped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QSize sizeHint() const override;

private:
    void takePosition(double x);

    std::optional<double> visibleMinimum_;
    std::optional<double> visibleMaximum_;
    bool tracking_ = false;
};

} // namespace tandrel

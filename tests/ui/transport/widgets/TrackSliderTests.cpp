// The scrubber's slider: the knob travels only over the part of the bar its value range covers,
// values are read at pixel precision from there, and a press or a trackpad gesture (with its
// momentum) is bracketed by one start and one stop.

#include "ui/controls/TrackSlider.h"

#include "support/widgets/WidgetTestApplication.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace tandrel {
namespace {

class TrackSliderTest : public ::testing::Test {
protected:
    TrackSliderTest() { widgetTestApplication(); }
};

TEST_F(TrackSliderTest, TheValueTrackIsThePartOfTheVisibleRangeTheValuesCover) {
    struct Case {
        const char* name;
        double minimum, maximum;
        std::optional<double> visibleMinimum, visibleMaximum;
        double left, width;
    };
    // A bar of 120 + 10 (the knob): the inset track runs from 5 to 125.
    const Case cases[] = {
        {"trimmed on both ends", 0, 45, -5, 55, 10, 90 + 10},
        {"no visible values", 0, 45, std::nullopt, std::nullopt, 0, 130},
        {"empty range", 10, 10, -5, 55, 0, 130},
        {"visible range inside", 0, 45, 10, 20, 0, 130},
        {"trimmed at the start only", 0, 30, -30, std::nullopt, 60, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF track = valueTrackRect(QRectF(0, 0, 130, 20), 10, c.minimum, c.maximum, c.visibleMinimum,
                                            c.visibleMaximum);
        EXPECT_DOUBLE_EQ(track.left(), c.left);
        EXPECT_DOUBLE_EQ(track.width(), c.width);
        EXPECT_DOUBLE_EQ(track.height(), 20);
    }
}

TEST_F(TrackSliderTest, APressAndDragSeekAtPixelPrecisionBetweenOneStartAndOneStop) {
    TrackSlider slider;
    slider.resize(214, 18); // the knob is 14: 200 pixels of travel
    slider.setDoubleRange(0, 7200);
    slider.setVisibleRange(std::nullopt, std::nullopt);
    QSignalSpy started(&slider, &TrackSlider::trackingStarted);
    QSignalSpy stopped(&slider, &TrackSlider::trackingStopped);
    QSignalSpy values(&slider, &ScrollableSlider::valueSent);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(107, 9));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(stopped.count(), 0);
    QMouseEvent move(QEvent::MouseMove, QPointF(108, 9), slider.mapToGlobal(QPointF(108, 9)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&slider, &move);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(300, 9));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(stopped.count(), 1);
    ASSERT_EQ(values.count(), 3);
    EXPECT_DOUBLE_EQ(values[0][0].toDouble(), 3600);
    EXPECT_DOUBLE_EQ(values[1][0].toDouble(), 3636); // one pixel is 36 s, finer than a 1000-step slider
    EXPECT_DOUBLE_EQ(values[2][0].toDouble(), 7200); // held at the end
}

TEST_F(TrackSliderTest, ATrimmedBarPutsTheKnobOnThePlayablePartOnly) {
    TrackSlider slider;
    slider.resize(134, 18); // inset track of 120 for a visible range of 60
    slider.setDoubleRange(0, 45);
    slider.setVisibleRange(-5, 55);
    QSignalSpy values(&slider, &ScrollableSlider::valueSent);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(10, 9)); // left of the playable part
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(7 + 10 + 45, 9));
    ASSERT_EQ(values.count(), 2);
    EXPECT_DOUBLE_EQ(values[0][0].toDouble(), 0);
    EXPECT_DOUBLE_EQ(values[1][0].toDouble(), 22.5);
}

TEST_F(TrackSliderTest, AGestureWithMomentumStartsAndStopsOnce) {
    TrackSlider slider;
    slider.setDoubleRange(0, 10);
    QSignalSpy started(&slider, &TrackSlider::trackingStarted);
    QSignalSpy stopped(&slider, &TrackSlider::trackingStopped);
    for (double delta : {10.0, 20.0, 5.0}) // the fingers, then the momentum
        slider.scroll({delta, true, false});
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(stopped.count(), 0);
    slider.scroll({0, true, true});
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 35 * 0.025);
}

} // namespace
} // namespace tandrel

// Time labels and scrollable sliders: the time texts as a table, and the slider's steps by wheel
// and trackpad, its bounds, the action sent after every scroll, and the gesture's begin and end.
#include "support/widgets/WidgetTestApplication.h"
#include "ui/controls/ScrollableSlider.h"
#include "ui/controls/SmallControls.h"
#include "ui/controls/TimeLabel.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tandrel {
namespace {

TEST(TimeLabel, Texts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<std::optional<double>, QString> cases[] = {
        {0.0, "00:00"},
        {59.9, "00:59"},
        {3599, "59:59"},
        {3600, "60:00"},
        {7200, "120:00"},
        {-5, "\u201300:05"},
        {-0.5, "\u201300:00"},
        {-0.0, "00:00"},
        {-65.5, "\u201301:05"},
        {std::nullopt, ""},
        {nan, ""},
        {inf, ""},
        {-inf, ""},
        {1e19, "*"},
        {-1e19, "*"},
        {9.2e18, "153333333333333333:20"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(timeText(seconds), text) << (seconds ? std::to_string(*seconds) : "none");

    widgetTestApplication();
    TimeLabel label;
    EXPECT_TRUE(label.text().isEmpty());
    label.setTime(75);
    EXPECT_EQ(label.text(), "01:15");
    EXPECT_EQ(label.alignment(), Qt::AlignCenter);
    EXPECT_TRUE(QFontInfo(label.font()).fixedPitch());
}

// The platform's fixed font is a generic name that the machine's font configuration resolves; where it picks
// a proportional face (as some font packages' configurations make "monospace" do; here a substitution of a
// name of its own, which no earlier font lookup of this process cached), the label's font is a monospaced
// family, whose digits share one width. A monospaced request is kept as it is.
TEST(TimeLabel, DigitsAreMonospacedWhateverTheFixedFontResolvesTo) {
    widgetTestApplication();
    const QString generic = QStringLiteral("tandrel-test-fixed");
    QFont::insertSubstitution(generic, QStringLiteral("DejaVu Sans"));
    QFont wanted(generic);
    wanted.setStyleHint(QFont::TypeWriter);
    const bool resolvesProportional = !QFontInfo(wanted).fixedPitch();
    const QFont chosen = fixedPitchFont(wanted);
    QFont::removeSubstitutions(generic);
    ASSERT_TRUE(resolvesProportional) << "this machine lacks the proportional face";

    EXPECT_TRUE(QFontInfo(chosen).fixedPitch()) << QFontInfo(chosen).family().toStdString();
    const QFontMetricsF metrics(chosen);
    for (QChar digit : QStringLiteral("123456789"))
        EXPECT_EQ(metrics.horizontalAdvance(digit), metrics.horizontalAdvance(QLatin1Char('0')));
    const QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontInfo(monospaced).fixedPitch()) {
        EXPECT_EQ(fixedPitchFont(monospaced), monospaced);
    }
}

TEST(ScrollableSlider, StepsByWheelAndTrackpad) {
    struct Case {
        double start;
        SliderScroll scroll;
        double value;
    };
    const Case cases[] = {
        {0.5, {1, false, false}, 0.55}, {0.5, {1, true, false}, 0.525},  {0.5, {-4, true, false}, 0.4},
        {0.99, {1, false, false}, 1.0}, {0.01, {-3, false, false}, 0.0}, {0.5, {0, true, false}, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(scrolledValue(c.start, c.scroll, 0.025, 0, 1), c.value)
            << c.start << " " << c.scroll.deltaX;
}

TEST(ScrollableSlider, SendsItsActionEveryScrollAndBracketsTrackpadGestures) {
    widgetTestApplication();
    ScrollableSlider slider;
    slider.setDoubleRange(0, 1);
    slider.setDoubleValue(0.99);
    QSignalSpy sent(&slider, &ScrollableSlider::valueSent);
    QSignalSpy began(&slider, &ScrollableSlider::scrollingDidBegin);
    QSignalSpy ended(&slider, &ScrollableSlider::scrollingDidEnd);

    slider.scroll({1, false, false}); // a wheel: clamped at the maximum, sent all the same
    slider.scroll({1, false, false});
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 1.0);
    EXPECT_EQ(sent.count(), 2);
    EXPECT_EQ(began.count(), 0);

    slider.scroll({-4, true, false});
    EXPECT_TRUE(slider.isScrolling());
    slider.scroll({-4, true, false});
    slider.scroll({0, true, true});
    EXPECT_FALSE(slider.isScrolling());
    slider.scroll({-1, true, false}); // momentum after the fingers left
    slider.scroll({0, true, true});
    EXPECT_EQ(began.count(), 2);
    EXPECT_EQ(ended.count(), 2);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 1.0 - 9 * 0.025);
    EXPECT_EQ(slider.value(), 775);
}

TEST(SmallControls, ToggleButtonRemembersItsValue) {
    widgetTestApplication();
    ToggleButton button;
    button.setCheckable(true);
    button.setChecked(true);
    EXPECT_TRUE(button.isOn());
    button.click(); // the button changes, the value does not
    EXPECT_FALSE(button.isChecked());
    EXPECT_TRUE(button.isOn());
    button.setOn(false);
    EXPECT_FALSE(button.isOn());
    EXPECT_FALSE(button.isChecked());
}

TEST(SmallControls, AutoHidingActionAndHelpers) {
    widgetTestApplication();
    AutoHidingAction action(QStringLiteral("Detach"));
    action.setEnabled(false);
    EXPECT_FALSE(action.isVisible());
    action.setEnabled(true);
    EXPECT_TRUE(action.isVisible());

    std::vector<QAbstractButton*> segments;
    std::vector<std::unique_ptr<QPushButton>> owned;
    for (int at = 0; at < 3; ++at) {
        owned.push_back(std::make_unique<QPushButton>());
        owned.back()->setCheckable(true);
        owned.back()->setChecked(true);
        segments.push_back(owned.back().get());
    }
    selectOnlySegment(segments, 1);
    EXPECT_EQ(
        std::vector<bool>({segments[0]->isChecked(), segments[1]->isChecked(), segments[2]->isChecked()}),
        std::vector<bool>({false, true, false}));
    for (int outside : {-1, 3}) {
        selectOnlySegment(segments, outside);
        EXPECT_FALSE(segments[1]->isChecked());
    }
    selectOnlySegment({}, 0);

    QWidget light;
    EXPECT_FALSE(isDarkAppearance(&light) && light.palette().color(QPalette::Window).lightness() > 128);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    light.setPalette(dark);
    EXPECT_TRUE(isDarkAppearance(&light));
}

TEST(SmallControls, AutoSizedLabelShrinksStepByStep) {
    EXPECT_EQ(nextSmallerPointSize(13), 12);
    EXPECT_EQ(nextSmallerPointSize(40), 38);
    EXPECT_EQ(nextSmallerPointSize(7), 6);

    widgetTestApplication();
    AutoSizedLabel label;
    QFont font = label.font();
    font.setPointSizeF(13);
    label.setFont(font);
    label.setText(QStringLiteral("Stage"));
    label.resize(400, 60);
    EXPECT_EQ(label.fittingPointSize(), 13);
    label.setText(QString(200, QLatin1Char('W')));
    EXPECT_LE(label.fittingPointSize(), 6);
    EXPECT_EQ(label.font().pointSizeF(), 13); // its own font stays
}

} // namespace
} // namespace tandrel

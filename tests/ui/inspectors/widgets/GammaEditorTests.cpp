// The gamma panel as the operator meets it: typed values held in the point's range and shown with
// two decimals, Alt on a colour row moving the other colour rows, and curves the owner loads
// reported to no one.

#include "ui/inspectors/GammaEditor.h"

#include "model/foundation/UserDefaults.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/controls/ScrollableSlider.h"
#include "ui/controls/SegmentedControl.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tandrel {
namespace {

class GammaEditorTest : public WidgetTestCase {
protected:
    void type(GammaChannel channel, const QString& text) {
        editor.row(channel).field->setText(text);
        emit editor.row(channel).field->editingFinished();
    }

    NotificationCenter center;
    UserDefaults defaults{std::make_unique<InMemoryUserDefaultsStorage>(), center};
    GammaEditor editor{defaults};
    QSignalSpy edited{&editor, &GammaEditor::gammaEdited};
};

// A fresh in-memory store holds no point, so the control opens on segment 2 (white). Typing "2" is
// beyond that row's range: the stored white is held at 1.0 and the field is rewritten as "1.00".
// Typing "abc" on red emits nothing, and the field goes back to the red value it already held,
// 1.00.
TEST_F(GammaEditorTest, ATypedValueIsHeldInThePointsRangeAndShownWithTwoDecimals) {
    ASSERT_EQ(editor.pointControl()->selectedSegment(), 2); // nothing stored: white
    EXPECT_EQ(editor.row(GammaChannel::master).name->text(), "White Luminance");
    type(GammaChannel::master, QStringLiteral("0.5"));
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.takeFirst().at(0).value<GammaCurve>().master.white, 0.5f);
    // takeFirst emptied the spy, so a count of 1 here means the held value was still reported
    // once.
    type(GammaChannel::master, QStringLiteral("2"));
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(editor.gamma().master.white, 1.0f);
    EXPECT_EQ(editor.row(GammaChannel::master).field->text(), "1.00");

    edited.clear();
    type(GammaChannel::red, QStringLiteral("abc"));
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(editor.row(GammaChannel::red).field->text(), "1.00");
}

// Segment 1 renames the master row and gives every row the 0.5 to 1.5 range shown by the three
// labels. A second editor built on the same defaults opens on segment 1, so the choice is kept in
// the defaults. Choosing a point changes no curve value, so nothing is reported.
TEST_F(GammaEditorTest, ChoosingThePointSetsTheRangesAndIsRemembered) {
    editor.pointControl()->segment(1)->click();
    EXPECT_EQ(editor.row(GammaChannel::master).name->text(), "Gray Balance");
    const auto labels = editor.rangeLabels();
    EXPECT_EQ(labels[0]->text(), "0.5");
    EXPECT_EQ(labels[1]->text(), "1.0");
    EXPECT_EQ(labels[2]->text(), "1.5");
    EXPECT_EQ(editor.row(GammaChannel::blue).slider->doubleMinimum(), 0.5);
    EXPECT_EQ(editor.row(GammaChannel::blue).slider->doubleMaximum(), 1.5);
    EXPECT_EQ(GammaEditor(defaults).pointControl()->selectedSegment(), 1);
    EXPECT_EQ(edited.count(), 0);
}

// With Alt, one step down on red moves red, green and blue from 1.0 to 0.99 and leaves master
// alone. A plain second step then moves red alone, to 0.98.
TEST_F(GammaEditorTest, AltOnAColourRowMovesTheOtherColourRows) {
    QTest::mouseClick(editor.row(GammaChannel::red).stepDown, Qt::LeftButton, Qt::AltModifier);
    ASSERT_EQ(edited.count(), 1);
    EXPECT_FLOAT_EQ(editor.gamma().red.white, 0.99f);
    EXPECT_FLOAT_EQ(editor.gamma().green.white, 0.99f);
    EXPECT_FLOAT_EQ(editor.gamma().blue.white, 0.99f);
    EXPECT_EQ(editor.gamma().master.white, 1.0f);
    EXPECT_EQ(editor.row(GammaChannel::green).field->text(), "0.99");

    QTest::mouseClick(editor.row(GammaChannel::red).stepDown, Qt::LeftButton);
    EXPECT_FLOAT_EQ(editor.gamma().red.white, 0.98f);
    EXPECT_FLOAT_EQ(editor.gamma().green.white, 0.99f);
}

// setGamma only fills the fields, so no gammaEdited is emitted. Turning editing off blanks the
// field and disables the slider and the stepper, and this emits nothing either.
TEST_F(GammaEditorTest, ALoadedCurveIsShownAndReportedToNoOne) {
    GammaCurve curve;
    curve.green.white = 0.25f;
    editor.setGamma(curve);
    EXPECT_EQ(editor.row(GammaChannel::green).field->text(), "0.25");
    EXPECT_EQ(edited.count(), 0);

    editor.setEditingEnabled(false);
    EXPECT_EQ(editor.row(GammaChannel::green).field->text(), "");
    EXPECT_FALSE(editor.row(GammaChannel::green).slider->isEnabled());
    EXPECT_FALSE(editor.row(GammaChannel::green).stepUp->isEnabled());
    EXPECT_EQ(edited.count(), 0);
}

} // namespace
} // namespace tandrel

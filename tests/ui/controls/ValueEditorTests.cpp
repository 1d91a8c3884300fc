// The numeric row as the operator meets it: the slider, the stepper, the field and the reset tell
// the owner once per changed value; typed text is held in the range or refused; the owner's writes
// tell nothing.

#include "ui/controls/ValueEditor.h"

#include "support/widgets/WidgetTestApplication.h"
#include "ui/controls/ScrollableSlider.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tandrel {
namespace {

// The fixture builds a linear editor over 0...2 with default 1, and its value starts at that
// default.
class ValueEditorTest : public WidgetTestCase {
protected:
    ValueEditorTest() {
        editor.setMinimumValue(0);
        editor.setMaximumValue(2);
        editor.setDefaultValue(1);
        editor.setTransferFunction(TransferFunction::linear());
        editor.setDoubleValue(1);
    }

    // Simulates the operator committing the field: the text is set, then editingFinished is
    // emitted, as a finished edit would emit it.
    void type(const QString& text) {
        editor.valueField()->setText(text);
        emit editor.valueField()->editingFinished();
    }

    ValueEditor editor{QStringLiteral("Saturation"), QStringLiteral("saturation")};
    // The spy counts every valueEdited emission, so each test can check how many times the owner
    // was told.
    QSignalSpy edited{&editor, &ValueEditor::valueEdited};
};

TEST_F(ValueEditorTest, TheSliderTellsOnceAndResetAlwaysTells) {
    EXPECT_EQ(editor.midLabel()->text(), "1");
    EXPECT_TRUE(editor.resetButton()->isHidden());
    // The integer slider value 750 maps to 1.5 on the 0...2 range. The reset button appears once
    // the value differs from the default.
    editor.slider()->setValue(750); // dragged to three quarters of 0...2
    ASSERT_EQ(edited.count(), 1);
    EXPECT_DOUBLE_EQ(edited.at(0).at(0).toDouble(), 1.5);
    EXPECT_FALSE(editor.resetButton()->isHidden());
    EXPECT_EQ(editor.valueField()->text(), "1.5");

    // Both clicks emit, even the second one, when the value is already back at 1. That makes three
    // emissions in all.
    editor.resetButton()->click();
    editor.resetButton()->click();
    ASSERT_EQ(edited.count(), 3);
    EXPECT_DOUBLE_EQ(edited.at(2).at(0).toDouble(), 1);
    EXPECT_TRUE(editor.resetButton()->isHidden());
}

TEST_F(ValueEditorTest, TypedTextIsHeldInTheRangeOrRefusedWithTheFieldRestored) {
    // The value 1e20 is held at 2. The field is rewritten as "2", and the slider follows.
    type(QStringLiteral("1e20"));
    ASSERT_EQ(edited.count(), 1);
    EXPECT_DOUBLE_EQ(editor.doubleValue(), 2);
    EXPECT_EQ(editor.valueField()->text(), "2");
    EXPECT_DOUBLE_EQ(editor.slider()->doubleValue(), 2);

    // Each refused text puts the field back to "2" and emits nothing.
    for (const char* refused : {"abc", "nan", "", " 1"}) {
        type(QString::fromLatin1(refused));
        EXPECT_EQ(editor.valueField()->text(), "2") << refused;
    }
    EXPECT_EQ(edited.count(), 1);
    EXPECT_DOUBLE_EQ(editor.doubleValue(), 2);
}

TEST_F(ValueEditorTest, TheStepperMovesByTheStepAndTheOwnersWritesTellNothing) {
    // With a step of 0.25, one step up from 1 gives 1.25.
    editor.setStepValue(0.25);
    editor.stepUpButton()->click();
    ASSERT_EQ(edited.count(), 1);
    EXPECT_DOUBLE_EQ(editor.doubleValue(), 1.25);
    // The owner writing the default back hides the reset button without telling the owner
    // anything.
    editor.setDoubleValue(1);
    EXPECT_TRUE(editor.resetButton()->isHidden());
    EXPECT_EQ(edited.count(), 1);
}

TEST_F(ValueEditorTest, ThePowerSliderSpreadsTheRangeAroundItsCentre) {
    editor.setMinimumValue(-1);
    editor.setMaximumValue(1);
    editor.setTransferFunction(TransferFunction::twoSidedPower(2));
    editor.setDoubleValue(0.25);
    // On the power curve, 0.25 sits at slider position 0.5, and the middle label shows 0, the
    // centre of -1...1.
    EXPECT_DOUBLE_EQ(editor.slider()->doubleValue(), 0.5);
    EXPECT_DOUBLE_EQ(editor.slider()->doubleMinimum(), -1);
    EXPECT_EQ(editor.midLabel()->text(), "0");
}

} // namespace
} // namespace tandrel

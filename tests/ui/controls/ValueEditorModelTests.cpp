// The numeric row's model: the slider mapping of each transfer function, which edits tell the
// owner, and typed text that is held in the range or refused.

#include "ui/controls/ValueEditorModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tandrel {
namespace {

// Builds a model whose value starts at its default, so it begins inactive; the tests below rely on
// that, as the first check of isActive shows.
ValueEditorModel editor(double minimum, double maximum, TransferFunction transfer, double defaultValue = 0) {
    ValueEditorModel model;
    model.setMinimumValue(minimum);
    model.setMaximumValue(maximum);
    model.setDefaultValue(defaultValue);
    model.setTransferFunction(transfer);
    model.setValue(defaultValue);
    return model;
}

TEST(ValueEditorModelTest, SliderMappingOfEachTransferFunction) {
    struct Case {
        const char* name;
        double minimum, maximum;
        TransferFunction transfer;
        // Each case is checked both ways, value to slider position and back, within 1e-12.
        double value, position; // value <-> position
    };
    // The cases show how the power curve places a value: in 0...2 the value 1.01 is 0.01 above the
    // middle 1, and the square root of that offset, 0.1, puts the slider at 1.1. Values below the
    // middle mirror this, so -0.25 in -1...1 sits at -0.5.
    const auto power2 = TransferFunction::twoSidedPower(2);
    const Case cases[] = {
        {"linear", 0, 2, TransferFunction::linear(), 1.5, 1.5},
        {"power around 0", -1, 1, power2, 0.25, 0.5},
        {"power below 0", -1, 1, power2, -0.25, -0.5},
        {"power middle of 0...2", 0, 2, power2, 1, 1},
        {"power near 1", 0, 2, power2, 1.01, 1.1},
        {"power end", -1, 1, power2, 1, 1},
        {"exp2 centre", 0.5, 2, TransferFunction::exp2(), 1, 0},
        {"exp2 end", 0.5, 2, TransferFunction::exp2(), 2, 1},
    };
    // SCOPED_TRACE labels any failure with the case's name, since all cases share one loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = editor(c.minimum, c.maximum, c.transfer);
        EXPECT_NEAR(model.sliderPosition(c.value), c.position, 1e-12);
        EXPECT_NEAR(model.valueFromSlider(c.position), c.value, 1e-12);
    }
}

// For exp2 the slider bounds are log2 of the value bounds: log2(0.5) = -1 and log2(2) = 1.
TEST(ValueEditorModelTest, SliderBoundsFollowTheCurveAndOnlyExp2Clamps) {
    const auto exp2 = editor(0.5, 2, TransferFunction::exp2(), 1);
    EXPECT_DOUBLE_EQ(exp2.sliderMinimum(), -1);
    EXPECT_DOUBLE_EQ(exp2.sliderMaximum(), 1);
    // Position 1.2 lies past the slider maximum 1, and the value it gives is held at the top of
    // the range, 2.
    EXPECT_DOUBLE_EQ(exp2.valueFromSlider(1.2), 2);
    EXPECT_TRUE(std::isfinite(exp2.sliderPosition(0))); // log2 of 0 sits at a finite far left

    // The power curve's slider bounds equal the value bounds here, -1 and 1, with the middle value
    // at 0.
    const auto power = editor(-1, 1, TransferFunction::twoSidedPower(2));
    EXPECT_DOUBLE_EQ(power.sliderMinimum(), -1);
    EXPECT_DOUBLE_EQ(power.sliderMaximum(), 1);
    EXPECT_DOUBLE_EQ(power.middleValue(), 0);
}

// The take methods return true only when the value actually changes. Taking the same position
// twice returns false the second time. The stepper value 3 counts as a change because the value
// moves from 1.5 to 2.
TEST(ValueEditorModelTest, OnlyAChangedValueTellsTheOwnerButResetAlwaysDoes) {
    auto model = editor(0, 2, TransferFunction::linear(), 1);
    EXPECT_FALSE(model.isActive());
    EXPECT_TRUE(model.takeSliderPosition(1.5));
    EXPECT_DOUBLE_EQ(model.value(), 1.5);
    EXPECT_TRUE(model.isActive());
    EXPECT_FALSE(model.takeSliderPosition(1.5));
    EXPECT_TRUE(model.takeStepperValue(3)); // held at the end of the range
    EXPECT_DOUBLE_EQ(model.value(), 2);
    // Reset returns the value to its default of 1, and the model is then no longer active.
    model.reset();
    EXPECT_DOUBLE_EQ(model.value(), 1);
    EXPECT_FALSE(model.isActive());
}

// The cases cover three outcomes. Text out of range is held at the nearest bound and counts as
// changed. Text equal to the current value is unchanged. Unreadable or non-finite text is refused,
// and the value stays as it was.
TEST(ValueEditorModelTest, TypedTextIsHeldInTheRangeOrRefused) {
    struct Case {
        const char* text;
        ValueEditorModel::TextEdit result;
        double value;
    };
    using E = ValueEditorModel::TextEdit;
    const Case cases[] = {
        {"0.5", E::changed, 0.5},   {"5", E::changed, 1},         {"1e20", E::changed, 1},
        {"-1e300", E::changed, -1}, {"0.25", E::unchanged, 0.25}, {"abc", E::refused, 0.25},
        {" 1", E::refused, 0.25},   {"1,5", E::refused, 0.25},    {"", E::refused, 0.25},
        {"nan", E::refused, 0.25},  {"inf", E::refused, 0.25},    {"1e999", E::refused, 0.25},
    };
    auto model = editor(-1, 1, TransferFunction::linear());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The value is set back to 0.25 before each case. This is why "0.25" reads as unchanged
        // and why each refused case can show the value untouched.
        model.setValue(0.25);
        EXPECT_EQ(model.takeText(c.text), c.result);
        EXPECT_DOUBLE_EQ(model.value(), c.value);
    }
}

// Each value is written in its shortest form, without trailing zeros, so 1 prints as "1".
TEST(ValueEditorModelTest, TextIsTheShortestThatReadsBack) {
    EXPECT_EQ(ValueEditorModel::text(0.5), "0.5");
    EXPECT_EQ(ValueEditorModel::text(1), "1");
    EXPECT_EQ(ValueEditorModel::text(-0.1), "-0.1");
}

} // namespace
} // namespace tandrel

#pragma once

// What a numeric inspector row holds apart from its widgets: the range, step, default and value,
// and the mapping between values and slider positions. A linear slider shows the value itself, an
// exp2 slider its base-2 logarithm, and a two-sided power slider spreads the range around its
// centre (minimum + 1) with finer steps near it. Edits made through the row report whether the
// owner is to be told; writes by the owner never are.

#include <string>
#include <string_view>

namespace tandrel {

struct TransferFunction {
    enum class Kind { linear, exp2, twoSidedPower };
    Kind kind = Kind::linear;
    double exponent = 1; // two-sided power only

    static TransferFunction linear() { return {}; }
    static TransferFunction exp2() { return {Kind::exp2}; }
    static TransferFunction twoSidedPower(double exponent) { return {Kind::twoSidedPower, exponent}; }
    friend bool operator==(const TransferFunction&, const TransferFunction&) = default;
};

class ValueEditorModel {
public:
    double minimumValue() const { return minimum_; }
    void setMinimumValue(double value) { minimum_ = value; }
    double maximumValue() const { return maximum_; }
    void setMaximumValue(double value) { maximum_ = value; }
    double middleValue() const { return (minimum_ + maximum_) / 2; }
    double stepValue() const { return step_; }
    void setStepValue(double value) { step_ = value; }
    double defaultValue() const { return default_; }
    void setDefaultValue(double value) { default_ = value; }
    const TransferFunction& transferFunction() const { return transfer_; }
    void setTransferFunction(TransferFunction transfer) { transfer_ = transfer; }

    double value() const { return value_; }
    // The owner's write: stored as given.
    void setValue(double value) { value_ = value; }
    // While the value differs from the default the row shows its reset button.
    bool isActive() const { return value_ != default_; }

    double sliderPosition(double value) const;
    // exp2 positions give values held in the range; the other functions map the range's ends to
    // themselves and do not clamp.
    double valueFromSlider(double position) const;
    double sliderMinimum() const { return sliderPosition(minimum_); }
    double sliderMaximum() const { return sliderPosition(maximum_); }

    // The row's own edits: true when the value changed, so the owner is to be told.
    bool takeSliderPosition(double position);
    bool takeStepperValue(double value);
    // Typed text: a finite number in the C locale, held in the range. Anything else is refused:
    // nothing changes and the row shows the value again.
    enum class TextEdit { refused, unchanged, changed };
    TextEdit takeText(std::string_view text);
    // Back to the default; the owner is told every time.
    void reset() { value_ = default_; }

    // The shortest C-locale text that reads back as `value`.
    static std::string text(double value);

private:
    bool take(double value);
    double held(double value) const;

    double minimum_ = 0;
    double maximum_ = 1;
    double step_ = 0.1;
    double default_ = 0;
    double value_ = 0;
    TransferFunction transfer_;
};

} // namespace tandrel

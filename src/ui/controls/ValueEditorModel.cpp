/*
 * Implements the mappings between values and slider positions, and the row's edit rules. Each take
 * method stores a candidate value and reports whether it differs from the old one; stepper and
 * typed values are held in the range first. Text in and out goes through std::from_chars and
 * std::to_chars, so neither depends on the locale.
 */
#include "ui/controls/ValueEditorModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tandrel {
namespace {

// Sign-preserving power of the offset from the centre, in half-ranges.
double twoSidedPower(double x, double centre, double half, double exponent) {
    // A zero-width range would divide by zero, so the position is then the value itself.
    if (half == 0)
        return x;
    const double t = (x - centre) / half;
    // t is the offset in half-ranges, and only its magnitude is raised to the power. With centre 0
    // and half 1, sliderPosition passes exponent 1/2, so value 0.25 gives position 0.5;
    // valueFromSlider with exponent 2 maps 0.5 back to 0.25. Ends at t = ±1 stay put for any
    // exponent.
    return centre + half * std::copysign(std::pow(std::abs(t), exponent), t);
}

} // namespace

double ValueEditorModel::held(double value) const {
    // Not std::clamp: a range being configured may for a moment have its minimum above its maximum.
    return std::min(std::max(value, minimum_), maximum_);
}

double ValueEditorModel::sliderPosition(double value) const {
    switch (transfer_.kind) {
    case TransferFunction::Kind::linear:
        return value;
    case TransferFunction::Kind::exp2:
        // Zero and below sit at the slider's far left instead of minus infinity.
        return std::log2(std::max(value, std::numeric_limits<double>::min()));
    case TransferFunction::Kind::twoSidedPower:
        // The inverse exponent here and the plain exponent in valueFromSlider make the two
        // mappings undo each other.
        return twoSidedPower(value, minimum_ + 1, (maximum_ - minimum_) / 2, 1 / transfer_.exponent);
    }
    return value;
}

double ValueEditorModel::valueFromSlider(double position) const {
    switch (transfer_.kind) {
    case TransferFunction::Kind::linear:
        return position;
    case TransferFunction::Kind::exp2:
        // exp2 is the only mapping that clamps: position 10 gives 1024, which is stored as the
        // maximum.
        return held(std::exp2(position));
    case TransferFunction::Kind::twoSidedPower:
        return twoSidedPower(position, minimum_ + 1, (maximum_ - minimum_) / 2, transfer_.exponent);
    }
    return position;
}

bool ValueEditorModel::take(double value) {
    // A change is any difference from the stored value, so taking the same value twice reports
    // true only the first time.
    const bool changed = value != value_;
    value_ = value;
    return changed;
}

bool ValueEditorModel::takeSliderPosition(double position) {
    return take(valueFromSlider(position));
}

bool ValueEditorModel::takeStepperValue(double value) {
    return take(held(value));
}

ValueEditorModel::TextEdit ValueEditorModel::takeText(std::string_view text) {
    double parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The whole text must parse. Empty text, leading whitespace and a leading '+' fail in
    // from_chars. "1.5x" leaves characters over. "1e999" reports out of range. "inf" and "nan"
    // parse but are not finite.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed))
        return TextEdit::refused;
    return take(held(parsed)) ? TextEdit::changed : TextEdit::unchanged;
}

std::string ValueEditorModel::text(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars without a format writes the shortest text that reads back as the same double, and
    // 32 characters hold any of them.
    return std::string(buffer, result.ptr);
}

} // namespace tandrel

/*
 * Implements the gamma panel's model. The selected point is read from user defaults under
 * selectedPointKey and written back there. An edit reaches one float of the curve by channel, then
 * point, through curveChannel and channelPointValue, and each written value is clamped to the
 * selected point's range. state() turns the curve and point into the numbers and texts the widgets
 * show.
 */
#include "ui/inspectors/GammaEditorModel.h"

#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tandrel {
namespace {

// Only 0, 1 and 2 are points. Anything else gives none, which every caller turns into white.
std::optional<GammaPoint> gammaPointOfRaw(std::int64_t raw) {
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return GammaPoint(raw);
}

// Fixed-point text in the C locale whatever the process's locale.
std::string fixedPointText(float value, int decimals) {
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // result.ptr marks the end of the written characters; to_chars writes no terminator.
    return std::string(buffer, result.ptr);
}

GammaValues& curveChannel(GammaCurve& curve, GammaChannel channel) {
    switch (channel) {
    case GammaChannel::master:
        return curve.master;
    case GammaChannel::red:
        return curve.red;
    case GammaChannel::green:
        return curve.green;
    case GammaChannel::blue:
        return curve.blue;
    }
    return curve.master;
}

float& channelPointValue(GammaValues& values, GammaPoint point) {
    switch (point) {
    case GammaPoint::black:
        return values.black;
    case GammaPoint::middle:
        return values.middle;
    case GammaPoint::white:
        return values.white;
    }
    return values.white;
}

constexpr std::array<const char*, 3> gammaPointTitles = {"Black Luminance", "Gray Balance",
                                                         "White Luminance"};
constexpr std::array<GammaChannel, 3> gammaColourChannels = {GammaChannel::red, GammaChannel::green,
                                                             GammaChannel::blue};

} // namespace

GammaPointRange gammaPointRange(GammaPoint point) {
    // Middle (gray balance) runs from 0.5 to 1.5; black and white run from 0 to 1.
    return point == GammaPoint::middle ? GammaPointRange{0.5f, 1.5f} : GammaPointRange{0.0f, 1.0f};
}

GammaEditorModel::GammaEditorModel(UserDefaults& defaults) : defaults_(defaults) {
    const auto stored = defaults_.object(std::string(selectedPointKey));
    // A stored value that is not an integer is ignored and the point stays white.
    if (stored && stored->is_number_integer())
        point_ = gammaPointOfRaw(stored->get<std::int64_t>()).value_or(GammaPoint::white);
}

void GammaEditorModel::selectSegment(int segment) {
    point_ = gammaPointOfRaw(segment).value_or(GammaPoint::white);
    // What is stored is the normalised point, so an out-of-range segment is stored as 2.
    defaults_.set(std::string(selectedPointKey), Json(int(point_)));
}

float& GammaEditorModel::valueAt(GammaChannel channel) {
    return channelPointValue(curveChannel(gamma_, channel), point_);
}

float GammaEditorModel::held(double value) const {
    const auto range = gammaPointRange(point_);
    return std::clamp(float(value), range.minimum, range.maximum);
}

bool GammaEditorModel::takeValue(GammaChannel channel, double value, bool linked) {
    // NaN or infinity is refused before the curve is touched.
    if (!std::isfinite(value))
        return false;
    const GammaCurve before = gamma_;
    if (linked && channel != GammaChannel::master) {
        // The change is measured from the edited channel's value before that channel is written.
        // E.g. red moved from 0.40 to 0.50 adds 0.10 to green and blue. Each is clamped on its
        // own, so green at 0.95 at the white point stops at 1.00.
        const double change = value - valueAt(channel);
        for (GammaChannel other : gammaColourChannels)
            if (other != channel)
                valueAt(other) = held(valueAt(other) + change);
    }
    // Only the edited channel's own write is clamped here. The others still move by the full
    // change: red at 0.9 set to 1.2 at white stops at 1.0, while green moves by 0.3.
    valueAt(channel) = held(value);
    // The whole curve is compared, so an edit that clamps to the value already there reports no
    // change.
    return !(gamma_ == before);
}

GammaEditorState GammaEditorModel::state() const {
    GammaEditorState state;
    state.title = gammaPointTitles[std::size_t(point_)];
    state.selectedSegment = int(point_);
    state.range = gammaPointRange(point_);
    // The labels read 0.0, 0.5, 1.0 for black and white, and 0.5, 1.0, 1.5 for middle.
    state.rangeLabels = {fixedPointText(state.range.minimum, 1),
                         fixedPointText((state.range.minimum + state.range.maximum) / 2, 1),
                         fixedPointText(state.range.maximum, 1)};
    state.enabled = enabled_;
    // The copy is needed because curveChannel and channelPointValue take non-const references and
    // state() is const.
    GammaCurve curve = gamma_; // the accessors hand out references
    for (std::size_t channel = 0; channel < 4; ++channel) {
        state.values[channel] = channelPointValue(curveChannel(curve, GammaChannel(channel)), point_);
        // The value texts stay empty while disabled, which is how the rows show no values.
        if (enabled_)
            state.valueTexts[channel] = valueText(state.values[channel]);
    }
    return state;
}

std::string GammaEditorModel::valueText(float value) {
    return fixedPointText(value, 2);
}

} // namespace tandrel

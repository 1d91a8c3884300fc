/*
 * Clamps and combines gamma values, and converts gamma curves to and from two forms: a keyed
 * property list and a flat coded list of thirteen numbers. The channels table drives both forms in
 * the same channel order, each channel written as black, middle, white. Reading a property list
 * never fails: missing, non-numeric or NaN entries take each range's neutral value, and every
 * value is clamped. Decoding the list fails on a wrong type, a short list or an unreadable number,
 * but an unreadable blending mode becomes relative, and non-finite numbers are logged and clamped.
 */
#include "model/records/GammaCurve.h"
#include "model/foundation/coding/Coding.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tandrel {

namespace {

using ChannelMember = GammaValues GammaCurve::*;
// This order fixes where each channel's numbers sit in the coded list, so reordering it would
// misread stored lists.
constexpr std::array<std::pair<const char*, ChannelMember>, 4> channels{{{"master", &GammaCurve::master},
                                                                         {"red", &GammaCurve::red},
                                                                         {"green", &GammaCurve::green},
                                                                         {"blue", &GammaCurve::blue}}};

// The double whose shortest text is the float's, so 0.1f is written as 0.1 and not as
// 0.10000000149011612.
double plainDouble(float value) {
    // Non-finite values skip the text round trip and convert directly.
    if (!std::isfinite(value))
        return value;
    char text[32];
    // One byte is kept back for the terminator written next.
    auto end = std::to_chars(text, text + sizeof text - 1, value).ptr;
    *end = '\0';
    // strtod reads the shortest float text back as the nearest double, so 0.1f becomes 0.1.
    return std::strtod(text, nullptr);
}

} // namespace

float GammaRange::clamp(float value) const {
    // NaN compares false with both bounds, so it needs its own test to reach the neutral value.
    if (std::isnan(value))
        return neutral;
    if (value < lower)
        return lower;
    if (value > upper)
        return upper;
    return value;
}

void GammaValues::combine(const GammaValues& other) {
    // White multiplies, middle adds offsets from 1, and black combines as 1 − (1 − a)(1 − b):
    // black 0.2 with 0.5 gives 1 − 0.8 × 0.5 = 0.6, before clamping.
    white = gammaWhiteRange.clamp(white * other.white);
    middle = gammaMiddleRange.clamp(middle + other.middle - 1);
    black = gammaBlackRange.clamp(1 - (1 - black) * (1 - other.black));
}

GammaValues GammaValues::clamped() const {
    return {gammaBlackRange.clamp(black), gammaMiddleRange.clamp(middle), gammaWhiteRange.clamp(white)};
}

void GammaValues::mend() {
    mendNonFiniteNumbers(*this);
}

Json GammaCurve::propertyList() const {
    Json dictionary = Json::object();
    dictionary["blendingMode"] = rawValue(blendingMode);
    for (const auto& [key, member] : channels) {
        const GammaValues& values = this->*member;
        dictionary[key] = {{"black", plainDouble(values.black)},
                           {"middle", plainDouble(values.middle)},
                           {"white", plainDouble(values.white)}};
    }
    return dictionary;
}

GammaCurve GammaCurve::fromPropertyList(const Json& dictionary) {
    // Allocated once and never freed, so the reference stays valid at any time in the program's
    // life.
    static const Json& empty = *new Json(Json::object());
    auto entry = [](const Json& object, const char* key) -> const Json* {
        if (!object.is_object())
            return nullptr;
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    };
    auto number = [&](const Json& channel, const char* key, float neutral) {
        const Json* value = entry(channel, key);
        // Strings and other non-numbers take the neutral value rather than failing the read.
        if (!value || !value->is_number())
            return neutral;
        float number = value->get<float>();
        return std::isnan(number) ? neutral : number;
    };

    GammaCurve curve;
    const Json* mode = entry(dictionary, "blendingMode");
    // Only the integer 1 selects relative; a missing, non-integer or other value means absolute.
    curve.blendingMode = mode && mode->is_number_integer() && *mode == 1 ? GammaBlendingMode::relative
                                                                         : GammaBlendingMode::absolute;
    for (const auto& [key, member] : channels) {
        const Json* found = entry(dictionary, key);
        // A missing or non-object channel reads as empty, so all three of its values become
        // neutral.
        const Json& channel = found && found->is_object() ? *found : empty;
        curve.*member = GammaValues{number(channel, "black", gammaBlackRange.neutral),
                                    number(channel, "middle", gammaMiddleRange.neutral),
                                    number(channel, "white", gammaWhiteRange.neutral)}
                            .clamped();
    }
    return curve;
}

Json Coding<GammaCurve>::encode(const GammaCurve& curve) {
    // Index 0 holds the blending mode, then three numbers per channel in table order: 13 elements
    // in all.
    Json list = Json::array({rawValue(curve.blendingMode)});
    for (const auto& [key, member] : channels) {
        const GammaValues& values = curve.*member;
        for (float value : {values.black, values.middle, values.white})
            list.push_back(plainDouble(value));
    }
    return list;
}

GammaCurve Coding<GammaCurve>::decode(const Json& tree) {
    if (!tree.is_array())
        throwTypeMismatch("a gamma curve list", tree);
    // Elements past the thirteenth are ignored.
    if (tree.size() < 13)
        throw CodingError("A gamma curve needs 13 numbers, found " + std::to_string(tree.size()) + ".");
    GammaCurve curve;
    try {
        // An unreadable mode does not fail the curve: it falls back to relative.
        curve.blendingMode = Coding<GammaBlendingMode>::decode(tree[0]);
    } catch (const CodingError&) {
        curve.blendingMode = GammaBlendingMode::relative;
    }
    std::size_t index = 1;
    auto next = [&](const GammaRange& range) {
        // The prefix is built before index advances, so an error names the failing element, as in
        // "[5]: …".
        const std::string where = "[" + std::to_string(index) + "]: ";
        float value;
        try {
            value = Coding<float>::decode(tree[index++]);
        } catch (const CodingError& error) {
            throw CodingError(where + error.what());
        }
        // Infinities take the nearest bound; NaN the neutral value.
        if (!std::isfinite(value))
            logNonFiniteNumber("gamma[" + std::to_string(index - 1) + "]",
                               std::to_string(range.clamp(value)));
        // clamp sends +infinity to the upper bound, −infinity to the lower and NaN to neutral;
        // finite values outside the range are clamped without a log.
        return range.clamp(value);
    };
    for (const auto& [key, member] : channels) {
        GammaValues& values = curve.*member;
        values.black = next(gammaBlackRange);
        values.middle = next(gammaMiddleRange);
        values.white = next(gammaWhiteRange);
    }
    return curve;
}

// Instantiates the coding of gamma values and saved curves once here.
template struct Coding<GammaValues>;
template struct Coding<SavedGammaCurve>;

} // namespace tandrel

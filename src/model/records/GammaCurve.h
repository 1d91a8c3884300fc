#pragma once
// Gamma correction: per channel a black lift, a mid-tone exponent and a white gain, each held in
// its range. A curve codes as a compact list of thirteen numbers inside every record, and as a
// keyed dictionary in the gamma tool's property lists.
#include "model/foundation/coding/CodingDeclarations.h"
#include "model/records/MendedRecord.h"
#include "model/records/ModelEnumerations.h"

#include <string>

namespace tandrel {

// The range a gamma value is held in, and its neutral value.
struct GammaRange {
    float lower;
    float upper;
    float neutral;

    // Outside values take the nearest bound; NaN, which no renderer can use, takes the neutral
    // value.
    float clamp(float value) const;
};

inline constexpr GammaRange gammaBlackRange{0.0f, 1.0f, 0.0f};
inline constexpr GammaRange gammaMiddleRange{0.5f, 1.5f, 1.0f};
inline constexpr GammaRange gammaWhiteRange{0.0f, 1.0f, 1.0f};

struct GammaValues {
    float black = 0;
    float middle = 1;
    float white = 1;

    // Folds another channel's values into these (a parent group's, or the master channel);
    // commutative, and neutral values change nothing. Results are clamped at once.
    void combine(const GammaValues& other);
    // Each value held in its range.
    GammaValues clamped() const;

    friend bool operator==(const GammaValues&, const GammaValues&) = default;

    // The keyed form of a channel on its own, read without clamping.
    template <class Self, class V> static void describe(Self& self, V& v) {
        v("black", self.black);
        v("middle", self.middle);
        v("white", self.white);
    }
    // Non-finite values become neutral (logged).
    void mend();
};

struct GammaCurve {
    GammaBlendingMode blendingMode = GammaBlendingMode::relative;
    GammaValues master;
    GammaValues red;
    GammaValues green;
    GammaValues blue;

    // Relative, every channel at black 0, middle 1, white 1.
    static GammaCurve identity() { return {}; }

    // The gamma tool's dictionary: "blendingMode" and a dictionary per channel.
    Json propertyList() const;
    // Never fails: a missing or mistyped entry takes its neutral value, every value is clamped,
    // and the mode is relative only for the integer 1.
    static GammaCurve fromPropertyList(const Json& dictionary);

    // Plain float equality: a curve holding a NaN is unequal to itself.
    friend bool operator==(const GammaCurve&, const GammaCurve&) = default;
};

// A named preset.
struct SavedGammaCurve {
    std::string name;
    GammaCurve gamma;

    friend bool operator==(const SavedGammaCurve&, const SavedGammaCurve&) = default;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("name", self.name);
        v("gamma", self.gamma);
    }
};

// The list form: the blending mode's raw integer (anything unreadable reads as relative), then
// black, middle, white of master, red, green and blue. The twelve numbers are required and
// clamped on reading; a NaN among them fails the record.
template <> struct Coding<GammaCurve> {
    static Json encode(const GammaCurve& curve);
    static GammaCurve decode(const Json& tree);
};

// Coded once, in GammaCurve.cpp.
extern template struct Coding<GammaValues>;
extern template struct Coding<SavedGammaCurve>;

} // namespace tandrel

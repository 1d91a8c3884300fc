// Gamma curves: the thirteen-number list and the gamma tool's dictionary, both clamping what they
// read; the combination rule and its ranges; NaN never reaches a curve from outside.
#include "model/foundation/coding/Coding.h"
#include "model/records/GammaCurve.h"
#include "support/NonFiniteNumbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace tandrel {
namespace {

using testing::inf;
// floatNaN puts NaN straight into memory, skipping the decoding paths that would turn it into a
// neutral value.
constexpr float floatNaN = std::numeric_limits<float>::quiet_NaN();

// Thirteen numbers in this order: the mode, then black, middle and white for master, red, green
// and blue. Each triple is the neutral 0, 1, 1.
Json neutralList(int mode) {
    return Json::array({mode, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1});
}

// For two inputs of 0.5, black gives 0.75 and white gives 0.25. Middle is held to 0.5..1.5, so
// both 1.8 and 0.2 are clamped.
TEST(GammaValues, CombineClampsEachResult) {
    GammaValues a{.black = 0.5f, .middle = 1.4f, .white = 0.5f};
    a.combine(GammaValues{.black = 0.5f, .middle = 1.4f, .white = 0.5f});
    EXPECT_FLOAT_EQ(a.black, 0.75f);
    EXPECT_FLOAT_EQ(a.middle, 1.5f); // 1.8 clamped
    EXPECT_FLOAT_EQ(a.white, 0.25f);

    GammaValues low{.black = 0, .middle = 0.6f, .white = 1};
    low.combine(GammaValues{.black = 0, .middle = 0.6f, .white = 1});
    EXPECT_FLOAT_EQ(low.middle, 0.5f); // 0.2 clamped

    // Neutral values change nothing, and the rule is commutative.
    GammaValues x{.black = 0.2f, .middle = 0.8f, .white = 0.9f},
        y{.black = 0.1f, .middle = 1.3f, .white = 0.4f};
    GammaValues neutral = x;
    neutral.combine(GammaValues{});
    EXPECT_FLOAT_EQ(neutral.black, x.black);
    EXPECT_FLOAT_EQ(neutral.middle, x.middle);
    EXPECT_FLOAT_EQ(neutral.white, x.white);
    GammaValues xy = x, yx = y;
    xy.combine(y);
    yx.combine(x);
    EXPECT_FLOAT_EQ(xy.black, yx.black);
    EXPECT_FLOAT_EQ(xy.middle, yx.middle);
    EXPECT_FLOAT_EQ(xy.white, yx.white);

    // A NaN in memory is not spread into the renderer: it takes the neutral value.
    GammaValues poisoned{.black = floatNaN, .middle = floatNaN, .white = floatNaN};
    // Combining with neutral values replaces each NaN with its neutral value instead of carrying
    // it on.
    poisoned.combine(GammaValues{});
    EXPECT_EQ(poisoned, GammaValues{});
}

// The mode comes first as an integer (0 is absolute) and the channels follow as floats, with whole
// values written as 0.0 or 1.0. The encoding round-trips exactly.
TEST(GammaCurve, ListFormOfThirteenNumbers) {
    GammaCurve curve;
    curve.blendingMode = GammaBlendingMode::absolute;
    curve.master = {0.1f, 0.9f, 0.8f};
    curve.blue = {0.25f, 1.5f, 0.5f};
    EXPECT_EQ(encodeJSON(curve), "[0,0.1,0.9,0.8,0.0,1.0,1.0,0.0,1.0,1.0,0.25,1.5,0.5]");
    EXPECT_EQ(decodeJSON<GammaCurve>(encodeJSON(curve)), curve);

    // Mode 2 names no mode and reads as relative, so a neutral list with mode 2 equals identity().
    // A string in the mode slot also reads as relative instead of failing.
    EXPECT_EQ(fromTree<GammaCurve>(neutralList(2)), GammaCurve::identity());
    EXPECT_EQ(fromTree<GammaCurve>(neutralList(0)).blendingMode, GammaBlendingMode::absolute);
    EXPECT_EQ(fromTree<GammaCurve>(neutralList(1)).blendingMode, GammaBlendingMode::relative);
    Json unreadableMode = neutralList(0);
    unreadableMode[0] = "absolute";
    EXPECT_EQ(fromTree<GammaCurve>(unreadableMode).blendingMode, GammaBlendingMode::relative);
}

// The binary property list carries the infinities that JSON can't. Each value is clamped to its
// range: middle 3 becomes 1.5, black -0.2 becomes 0, white 1.2 becomes 1, +inf black becomes 1 and
// -inf middle becomes 0.5.
TEST(GammaCurve, ListValuesAreClamped) {
    Json list = neutralList(1);
    list[2] = 3.0;   // master middle
    list[4] = -0.2;  // red black
    list[9] = 1.2;   // green white
    list[10] = inf;  // blue black
    list[11] = -inf; // blue middle
    auto curve = decodePlist<GammaCurve>(plistBytes(list, PlistFormat::binary));
    EXPECT_EQ(curve.master.middle, 1.5f);
    EXPECT_EQ(curve.red.black, 0.0f);
    EXPECT_EQ(curve.green.white, 1.0f);
    EXPECT_EQ(curve.blue.black, 1.0f);
    EXPECT_EQ(curve.blue.middle, 0.5f);
}

TEST(GammaCurve, ListFailures) {
    Json eleven = Json::array({0, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1});
    Json text = neutralList(1);
    text[5] = "1";
    Json nanValue = neutralList(1);
    nanValue[7] = std::numeric_limits<double>::quiet_NaN();
    // The list fails with twelve numbers, a string element, an object, or an empty array.
    for (const Json& bad : {eleven, text, Json::object(), Json::array()})
        EXPECT_THROW(fromTree<GammaCurve>(bad), CodingError) << bad.dump();
    // JSON text cannot hold a NaN; a property list can, and the value reads as neutral.
    EXPECT_EQ(decodePlist<GammaCurve>(plistBytes(nanValue, PlistFormat::binary)).red.black, 0.0f);
}

TEST(GammaCurve, PropertyListForm) {
    GammaCurve curve;
    curve.blendingMode = GammaBlendingMode::absolute;
    curve.red = {0.1f, 1.2f, 0.9f};
    // The dictionary form keys each channel by name, while the mode stays numeric (0 for
    // absolute). Both property list formats round-trip it.
    Json dictionary = curve.propertyList();
    EXPECT_EQ(dictionary["blendingMode"], 0);
    EXPECT_EQ(dictionary["red"], Json::parse(R"({"black":0.1,"middle":1.2,"white":0.9})"));
    EXPECT_EQ(dictionary["master"], Json::parse(R"({"black":0.0,"middle":1.0,"white":1.0})"));
    for (auto format : {PlistFormat::binary, PlistFormat::xml})
        EXPECT_EQ(GammaCurve::fromPropertyList(parsePlist(plistBytes(dictionary, format))), curve);
}

TEST(GammaCurve, PropertyListReadingNeverFails) {
    struct Case {
        const char* dictionary;
        GammaCurve expected;
    };
    GammaCurve absolute;
    absolute.blendingMode = GammaBlendingMode::absolute;
    GammaCurve middleClamped = absolute;
    middleClamped.green.middle = 0.5f;
    GammaCurve blackClamped = GammaCurve::identity();
    blackClamped.blue.black = 0;
    // In the dictionary form only the integer 1 gives relative. The values 2, 1.0, "1" and a
    // missing mode all give absolute, the reverse of the list form. Channel values are clamped,
    // and a wrong-typed channel or value takes the neutral one.
    Case cases[] = {
        {R"({"blendingMode":1})", GammaCurve::identity()},
        {R"({"blendingMode":2})", absolute},
        {R"({"blendingMode":1.0})", absolute},
        {R"({"blendingMode":"1"})", absolute},
        {R"({})", absolute},
        {R"({"green":{"middle":0.2}})", middleClamped},
        {R"({"blendingMode":1,"blue":{"black":-1}})", blackClamped},
        {R"({"blendingMode":1,"red":[1,2],"master":{"black":"x","white":true}})", GammaCurve::identity()},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(GammaCurve::fromPropertyList(Json::parse(text)), expected) << text;
    // A non-dictionary input still yields a curve, the absolute neutral one, instead of throwing.
    EXPECT_EQ(GammaCurve::fromPropertyList(Json::array()), absolute);

    Json withNaN = Json::parse(R"({"blendingMode":1,"red":{}})");
    withNaN["red"]["middle"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(GammaCurve::fromPropertyList(parsePlist(plistBytes(withNaN, PlistFormat::binary))),
              GammaCurve::identity());
}

TEST(GammaCurve, Equality) {
    GammaCurve a, b;
    b.blendingMode = GammaBlendingMode::absolute;
    EXPECT_NE(a, b);
    GammaCurve withNaN;
    withNaN.red.white = floatNaN;
    // Float comparison makes a curve holding NaN unequal to itself. Saved curves also compare
    // their names.
    EXPECT_NE(withNaN, withNaN);
    EXPECT_NE((SavedGammaCurve{"A", a}), (SavedGammaCurve{"B", a}));
    EXPECT_EQ((SavedGammaCurve{"A", a}), (SavedGammaCurve{"A", a}));
}

TEST(SavedGammaCurve, KeyedWithTheListInside) {
    SavedGammaCurve preset{"Warm", GammaCurve::identity()};
    EXPECT_EQ(encodeJSON(preset),
              R"({"name":"Warm","gamma":[1,0.0,1.0,1.0,0.0,1.0,1.0,0.0,1.0,1.0,0.0,1.0,1.0]})");
    EXPECT_EQ(decodeJSON<SavedGammaCurve>(encodeJSON(preset)), preset);
    // The keyed preset requires both name and gamma, with the thirteen-number list inside.
    EXPECT_THROW(decodeJSON<SavedGammaCurve>(R"({"name":"Warm"})"), CodingError);
    EXPECT_THROW(decodeJSON<SavedGammaCurve>(R"({"gamma":[1,0,1,1,0,1,1,0,1,1,0,1,1]})"), CodingError);
}

TEST(GammaValues, KeyedFormReadsWithoutClamping) {
    // The keyed triple is stored as read, so -1, 3 and 2 survive with no clamping, but all three
    // keys are required.
    auto values = decodeJSON<GammaValues>(R"({"black":-1,"middle":3,"white":2})");
    EXPECT_EQ(values, (GammaValues{-1, 3, 2}));
    EXPECT_THROW(decodeJSON<GammaValues>(R"({"black":0,"middle":1})"), CodingError);
    // Past a float's range: not finite, so neutral.
    EXPECT_EQ(decodeJSON<GammaValues>(R"({"black":0,"middle":1,"white":1e300})").white, 1.0f);
}

} // namespace
} // namespace tandrel

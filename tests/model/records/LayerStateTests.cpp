// The layer record: exact keyed form (present fields only, in field order), lenient reading of
// absent, null and unknown keys, failure of the whole record on a wrong type or a non-finite
// number, and the merge rule (present fields replace, visibility merges, seek never merges).
#include "model/foundation/coding/Coding.h"
#include "model/records/LayerState.h"
#include "model/records/RecordMerge.h"
#include "model/records/SlideData_v1.h"

#include <gtest/gtest.h>

#include <limits>

namespace tandrel {
namespace {

TEST(LayerState, WritesOnlyPresentFieldsInFieldOrder) {
    LayerState layer;
    layer.alpha = 0.5;
    layer.kind = LayerKind::videoFile;
    // Keys follow field order, not the order they were set, so kind comes before alpha. An empty
    // record writes {} and reads back equal.
    EXPECT_EQ(encodeJSON(layer), R"({"kind":"videoFile","alpha":0.5})");
    EXPECT_EQ(encodeJSON(LayerState::empty()), "{}");
    EXPECT_EQ(decodeJSON<LayerState>("{}"), LayerState::empty());
}

TEST(LayerState, ReadsLeniently) {
    // A null counts as absent and an unknown key is ignored. Unknown enum raw values fall back
    // (blend 99 to normal, blurType 5 to no), and a short rectBox is filled from the default box.
    auto layer = decodeJSON<LayerState>(
        R"({"name":null,"future":[1,2],"blend":99,"blurType":5,"rectBox":[0.1,0.2],"play":-1,"alpha":1})");
    EXPECT_FALSE(layer.name);
    EXPECT_EQ(layer.blend, LayerBlending::normal);
    EXPECT_EQ(layer.blurType, BlurType::no);
    EXPECT_EQ(layer.rectBox, (LayerRect{0.1, 0.2, 0.5, 0.5}));
    EXPECT_EQ(layer.play, LayerPlaybackDirection::backward);
    EXPECT_EQ(layer.alpha, 1.0);
    EXPECT_EQ(decodeJSON<LayerState>(R"({"blurType":-2})").blurType, BlurType::no);
    EXPECT_EQ(decodeJSON<LayerState>(R"({"rectBox":[]})").rectBox, LayerRect::defaultValue());
}

TEST(LayerState, AWrongTypeFailsTheWholeRecord) {
    // Each case fails the whole record, even next to a valid field: a string where a number or
    // case is stored, a wrong map or list shape, a short gamma list, a fractional videoDelay, and
    // a top-level array.
    const char* cases[] = {
        R"({"kind":"videoFile","blend":"multiply"})",
        R"({"alpha":"0.5"})",
        R"({"visibleOn":{"P1":1}})",
        R"({"visibleOn":["P1"]})",
        R"({"skewBox":[0,"x"]})",
        R"({"gamma":[1,0,1,1]})",
        R"({"videoDelay":2.5})",
        R"({"keepStreamAlive":"yes"})",
        R"({"orient":"1"})",
        R"({"fillMode":"aspectFit"})",
        R"([])",
    };
    for (const char* text : cases)
        EXPECT_THROW(decodeJSON<LayerState>(text), CodingError) << text;
}

TEST(LayerState, NonFiniteNumbersFromPropertyListsAreDropped) {
    // For each key, NaN (binary) and infinity (XML) drop the field, leaving only the name. A
    // finite 1e300 is dropped from rate too, because it is past the float range.
    for (const char* key : {"alpha", "seek", "rate", "volume", "inTimeTrim", "temp"}) {
        Json tree = {{"name", "L"}};
        tree[key] = std::numeric_limits<double>::quiet_NaN();
        EXPECT_EQ(encodeJSON(decodePlist<LayerState>(plistBytes(tree, PlistFormat::binary))),
                  R"({"name":"L"})")
            << key;
        tree[key] = std::numeric_limits<double>::infinity();
        EXPECT_EQ(encodeJSON(decodePlist<LayerState>(plistBytes(tree, PlistFormat::xml))), R"({"name":"L"})")
            << key;
    }
    // Too large for a 32-bit rate.
    Json huge = {{"rate", 1e300}};
    EXPECT_FALSE(decodePlist<LayerState>(plistBytes(huge, PlistFormat::binary)).rate);
}

TEST(LayerState, FillModeInheritsOrHoldsACase) {
    // -1 reads as a present fillMode with no case, which means inherit. It writes back as -1, and
    // merging it replaces an aspectFill case.
    auto inherit = decodeJSON<LayerState>(R"({"fillMode":-1})");
    ASSERT_TRUE(inherit.fillMode);
    EXPECT_FALSE(inherit.fillMode->value);
    auto fill = decodeJSON<LayerState>(R"({"fillMode":1})");
    EXPECT_EQ(fill.fillMode->value, FillMode::aspectFill);
    EXPECT_EQ(encodeJSON(inherit), R"({"fillMode":-1})");

    // An inheriting change is a present value and replaces a case.
    fill.coalesce(inherit);
    EXPECT_EQ(fill, inherit);
}

TEST(LayerState, MergeRule) {
    LayerState record;
    record.visibleOn = IdentifierMap<bool>{{"A", true}, {"B", false}};
    record.rectBox = LayerRect{-1, -1, 1, 1};
    record.name = "kept";
    LayerState change;
    change.visibleOn = IdentifierMap<bool>{{"B", true}};
    change.rectBox = LayerRect::defaultValue();
    change.seek = 12.0;
    change.volume = 0.25f;
    // visibleOn merges per key, so B turns true and A stays. rectBox and volume are replaced, seek
    // is not carried into the existing record, and the absent name stays "kept".
    record.coalesce(change);
    EXPECT_EQ(record.visibleOn, (IdentifierMap<bool>{{"A", true}, {"B", true}}));
    EXPECT_EQ(record.rectBox, LayerRect::defaultValue());
    EXPECT_FALSE(record.seek);
    EXPECT_EQ(record.volume, 0.25f);
    EXPECT_EQ(record.name, "kept");

    auto before = record;
    // Merging an empty record changes nothing.
    record.coalesce(LayerState::empty());
    EXPECT_EQ(record, before);
}

TEST(LayerState, SeekTravelsOnlyIntoANewEntry) {
    LayerState jump;
    jump.seek = 4.0;
    std::optional<IdentifierMap<LayerState>> layers = IdentifierMap<LayerState>{{"old", LayerState::empty()}};
    // The map merge keeps seek only for a newly added entry. The existing "old" entry merges
    // without it, and "new" is inserted whole with seek 4.
    coalesce(layers, std::optional(IdentifierMap<LayerState>{{"old", jump}, {"new", jump}}));
    EXPECT_FALSE(layers->at("old").seek);
    EXPECT_EQ(layers->at("new").seek, 4.0);
}

TEST(LayerState, EqualityCoversEveryFieldAndMapsInAnyOrder) {
    LayerState a;
    a.seek = 1;
    EXPECT_NE(a, LayerState::empty());
    LayerState nan;
    nan.alpha = std::numeric_limits<double>::quiet_NaN();
    // alpha compares as a double, so NaN makes the record unequal to itself. Maps compare by
    // content, whatever the insertion order.
    EXPECT_NE(nan, nan);
    LayerState ab, ba;
    ab.visibleOn = IdentifierMap<bool>{{"A", true}, {"B", false}};
    ba.visibleOn = IdentifierMap<bool>{{"B", false}, {"A", true}};
    EXPECT_EQ(ab, ba);
    ba.visibleOn->at("A") = false;
    EXPECT_NE(ab, ba);
}

TEST(LayerState, FromLegacySlide) {
    auto slide = decodeJSON<SlideData_v1>(
        R"({"kind":"hologram","identifier":"S","name":"N","scalingMode":"fit","loop":false,"inTimeTrim":2.5})");
    // The unknown slide kind becomes blank, the identifier is not carried over, "fit" appears as
    // layout 0 and loop false as end 3. name and inTimeTrim carry over unchanged.
    auto layer = LayerState::fromSlideDataV1(slide);
    EXPECT_EQ(encodeJSON(layer), R"({"name":"N","layout":0,"kind":"blank","end":3,"inTimeTrim":2.5})");
}

} // namespace
} // namespace tandrel

// Cue records and item identifiers: required and optional keys, equality that tells an absent
// cue from an empty one, and the cue mark's name-only merge.
#include "model/foundation/coding/Coding.h"
#include "model/records/CueData.h"
#include "model/records/CueMarkState.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// Both keys are required: a missing name or a null name fails with CodingError.
TEST(CueData, BothKeysAreRequired) {
    CueData cue{"c1", "Finale"};
    EXPECT_EQ(encodeJSON(cue), R"({"identifier":"c1","name":"Finale"})");
    EXPECT_EQ(decodeJSON<CueData>(encodeJSON(cue)), cue);
    EXPECT_THROW(decodeJSON<CueData>(R"({"identifier":"c1"})"), CodingError);
    EXPECT_THROW(decodeJSON<CueData>(R"({"identifier":"c1","name":null})"), CodingError);
}

TEST(ItemID, OptionalKeysAndEquality) {
    // Unset keys are left out when encoding, so the empty identifier encodes as {}.
    EXPECT_EQ(encodeJSON(ItemID{.slide = "s"}), R"({"slide":"s"})");
    EXPECT_EQ(encodeJSON(ItemID{}), "{}");
    EXPECT_EQ(decodeJSON<ItemID>(R"({"slide":"s"})"), ItemID{.slide = "s"});
    EXPECT_EQ(decodeJSON<ItemID>("{}"), ItemID{});
    ItemID absentCue{.slide = "s"};
    ItemID emptyCue{.slide = "s", .cue = ""};
    // An empty cue text is not an absent cue, yet the identifier still counts as a slide and not
    // as a cue mark.
    EXPECT_NE(absentCue, emptyCue);
    EXPECT_TRUE(emptyCue.isSlide());
    EXPECT_FALSE(emptyCue.isCueMark());
    EXPECT_TRUE((ItemID{.cue = "c"}).isCueMark());
    // key gives the slide text when both are set, and nothing when neither is.
    EXPECT_EQ((ItemID{.slide = "s", .cue = "c"}).key(), "s");
    EXPECT_FALSE(ItemID{}.key());
}

// Merging keeps "Act 2" against a change with no name, while an explicit empty name is taken as
// given.
TEST(CueMarkState, NameOnlyMerge) {
    CueMarkState named{"Act 2"};
    named.coalesce(CueMarkState::empty());
    EXPECT_EQ(named.name, "Act 2");
    CueMarkState empty;
    empty.coalesce(CueMarkState{""});
    EXPECT_EQ(empty.name, "");
    EXPECT_EQ(encodeJSON(CueMarkState::empty()), "{}");
    EXPECT_THROW(decodeJSON<CueMarkState>(R"({"name":5})"), CodingError);
    // A null name reads as no name and unknown keys are ignored, but a numeric name throws.
    EXPECT_EQ(decodeJSON<CueMarkState>(R"({"name":null,"other":1})"), CueMarkState::empty());
}

} // namespace
} // namespace tandrel

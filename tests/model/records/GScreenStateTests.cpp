// Screen states: a fresh state carries only the process's realm, reading never adopts it, and
// merging follows the position, composition, layer and command rules. Malformed states from
// peers fail as a whole.
#include "model/foundation/coding/Coding.h"
#include "model/records/GScreenState.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// fresh() sets seqrealm and nothing else, so the encoded form holds one key. The realm lies
// between 1 and 99998, and it is the same for every call in the process because it equals
// processSequenceRealm().
TEST(GScreenState, FreshStateCarriesOnlyTheProcessRealm) {
    auto state = GScreenState::fresh();
    ASSERT_TRUE(state.seqrealm);
    EXPECT_GE(*state.seqrealm, 1);
    EXPECT_LE(*state.seqrealm, 99998);
    EXPECT_EQ(encodeJSON(state), R"({"seqrealm":)" + std::to_string(*state.seqrealm) + "}");
    EXPECT_EQ(GScreenState::fresh().seqrealm, state.seqrealm);
    EXPECT_EQ(processSequenceRealm(), *state.seqrealm);

    // A state read from outside carries the sender's realm or none, never ours.
    EXPECT_EQ(decodeJSON<GScreenState>("{}"), GScreenState{});
    EXPECT_FALSE(decodeJSON<GScreenState>("{}").seqrealm);
}

// coalesce drops the earlier seek when a later state brings a new slideNumber, unless that state
// also carries its own seek. For example, slide 3 at 12.5 merged with slide 4 gives slide 4 with
// no seek, and merged with slide 4 at 1.5 gives seek 1.5.
TEST(GScreenState, NewSlideDropsThePosition) {
    GScreenState earlier{.slideNumber = 3, .seek = 12.5};
    GScreenState merged = earlier;
    merged.coalesce(GScreenState{.slideNumber = 4});
    EXPECT_EQ(merged.slideNumber, 4);
    EXPECT_FALSE(merged.seek);

    merged = earlier;
    merged.coalesce(GScreenState{.slideNumber = 4, .seek = 1.5});
    EXPECT_EQ(merged.seek, 1.5);

    // Other fields never unset anything.
    merged = earlier;
    merged.coalesce(GScreenState{.playing = false, .trackID = "/id"});
    EXPECT_EQ(merged.slideNumber, 3);
    EXPECT_EQ(merged.seek, 12.5);
    EXPECT_EQ(merged.playing, false);
}

// A later composition always clears slideNumber and seek. It is stored only when the earlier state
// holds no compstate, so here it is dropped, while on a plain state it is stored, and a
// slideNumber sent with it (5) survives.
TEST(GScreenState, NewCompositionDropsSlideAndSeekEvenWhenNotTaken) {
    CompositionFileData legacy{.formatVersion = 0};
    GScreenState earlier{
        .compstate = CompositionState{.mediaBase = "http://a/"}, .slideNumber = 2, .seek = 3};
    earlier.coalesce(GScreenState{.compstate = CompositionState{.mediaBase = "http://b/"}});
    EXPECT_EQ(earlier.compstate->mediaBase, "http://b/");
    earlier.coalesce(GScreenState{.composition = legacy});
    EXPECT_FALSE(earlier.slideNumber);
    EXPECT_FALSE(earlier.seek);
    EXPECT_FALSE(earlier.composition); // the compstate wins on the player anyway

    GScreenState plain{.slideNumber = 2};
    plain.coalesce(GScreenState{.composition = legacy, .slideNumber = 5});
    EXPECT_EQ(plain.composition, legacy);
    EXPECT_EQ(plain.slideNumber, 5);
}

// The layers maps merge per key, but each entry is replaced whole. A loses its seek 5 to the empty
// incoming entry, B is added and C stays. A state with no map takes the incoming one.
TEST(GScreenState, LayersReplaceEntriesAsWholes) {
    GScreenState earlier{.layers = IdentifierMap<GLayerState>{{"A", {.seek = 5}}, {"C", {.seek = 1}}}};
    earlier.coalesce(GScreenState{.layers = IdentifierMap<GLayerState>{{"A", {}}, {"B", {.seek = 2}}}});
    EXPECT_EQ(earlier.layers,
              (IdentifierMap<GLayerState>{{"A", {}}, {"B", {.seek = 2}}, {"C", {.seek = 1}}}));
    GScreenState none;
    none.coalesce(GScreenState{.layers = IdentifierMap<GLayerState>{{"B", {.seek = 2}}}});
    EXPECT_EQ(none.layers->size(), 1u);
}

// run merges as a set union, and a change that carries no run leaves the earlier commands as they
// were.
TEST(GScreenState, RunCommandsAccumulate) {
    GScreenState earlier{.run = std::set<std::string>{"/continueLoading"}};
    GScreenState kept = earlier;
    kept.coalesce(GScreenState{.gridPos = 1});
    EXPECT_EQ(kept.run, std::set<std::string>{"/continueLoading"});
    earlier.coalesce(GScreenState{.run = std::set<std::string>{"/clearCacheAndReload"}});
    EXPECT_EQ(earlier.run, (std::set<std::string>{"/continueLoading", "/clearCacheAndReload"}));
}

// Each field set in the later state replaces the earlier value. The sequence fields are included
// too: seqclock 10 becomes 20 and seqrealm 7 becomes 8.
TEST(GScreenState, LaterSetValuesWinEverywhere) {
    GScreenState earlier{.temp = 1, .seqclock = 10, .seqrealm = 7, .run = {}};
    GScreenState later{.gamma = GammaCurve{},
                       .layout = CanvasLayout::marginBox,
                       .temp = -1,
                       .blurType = BlurType_v1::fog,
                       .refreshRate = RefreshRate::fps50,
                       .seqclock = 20,
                       .seqrealm = 8};
    earlier.coalesce(later);
    EXPECT_EQ(earlier.temp, -1);
    EXPECT_EQ(earlier.seqclock, 20);
    EXPECT_EQ(earlier.seqrealm, 8);
    EXPECT_EQ(earlier.layout, CanvasLayout::marginBox);
    EXPECT_EQ(earlier.blurType, BlurType_v1::fog);
    EXPECT_EQ(earlier.refreshRate, RefreshRate::fps50);
    EXPECT_TRUE(earlier.gamma);
}

TEST(GScreenState, Equality) {
    EXPECT_NE((GScreenState{.seqclock = 1}), (GScreenState{.seqclock = 2}));
    // Sets and maps compare by content, so list and key order in the text make no difference.
    EXPECT_EQ(decodeJSON<GScreenState>(R"({"run":["/b","/a"],"layers":{"X":{},"Y":{"seek":1}}})"),
              decodeJSON<GScreenState>(R"({"layers":{"Y":{"seek":1},"X":{}},"run":["/a","/b"]})"));
}

// Unknown raw values fall back per type: "stripes" reads as transparent, fillMode 9 as aspectFit,
// blurBorder 5 as stretch. orient keeps the raw 4096 as it was, and the unknown key is ignored.
TEST(GScreenState, ReadsLenientlyWhereTheValuesAllow) {
    auto state = decodeJSON<GScreenState>(
        R"({"content":"stripes","fillMode":9,"blurBorder":5,"layout":4,"slice":3,"orient":4096,"unknown":1})");
    EXPECT_EQ(state.content, ContentMode::transparent);
    EXPECT_EQ(state.fillMode, FillMode::aspectFit);
    EXPECT_EQ(state.blurBorder, BlurBorder::stretch);
    EXPECT_EQ(state.layout, CanvasLayout::fillScreen);
    EXPECT_EQ(state.slice, ScreenSlicing::no);
    EXPECT_EQ(state.orient->rawValue, 4096);
}

TEST(GScreenState, MalformedStatesFail) {
    // Each message fails whole. The reasons are: blurType 2 (the two-case type has no default), a
    // refresh rate given as a string or as the plain number 60, a string seek, a boolean layer
    // seek, a grid missing vGap, and margins sent as a string.
    for (const char* bad : {R"({"blurType":2})", R"({"refreshRate":"60.0"})", R"({"refreshRate":60})",
                            R"({"seek":"1"})", R"({"layers":{"A":{"seek":true}}})",
                            R"({"grid":{"rows":1,"cols":1,"hGap":0}})", R"({"margins":"0.1"})"})
        EXPECT_THROW(decodeJSON<GScreenState>(bad), CodingError) << bad;
}

TEST(GScreenState, MendsGridAndMarginsFromPeers) {
    // Out-of-range grid values are mended rather than rejected: rows 0 and cols 0.5 both become 1.
    // A NaN margin, which only a property list can carry, gives the default margins.
    auto state = decodeJSON<GScreenState>(R"({"grid":{"rows":0,"cols":0.5,"hGap":0,"vGap":0}})");
    EXPECT_EQ(state.grid, (SliceGrid{1, 1, 0, 0}));
    Json tree = Json::object();
    tree["margins"] = Json::array({std::numeric_limits<double>::quiet_NaN()});
    EXPECT_EQ(decodePlist<GScreenState>(plistBytes(tree, PlistFormat::binary)).margins, PlayerMargin{});
}

TEST(GMultiScreenState, BothFieldsRequired) {
    auto multi =
        decodeJSON<GMultiScreenState>(R"({"ids":{"N1":["A","B"],"N2":[]},"state":{"playing":true}})");
    EXPECT_EQ(multi.ids["N1"], (std::set<std::string>{"A", "B"}));
    EXPECT_TRUE(multi.ids["N2"].empty());
    EXPECT_EQ(multi.state.playing, true);
    // Both ids and state must be present, and each ids value must be a list, though an empty list
    // is allowed.
    for (const char* bad : {R"({"ids":{}})", R"({"state":{}})", R"({"ids":{"N1":"A"},"state":{}})"})
        EXPECT_THROW(decodeJSON<GMultiScreenState>(bad), CodingError) << bad;
}

TEST(GMultiScreenState, RepeatedSetElementsReadAsOneInEveryForm) {
    // Sets travel as lists in no particular order: a repeat is the same set, not a damaged message.
    const Json tree = Json::parse(
        R"([{"ids":{"N1":["A","B","A"]},"state":{"run":["/continueLoading","/continueLoading"]}}])");
    // The same tree goes through JSON text and a binary property list, and both paths must fold
    // the repeats.
    auto fromJson = decodeJSON<std::vector<GMultiScreenState>>(jsonText(tree));
    auto fromPlist = decodePlist<std::vector<GMultiScreenState>>(plistBytes(tree, PlistFormat::binary));
    for (const auto& states : {fromJson, fromPlist}) {
        ASSERT_EQ(states.size(), 1u);
        EXPECT_EQ(states[0].ids.at("N1"), (std::set<std::string>{"A", "B"}));
        EXPECT_EQ(states[0].state.run, (std::set<std::string>{"/continueLoading"}));
    }
}

} // namespace
} // namespace tandrel

// Legacy slides, tracks and composition file records: required keys, unknown kinds written back
// byte for byte, the upgrade to a slide with one base layer, and the conversion of all tracks
// into one composition state.
#include "model/foundation/coding/Coding.h"
#include "model/records/CompositionFileData.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// A complete legacy slide that UpgradesToOneBaseLayer encodes again and compares as text, so its
// keys must stay in the order the encoder writes them.
constexpr const char* intro =
    R"({"kind":"videoFile","identifier":"S1","name":"Intro","mediaIdentifier":"clip.mov","loop":true})";

// Builds a slide whose name is "n " plus the identifier and whose loop is true; identifier and
// kind are spliced into the JSON unescaped, so they must not hold quotes or backslashes.
SlideData_v1 legacySlide(const std::string& identifier, const std::string& kind = "videoFile") {
    return decodeJSON<SlideData_v1>(R"({"kind":")" + kind + R"(","identifier":")" + identifier +
                                    R"(","name":"n )" + identifier + R"(","loop":true})");
}

// The upgrade gives one base layer keyed by the identifier plus "~L" (S1 becomes "S1~L"), which
// takes the slide's name, kind and media; a looping slide gives end 0.
TEST(SlideData_v1, UpgradesToOneBaseLayer) {
    auto slide = decodeJSON<SlideData_v1>(intro);
    EXPECT_EQ(encodeJSON(slide), intro);
    auto state = slide.upgraded();
    EXPECT_EQ(encodeJSON(state),
              R"({"name":"Intro","bases":["S1~L"],"base":{"S1~L":)"
              R"({"name":"Intro","layout":0,"kind":"videoFile","media":"clip.mov","end":0}}})");

    // Turning loop off makes the single layer end on showLastFrame instead.
    slide.loop = false;
    EXPECT_EQ(slide.upgraded().base->at("S1~L").end, LayerEnding::showLastFrame);
    // scalingMode and trackID do not reach the upgraded state, so a slide that differs only in
    // them upgrades to an equal state.
    auto elsewhere = slide;
    elsewhere.scalingMode = "fill";
    elsewhere.trackID = "T";
    EXPECT_EQ(elsewhere.upgraded(), slide.upgraded());
}

// "blank" and the unrecognised "Hologram" both upgrade to a state with only a name and no base
// layers, while "info" still gets a layer, of kind info.
TEST(SlideData_v1, KindsWithoutALayer) {
    for (const char* kind : {"blank", "Hologram"}) {
        auto state = legacySlide("S", kind).upgraded();
        EXPECT_EQ(encodeJSON(state), R"({"name":"n S","bases":[],"base":{}})") << kind;
    }
    auto info = legacySlide("S", "info").upgraded();
    EXPECT_EQ(info.base->at("S~L").kind, LayerKind::info);
}

TEST(SlideData_v1, UnknownKindIsWrittenBackByteForByte) {
    const char* text =
        R"({"kind":"holo\u00e9gram 🎥","identifier":"S","name":"N","loop":false,"keepStreamAlive":true})";
    auto slide = decodeJSON<SlideData_v1>(text);
    EXPECT_EQ(slide.kind(), LayerKind::blank);
    EXPECT_EQ(encodeJSON(slide),
              R"({"kind":"holoégram 🎥","identifier":"S","name":"N","loop":false,"keepStreamAlive":true})");
    // The raw kind and the extra keepStreamAlive field also survive a property list round trip;
    // the raw kind counts in equality, so a real "blank" slide differs.
    auto plist = encodePlist(slide);
    EXPECT_EQ(decodePlist<SlideData_v1>(plist), slide);
    EXPECT_NE(slide, legacySlide("S", "blank"));
}

// Each case either lacks one of kind, identifier, name or loop, or gives kind or inTimeTrim the
// wrong type, and each must throw.
TEST(SlideData_v1, RequiredKeysAndTypes) {
    const char* cases[] = {
        R"({"identifier":"S","name":"N","loop":true})",
        R"({"kind":"blank","name":"N","loop":true})",
        R"({"kind":"blank","identifier":"S","loop":true})",
        R"({"kind":"blank","identifier":"S","name":"N"})",
        R"({"kind":7,"identifier":"S","name":"N","loop":true})",
        R"({"kind":"blank","identifier":"S","name":"N","loop":true,"inTimeTrim":"2"})",
    };
    for (const char* text : cases)
        EXPECT_THROW(decodeJSON<SlideData_v1>(text), CodingError) << text;
    // JSON text cannot hold NaN, so the tree goes through a binary property list; there a NaN trim
    // leaves outTimeTrim absent instead of failing the record.
    Json nanTrim = parseJsonText(intro);
    nanTrim["outTimeTrim"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(decodePlist<SlideData_v1>(plistBytes(nanTrim, PlistFormat::binary)).outTimeTrim);
}

// An empty track still writes all three keys; a missing slides key throws, and so does a listed
// slide that lacks its required keys.
TEST(SlideTrackData, AllKeysRequired) {
    SlideTrackData empty{"", "", {}};
    EXPECT_EQ(encodeJSON(empty), R"({"identifier":"","name":"","slides":[]})");
    EXPECT_EQ(decodeJSON<SlideTrackData>(encodeJSON(empty)), empty);
    EXPECT_THROW(decodeJSON<SlideTrackData>(R"({"identifier":"","name":""})"), CodingError);
    EXPECT_THROW(decodeJSON<SlideTrackData>(R"({"identifier":"","name":"","slides":[{"kind":"blank"}]})"),
                 CodingError);
}

// Both absent tracks and a single empty track give an empty items list.
TEST(CompositionFileData, MakeContentsGathersEveryTrack) {
    CompositionFileData file;
    EXPECT_EQ(encodeJSON(file.makeContents()), R"({"items":[]})");
    file.tracks.emplace();
    EXPECT_EQ(encodeJSON(file.makeContents()), R"({"items":[]})");

    // Items follow track order, then slide order, and the empty T0 adds nothing; "A" appears in T1
    // and T2 but is listed once, and the upgrade of T2's imageFile slide is the one kept in the
    // slide map.
    auto laterA = legacySlide("A", "imageFile");
    file.tracks = std::vector<SlideTrackData>{{"T1", "one", {legacySlide("A"), legacySlide("B")}},
                                              {"T0", "empty", {}},
                                              {"T2", "two", {legacySlide("C"), laterA}}};
    auto state = file.makeContents();
    EXPECT_EQ(state.items, (OrderedSet<ItemID>{{.slide = "A"}, {.slide = "B"}, {.slide = "C"}}));
    EXPECT_EQ(state.slide->size(), 3u);
    EXPECT_EQ(state.slide->at("A"), laterA.upgraded());
    EXPECT_FALSE(state.overlays);
    EXPECT_FALSE(state.cueMark);
    EXPECT_FALSE(state.mediaBase);
}

// A round trip keeps equality; track order counts in equality, and absent tracks differ from an
// empty list.
TEST(CompositionFileData, CodingAndEquality) {
    CompositionFileData file;
    file.tracks = std::vector<SlideTrackData>{{"T1", "one", {}}, {"T2", "two", {}}};
    auto back = decodeJSON<CompositionFileData>(encodeJSON(file));
    EXPECT_EQ(back, file);
    CompositionFileData swapped;
    swapped.tracks = std::vector<SlideTrackData>{{"T2", "two", {}}, {"T1", "one", {}}};
    EXPECT_NE(swapped, file);
    CompositionFileData absent, empty;
    empty.tracks.emplace();
    EXPECT_NE(absent, empty);

    // A composition without formatVersion throws, as does formatVersion 0 with an empty
    // composition; formatVersion 0 with a gamma array decodes.
    EXPECT_THROW(decodeJSON<CompositionFileData>(R"({"composition":{"gamma":[1,0,1,1,0,1,1,0,1,1,0,1,1]}})"),
                 CodingError);
    EXPECT_THROW(decodeJSON<CompositionFileData>(R"({"formatVersion":0,"composition":{}})"), CodingError);
    EXPECT_NO_THROW(decodeJSON<CompositionFileData>(
        R"({"formatVersion":0,"composition":{"gamma":[1,0,1,1,0,1,1,0,1,1,0,1,1]}})"));
}

} // namespace
} // namespace tandrel

// Layer and model enumerations: raw values are the stored form; an unknown raw value reads as the
// type's default, a value of the wrong type fails, and the two-case blur type has no default.
#include "model/foundation/coding/Coding.h"
#include "model/records/LayerEnumerations.h"
#include "model/records/ModelEnumerations.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

template <class E> E readJSON(const char* text) {
    return fromTree<E>(parseJsonText(text));
}

// Two forms of unknown input read as the type's default case: string raw values that name no case,
// like "Blank", and integers past the known cases. For example, blending 22 is luminosity, but 23
// and -1 fall back to normal.
TEST(Enumerations, UnknownRawValuesReadAsTheDefault) {
    EXPECT_EQ(readJSON<LayerKind>(R"("blank")"), LayerKind::blank);
    EXPECT_EQ(readJSON<LayerKind>(R"("Blank")"), LayerKind::blank);
    EXPECT_EQ(readJSON<LayerKind>(R"("imageFile")"), LayerKind::imageFile);
    EXPECT_EQ(readJSON<LayerBlending>("22"), LayerBlending::luminosity);
    EXPECT_EQ(readJSON<LayerBlending>("23"), LayerBlending::normal);
    EXPECT_EQ(readJSON<LayerBlending>("-1"), LayerBlending::normal);
    // For the blur type, -2 is itself the case no and -1 names nothing, so both read as no, while
    // 0 is lens.
    EXPECT_EQ(readJSON<BlurType>("-2"), BlurType::no);
    EXPECT_EQ(readJSON<BlurType>("-1"), BlurType::no);
    EXPECT_EQ(readJSON<BlurType>("0"), BlurType::lens);
    EXPECT_EQ(readJSON<BlurBorder>("2"), BlurBorder::stretch);
    EXPECT_EQ(readJSON<GammaBlendingMode>("-1"), GammaBlendingMode::relative);
    // For playback direction, -1 is backward, and both -2 and 2 are unknown, so they fall back to
    // forward.
    EXPECT_EQ(readJSON<LayerPlaybackDirection>("-1"), LayerPlaybackDirection::backward);
    EXPECT_EQ(readJSON<LayerPlaybackDirection>("-2"), LayerPlaybackDirection::forward);
    EXPECT_EQ(readJSON<LayerPlaybackDirection>("2"), LayerPlaybackDirection::forward);
    EXPECT_EQ(readJSON<LayerEnding>("4"), LayerEnding::loop);
    // The empty string is the stored form of playback, and "/ID" matches no case, so it also reads
    // as playback. The lowercase "/id" names the id track, so raw matching is not case-blind.
    EXPECT_EQ(readJSON<SpecialTrack>(R"("")"), SpecialTrack::playback);
    EXPECT_EQ(readJSON<SpecialTrack>(R"("/blank")"), SpecialTrack::blank);
    EXPECT_EQ(readJSON<SpecialTrack>(R"("/ID")"), SpecialTrack::playback);
    // Read as a bare value, the inherit marker of a fill mode names no case.
    EXPECT_EQ(readJSON<FillMode>("-1"), FillMode::aspectFit);
    // A bare read turns -1 into the default aspectFit. Only a field that knows the inherit marker
    // keeps -1 apart from the cases.
    EXPECT_EQ(EnumCoding<FillMode>::inheritedRawValue, -1);
}

TEST(Enumerations, ValuesOfTheWrongTypeFail) {
    // Each input fails because its JSON kind doesn't match the stored form: a number for a
    // string-backed kind, a string for an integer-backed one, a boolean, and a fraction where an
    // integer is stored.
    EXPECT_THROW(readJSON<LayerKind>("3"), CodingError);
    EXPECT_THROW(readJSON<LayerBlending>(R"("normal")"), CodingError);
    EXPECT_THROW(readJSON<ContentMode>("true"), CodingError);
    EXPECT_THROW(readJSON<LayerEnding>("1.5"), CodingError);
}

TEST(Enumerations, EncodeAsTheBareRawValue) {
    // Encoding writes the raw value alone with no wrapper, so BlurType::no writes -2 and playback
    // writes the empty string.
    EXPECT_EQ(jsonText(toTree(LayerKind::videoNDI)), R"("videoNDI")");
    EXPECT_EQ(jsonText(toTree(BlurType::no)), "-2");
    EXPECT_EQ(jsonText(toTree(LayerBlending::exclusion)), "16");
    EXPECT_EQ(jsonText(toTree(SpecialTrack::playback)), R"("")");
    EXPECT_EQ(jsonText(toTree(ContentMode::grayscaleTargets)), R"("grayscaleTargets")");
}

TEST(Enumerations, TwoCaseBlurTypeHasNoDefault) {
    EXPECT_EQ(readJSON<BlurType_v1>("1"), BlurType_v1::fog);
    EXPECT_EQ(jsonText(toTree(BlurType_v1::fog)), "1");
    // Unlike BlurType, this type has no fallback case, so 2 and even -2 (which BlurType reads as
    // no) throw.
    EXPECT_THROW(readJSON<BlurType_v1>("2"), CodingError);
    EXPECT_THROW(readJSON<BlurType_v1>("-2"), CodingError);
}

TEST(Enumerations, TrackIdentifiersNameSpecialTracks) {
    // specialTrack maps a track identifier string, and anything that is not a special path, such
    // as an ordinary identifier, counts as playback.
    EXPECT_EQ(specialTrack("/id"), SpecialTrack::id);
    EXPECT_EQ(specialTrack("/blank"), SpecialTrack::blank);
    EXPECT_EQ(specialTrack(""), SpecialTrack::playback);
    EXPECT_EQ(specialTrack("Ab3xYz9"), SpecialTrack::playback);
}

} // namespace
} // namespace tandrel

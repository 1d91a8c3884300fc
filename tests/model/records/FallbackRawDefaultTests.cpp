// A fallback raw value keeps an unknown raw value verbatim, reads it as the default case, and
// writes it back unchanged; a raw value of the wrong type fails.
#include "model/foundation/coding/Coding.h"
#include "model/records/FallbackRawDefault.h"
#include "model/records/FallbackRawDefaultCoding.h"
#include "model/records/LayerEnumerations.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

using Kind = FallbackRawDefault<LayerKind>;

TEST(FallbackRawDefault, KnownAndUnknownRawValues) {
    auto known = fromTree<Kind>(parseJsonText(R"("videoFile")"));
    EXPECT_TRUE(known.isRecognised());
    EXPECT_EQ(known.wrappedValue(), LayerKind::videoFile);
    EXPECT_EQ(jsonText(toTree(known)), R"("videoFile")");

    auto unknown = fromTree<Kind>(parseJsonText(R"("hologram ✨")"));
    EXPECT_FALSE(unknown.isRecognised());
    EXPECT_EQ(unknown.wrappedValue(), LayerKind::blank);
    EXPECT_EQ(jsonText(toTree(unknown)), R"("hologram ✨")");

    EXPECT_THROW(fromTree<Kind>(parseJsonText("3")), CodingError);
}

TEST(FallbackRawDefault, EqualityAndHashFollowThePayload) {
    EXPECT_NE(Kind::fromRaw("x"), Kind(LayerKind::blank));
    EXPECT_NE(Kind::fromRaw("blank "), Kind(LayerKind::blank));
    EXPECT_EQ(Kind::fromRaw("blank"), Kind(LayerKind::blank));
    EXPECT_EQ(Kind::fromRaw("x"), Kind::fromRaw("x"));
    EXPECT_EQ(std::hash<Kind>{}(Kind::fromRaw("x")), std::hash<Kind>{}(Kind::fromRaw("x")));
    // Integer raw values are held too.
    auto ending = FallbackRawDefault<LayerEnding>::fromRaw(9);
    EXPECT_EQ(ending.wrappedValue(), LayerEnding::loop);
    EXPECT_EQ(jsonText(toTree(ending)), "9");
}

} // namespace
} // namespace tandrel

// Inheritable settings: one raw value, -1 for inherit; unknown raw values inherit rather than fail
// or turn into another case.

#include "model/foundation/Inheritable.h"
#include "model/foundation/InheritableCoding.h"
#include "model/foundation/coding/Coding.h"

#include <gtest/gtest.h>

namespace tandrel {

enum class Fill { fit, fill, stretch };

// Fill's raw values are 0, 1 and 2, and -1 stands for inherit. The tests below expect an unknown
// raw value such as 9 to decode as inherit, not as this fallback.
template <> struct EnumCoding<Fill> {
    static constexpr std::array cases{std::pair{Fill::fit, 0}, std::pair{Fill::fill, 1},
                                      std::pair{Fill::stretch, 2}};
    static constexpr Fill fallback = Fill::fit;
    static constexpr int inheritedRawValue = -1;
};

namespace {

// A record whose only field is an optional inheritable setting, so the setting can be run through
// JSON and property-list record coding.
struct Styled {
    std::optional<Inheritable<Fill>> fillMode;
    template <class Self, class V> static void describe(Self& self, V& v) { v("fillMode", self.fillMode); }
};

// The encoded form is the bare raw value with no wrapper: inherit gives -1 and Fill::fill gives 1,
// in the tree and in the JSON text alike.
TEST(Inheritable, EncodesAsOneRawValue) {
    EXPECT_EQ(toTree(Inheritable<Fill>{}), Json(-1));
    EXPECT_EQ(toTree(Inheritable<Fill>{Fill::fill}), Json(1));
    EXPECT_EQ(encodeJSON(Styled{Inheritable<Fill>{}}), R"({"fillMode":-1})");
}

TEST(Inheritable, DecodesInheritAndUnknownRawValuesAsInherit) {
    EXPECT_EQ(fromTree<Inheritable<Fill>>(Json(-1)), Inheritable<Fill>{});
    // 9 matches no case and is not -1, yet it reads as inherit, not as a failure or as fit.
    EXPECT_EQ(fromTree<Inheritable<Fill>>(Json(9)), Inheritable<Fill>{});
    EXPECT_EQ(fromTree<Inheritable<Fill>>(Json(2)), Inheritable<Fill>{Fill::stretch});
    // A value of the wrong type still fails, so only unknown numbers are forgiven.
    EXPECT_THROW(fromTree<Inheritable<Fill>>(Json("fill")), CodingError);
    EXPECT_THROW(decodeJSON<Styled>(R"({"fillMode":true})"), CodingError);

    Styled styled{Inheritable<Fill>{Fill::fill}};
    EXPECT_EQ(decodePlist<Styled>(encodePlist(styled)).fillMode, styled.fillMode);
}

TEST(Inheritable, CreationFromTheInheritRawValueFails) {
    // Here -1 is refused with nullopt, while an unknown 5 still gives inherit, as decoding does.
    EXPECT_EQ(Inheritable<Fill>::fromRawValue(-1), std::nullopt);
    EXPECT_EQ(Inheritable<Fill>::fromRawValue(1), Inheritable<Fill>{Fill::fill});
    EXPECT_EQ(Inheritable<Fill>::fromRawValue(5), Inheritable<Fill>{});
}

TEST(Inheritable, InheritingDiffersFromEverySetValue) {
    EXPECT_EQ(Inheritable<Fill>{}, Inheritable<Fill>{});
    for (Fill fill : {Fill::fit, Fill::fill, Fill::stretch}) {
        EXPECT_NE(Inheritable<Fill>{}, Inheritable<Fill>{fill});
        // A set value hashes like its bare enumeration value.
        EXPECT_EQ(std::hash<Inheritable<Fill>>{}(Inheritable<Fill>{fill}), std::hash<Fill>{}(fill));
    }
}

} // namespace
} // namespace tandrel

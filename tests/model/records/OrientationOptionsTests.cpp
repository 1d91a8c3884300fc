// Orientation options: the table of all sixteen flag sets from `up`, the inspector steps, and
// foreign bits that survive coding without changing an orientation.
#include "model/foundation/coding/Coding.h"
#include "model/records/OrientationOptions.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// expected[options] is the orientation value reached from the default start for each of the
// sixteen flag sets; adding bit 16 and bit 40 must give the same value.
TEST(OrientationOptions, AllSixteenFlagSetsFromUp) {
    const int expected[16] = {1, 2, 4, 3, 6, 7, 5, 8, 8, 5, 7, 6, 3, 4, 2, 1};
    for (int options = 0; options < 16; ++options) {
        EXPECT_EQ(intValue(applyingOrientationOptions(OrientationOptions(options))), expected[options])
            << options;
        // Bits beyond the four members change nothing.
        EXPECT_EQ(
            intValue(applyingOrientationOptions(OrientationOptions(options | 16 | (std::int64_t(1) << 40)))),
            expected[options]);
    }
}

// With no options each of the eight values stays as it was; a horizontal mirror turns leftMirrored
// into left.
TEST(OrientationOptions, NoOptionsKeepTheStart) {
    for (int raw = 1; raw <= 8; ++raw)
        EXPECT_EQ(applyingOrientationOptions({}, ImageOrientation(raw)), ImageOrientation(raw));
    EXPECT_EQ(
        applyingOrientationOptions({OrientationOptions::horizontalMirror}, ImageOrientation::leftMirrored),
        ImageOrientation::left);
}

// Each table lists the value a step gives for starting values 1 to 8, at index raw minus 1.
TEST(OrientationOptions, InspectorSteps) {
    struct Step {
        void (*apply)(ImageOrientation&);
        int table[8];
    };
    const Step steps[] = {{mirrorHorizontally, {2, 1, 4, 3, 6, 5, 8, 7}},
                          {mirrorVertically, {4, 3, 2, 1, 8, 7, 6, 5}},
                          {rotateLeft, {6, 7, 8, 5, 2, 3, 4, 1}},
                          {rotateRight, {8, 5, 6, 7, 4, 1, 2, 3}}};
    for (const auto& step : steps)
        for (int raw = 1; raw <= 8; ++raw) {
            auto orientation = ImageOrientation(raw);
            step.apply(orientation);
            EXPECT_EQ(intValue(orientation), step.table[raw - 1]) << raw;
        }
    // rotateLeft followed by rotateRight returns every value to its start.
    for (int raw = 1; raw <= 8; ++raw) {
        auto orientation = ImageOrientation(raw);
        rotateLeft(orientation);
        rotateRight(orientation);
        EXPECT_EQ(intValue(orientation), raw);
    }
    // Outside 1 to 8 nothing changes.
    auto invalid = ImageOrientation(0);
    rotateLeft(invalid);
    EXPECT_EQ(intValue(invalid), 0);
}

// leftRotation with horizontalMirror has raw value 5, and the set operators work bitwise on it: 5
// minus 1 gives 4, 5 xor 3 gives 6; the unknown bit in 17 survives coding, while a string throws.
TEST(OrientationOptions, SetOperationsAndCoding) {
    OrientationOptions both{OrientationOptions::leftRotation, OrientationOptions::horizontalMirror};
    EXPECT_EQ(both.rawValue, 5);
    EXPECT_TRUE(both.contains(OrientationOptions(4)));
    EXPECT_FALSE(both.contains(OrientationOptions(6)));
    EXPECT_TRUE(both.isDisjoint(OrientationOptions(10)));
    EXPECT_EQ((both - OrientationOptions(1)).rawValue, 4);
    EXPECT_EQ((both ^ OrientationOptions(3)).rawValue, 6);
    auto foreign = fromTree<OrientationOptions>(parseJsonText("17"));
    EXPECT_EQ(foreign.rawValue, 17);
    EXPECT_EQ(jsonText(toTree(foreign)), "17");
    EXPECT_THROW(fromTree<OrientationOptions>(parseJsonText(R"("1")")), CodingError);
}

} // namespace
} // namespace tandrel

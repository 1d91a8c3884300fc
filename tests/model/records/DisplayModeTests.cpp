// Display modes: the short list form, equality that looks only at interlacing among the flags,
// best-first ordering and the inspector's description.
#include "model/foundation/coding/Coding.h"
#include "model/records/DisplayMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace tandrel {
namespace {

// A width or height of -1 means the logical size equals the pixel size.
DisplayMode mode(std::int64_t pw, std::int64_t ph, double rate, std::uint32_t flags = 0, std::int64_t w = -1,
                 std::int64_t h = -1) {
    return {pw, ph, rate, flags, w < 0 ? pw : w, h < 0 ? ph : h};
}

TEST(DisplayMode, ListForm) {
    // Six elements are written when the logical size differs from the pixel size; the rate is
    // written as a double, 60.0.
    EXPECT_EQ(toTree(mode(3840, 2160, 60, 0, 1920, 1080)), Json::parse("[3840,2160,60.0,0,1920,1080]"));
    // A plain mode is four elements, also when read from six that repeat the pixel size.
    auto plain = fromTree<DisplayMode>(Json::parse("[1920,1080,50,2]"));
    EXPECT_EQ(plain.width, 1920);
    EXPECT_EQ(plain.height, 1080);
    EXPECT_EQ(toTree(plain), Json::parse("[1920,1080,50.0,2]"));
    // Six elements that repeat the pixel size are written back as four.
    EXPECT_EQ(toTree(fromTree<DisplayMode>(Json::parse("[1920,1080,50,0,1920,1080]"))).size(), 4u);
    // Width only: the height is the pixel height. An unreadable width counts as missing.
    auto widthOnly = fromTree<DisplayMode>(Json::parse("[1920,1080,60,0,960]"));
    EXPECT_EQ(widthOnly.width, 960);
    EXPECT_EQ(widthOnly.height, 1080);
    // A width that is not an integer falls back to the pixel width and takes the height with it:
    // 540 is dropped for 1080.
    auto badWidth = fromTree<DisplayMode>(Json::parse(R"([1920,1080,60,0,"x",540])"));
    EXPECT_EQ(badWidth.width, 1920);
    EXPECT_EQ(badWidth.height, 1080);
    auto badHeight = fromTree<DisplayMode>(Json::parse(R"([1920,1080,60,0,960,"x"])"));
    EXPECT_EQ(badHeight.width, 960);
    EXPECT_EQ(badHeight.height, 1080);
}

// Flags must fit in 32 bits without sign, so -1 and 2^32 fail, and the pixel size must be integers
// in a list form.
TEST(DisplayMode, FirstFourElementsAreRequired) {
    for (const char* bad :
         {"[1920,1080,60]", R"([1920,"1080",60,0])", "[1920,1080,60,-1]", "[1920,1080,60,4294967296]",
          "[1920.5,1080,60,0]", R"({"pixelWidth":1920})", "[]"})
        EXPECT_THROW(fromTree<DisplayMode>(Json::parse(bad)), CodingError) << bad;
}

// Equality and hash compare only the interlacing bit 0x40 among the flags, though ordering still
// uses every bit, so 0x1 sorts before 0x2.
TEST(DisplayMode, EqualityIgnoresFlagsOtherThanInterlacing) {
    auto a = mode(1920, 1080, 60, 0x1);
    auto b = mode(1920, 1080, 60, 0x2);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<DisplayMode>{}(a), std::hash<DisplayMode>{}(b));
    EXPECT_LT(a, b); // still ordered by the flags
    EXPECT_NE(mode(1920, 1080, 60, 0x40), mode(1920, 1080, 60, 0));
    EXPECT_NE(mode(1920, 1080, 60), mode(1920, 1080, 59.94));
    // 0.0 and -0.0 must hash alike because they compare equal.
    EXPECT_EQ(std::hash<DisplayMode>{}(mode(1, 1, 0.0)), std::hash<DisplayMode>{}(mode(1, 1, -0.0)));
}

// Larger pixel size sorts first, then higher rate; at equal size and rate, flags 0 come before
// 0x40, and the smaller 1920×1080 logical size comes before 3840×2160.
TEST(DisplayMode, SortsBestFirst) {
    std::vector<DisplayMode> modes{mode(2560, 1440, 144),
                                   mode(3840, 2160, 30, 0, 3840, 2160),
                                   mode(3840, 2160, 30, 0, 1920, 1080),
                                   mode(3840, 2160, 60, 0, 1920, 1080),
                                   mode(3840, 2160, 60, 0x40, 1920, 1080),
                                   mode(3840, 1600, 60)};
    std::sort(modes.begin(), modes.end());
    std::vector<DisplayMode> expected{mode(3840, 2160, 60, 0, 1920, 1080),
                                      mode(3840, 2160, 60, 0x40, 1920, 1080),
                                      mode(3840, 2160, 30, 0, 1920, 1080),
                                      mode(3840, 2160, 30),
                                      mode(3840, 1600, 60),
                                      mode(2560, 1440, 144)};
    ASSERT_EQ(modes.size(), expected.size());
    for (std::size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(modes[i], expected[i]) << i;
        // ioFlags is compared separately because equality alone does not look at flags other than
        // interlacing.
        EXPECT_EQ(modes[i].ioFlags, expected[i].ioFlags) << i;
    }
    auto a = mode(1920, 1080, 60), b = mode(1920, 1080, 50);
    // 60 Hz sorts before 50 Hz, and all the comparison operators agree with that order.
    EXPECT_TRUE(a < b && a <= b && b > a && b >= a && !(b <= a) && a <= a && a >= a);
}

// A NaN rate is neither less nor greater than 60 Hz and not equal to it, so sorting never puts it
// ahead.
TEST(DisplayMode, NaNRateNeverComesFirst) {
    auto nanRate = mode(1920, 1080, std::numeric_limits<double>::quiet_NaN());
    auto sixty = mode(1920, 1080, 60);
    EXPECT_FALSE(nanRate < sixty);
    EXPECT_FALSE(sixty < nanRate);
    EXPECT_NE(nanRate, sixty);
}

// The rate is rounded to two decimals with trailing zeros dropped (23.976 gives 23.98, 24 gives
// 24); a zero, negative or NaN rate shows "?"; a logical size that differs, even in height only,
// adds the HiDPI note; and 0x40 adds "interlaced".
TEST(DisplayMode, Description) {
    struct Case {
        DisplayMode mode;
        const char* text;
    } cases[] = {
        {mode(1920, 1080, 60, 0, 960, 540), "1920×1080 @ 60 Hz (960×540 HiDPI)"},
        {mode(1920, 1080, 59.94, 0x40), "1920×1080 @ 59.94 Hz interlaced"},
        {mode(1920, 1080, 23.976), "1920×1080 @ 23.98 Hz"},
        {mode(1920, 1080, 24), "1920×1080 @ 24 Hz"},
        {mode(1920, 1080, 0), "1920×1080 @ ? Hz"},
        {mode(1920, 1080, -5), "1920×1080 @ ? Hz"},
        {mode(1920, 1080, std::numeric_limits<double>::quiet_NaN()), "1920×1080 @ ? Hz"},
        {mode(1920, 1080, 60, 0, 1920, 540), "1920×1080 @ 60 Hz (1920×540 HiDPI)"},
    };
    for (const auto& [displayMode, text] : cases)
        EXPECT_EQ(displayMode.description(), text);
}

} // namespace
} // namespace tandrel

// Screen setting values: refresh rates fail on unknown texts, layouts fall back to their
// default, margins use the shortest shorthand, and grids and margins from outside are mended.
#include "model/foundation/coding/Coding.h"
#include "model/records/PlayerInfo.h"
#include "model/records/PlayerMargin.h"
#include "model/records/Profile.h"
#include "model/records/RefreshRate.h"
#include "model/records/ScreenLayoutEnumerations.h"
#include "model/records/SliceGrid.h"
#include "support/NonFiniteNumbers.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

using testing::inf;
using testing::nan;

// Only the exact text of a refresh rate is read. A numeric variant such as "60.0", a change of
// case, a JSON number, an empty text or a partial "6" each throw CodingError rather than falling
// back to a default.
TEST(RefreshRate, CodesAsItsExactText) {
    EXPECT_EQ(fromTree<RefreshRate>("29.97"), RefreshRate::fps29_97);
    EXPECT_EQ(fromTree<RefreshRate>("default"), RefreshRate::default_);
    EXPECT_EQ(toTree(RefreshRate::fps23_98), Json("23.98"));
    EXPECT_EQ(toTree(RefreshRate::auto_), Json("auto"));
    for (const Json& bad : {Json("60.0"), Json("Auto"), Json(60), Json(""), Json("6")})
        EXPECT_THROW(fromTree<RefreshRate>(bad), CodingError) << bad.dump();
    // Checks the wording of the error: the rejected value appears in its JSON form, quotes
    // included.
    try {
        fromTree<RefreshRate>("60.0");
    } catch (const CodingError& error) {
        EXPECT_STREQ(error.what(), R"("60.0" is not a valid refresh rate.)");
    }
}

// refreshRateChoiceIndex gives a rate's position in the inspector's list, for example default_ at
// 0, fps50 at 3 and auto_ at 6. Rates the list doesn't offer, and no rate at all, give -1.
TEST(RefreshRate, InspectorChoices) {
    EXPECT_EQ(refreshRateChoiceIndex(RefreshRate::fps50), 3);
    EXPECT_EQ(refreshRateChoiceIndex(RefreshRate::auto_), 6);
    EXPECT_EQ(refreshRateChoiceIndex(RefreshRate::default_), 0);
    for (auto notOffered : {RefreshRate::fps25, RefreshRate::fps29_97, RefreshRate::fps30})
        EXPECT_EQ(refreshRateChoiceIndex(notOffered), -1);
    EXPECT_EQ(refreshRateChoiceIndex(std::nullopt), -1);
}

// Profile texts match only with exact case. assumedCapabilities takes raw text, so an unknown text
// such as "toaster" still yields a value, here the same as "iPadPlayer". reportedCapabilities
// takes a Profile value. assumedProfileText gives "appleTVPlayer" for true and "gammaControl" for
// false.
TEST(Profile, ExactTextAndCapabilities) {
    EXPECT_EQ(profileFromText("macPlayer"), Profile::macPlayer);
    EXPECT_EQ(profileFromText("MacPlayer"), std::nullopt);
    EXPECT_EQ(profileFromText(""), std::nullopt);
    EXPECT_EQ(assumedCapabilities("appleTVPlayer"), 19);
    EXPECT_EQ(assumedCapabilities("gammaControl"), 2);
    EXPECT_EQ(assumedCapabilities("iPadPlayer"), 3);
    EXPECT_EQ(assumedCapabilities("toaster"), 3);
    EXPECT_EQ(reportedCapabilities(Profile::macPlayer), 7);
    EXPECT_EQ(reportedCapabilities(Profile::appleTVPlayer), 23);
    EXPECT_EQ(assumedProfileText(false), "gammaControl");
    EXPECT_EQ(assumedProfileText(true), "appleTVPlayer");
}

// An out-of-range CanvasLayout integer does not fail: 3, -1 and 99 all read as fillScreen, while 2
// reads as skewBox. A text where an integer belongs still throws.
TEST(ScreenLayout, UnknownIntegersReadAsDefault) {
    EXPECT_EQ(fromTree<CanvasLayout>(2), CanvasLayout::skewBox);
    for (int raw : {3, -1, 99})
        EXPECT_EQ(fromTree<CanvasLayout>(raw), CanvasLayout::fillScreen) << raw;
    EXPECT_EQ(fromTree<ScreenSlicing>(2), ScreenSlicing::no);
    EXPECT_EQ(fromTree<ScreenSlicing>(1), ScreenSlicing::grid);
    EXPECT_THROW(fromTree<CanvasLayout>("1"), CodingError);
}

// Sides run top, left, bottom, right. One value covers all four sides, and two mean top and
// bottom, then left and right. Three values are used when left equals right, and no values when
// all four sides are zero. Each case checks that encoding matches the shorthand and that decoding
// the shorthand rebuilds the margin.
TEST(PlayerMargin, ShorthandBothWays) {
    struct Case {
        PlayerMargin margin;
        std::vector<double> shorthand;
    } cases[] = {
        {{0.1, 0.1, 0.1, 0.1}, {0.1}},
        {{0.1, 0.2, 0.1, 0.2}, {0.1, 0.2}},
        {{0.1, 0.2, 0.3, 0.2}, {0.1, 0.2, 0.3}},
        {{0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4}},
        {{0, 0, 0, 0}, {}},
        {{0, 0, 0.1, 0}, {0, 0, 0.1}},
    };
    for (const auto& [margin, shorthand] : cases) {
        EXPECT_EQ(toTree(margin), toTree(shorthand));
        EXPECT_EQ(fromTree<PlayerMargin>(toTree(shorthand)), margin);
    }
    // Entries past the fourth are dropped when reading. A single entry is applied to all four
    // sides.
    EXPECT_EQ(fromTree<PlayerMargin>(Json::array({0.1, 0.2, 0.3, 0.4, 0.5})),
              (PlayerMargin{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(fromTree<PlayerMargin>(Json::array({1})), (PlayerMargin{1, 1, 1, 1}));
}

// A non-list, or an entry that isn't a number, fails. A NaN or infinite entry reads as zero: [nan]
// gives no margin, and [0.1, inf, 0] reads like [0.1, 0, 0].
TEST(PlayerMargin, MalformedFailsAndNonFiniteIsNoMargin) {
    for (const Json& bad : {Json(0.1), Json::array({0.1, "x"})})
        EXPECT_THROW(fromTree<PlayerMargin>(bad), CodingError) << bad.dump();
    EXPECT_EQ(fromTree<PlayerMargin>(Json::array({nan})), PlayerMargin{});
    EXPECT_EQ(fromTree<PlayerMargin>(Json::array({0.1, inf, 0})),
              fromTree<PlayerMargin>(Json::array({0.1, 0, 0})));
    // Property lists carry non-finite reals that JSON text cannot.
    auto bytes = plistBytes(Json::array({0.1, inf}), PlistFormat::binary);
    // Through the binary property list, the infinite left side still becomes zero.
    EXPECT_EQ(decodePlist<PlayerMargin>(bytes), fromTree<PlayerMargin>(Json::array({0.1, 0})));
}

// boxValues gives the area inside the margins as x, y, width, height. On 1000 × 500 this is left
// 0.2·1000 = 200, top 0.1·500 = 50, width (1−0.2−0.4)·1000 = 400 and height (1−0.1−0.3)·500 = 300.
// fromBoxValues reverses it.
TEST(PlayerMargin, BoxConversions) {
    auto pixels = editorScale(CanvasSize{1000, 500}, false);
    PlayerMargin margin{0.1, 0.2, 0.3, 0.4};
    auto box = margin.boxValues(pixels);
    EXPECT_DOUBLE_EQ(box[0], 200);
    EXPECT_DOUBLE_EQ(box[1], 50);
    EXPECT_DOUBLE_EQ(box[2], 400);
    EXPECT_DOUBLE_EQ(box[3], 300);
    auto back = PlayerMargin::fromBoxValues({box.begin(), box.end()}, pixels);
    EXPECT_NEAR(back.top, 0.1, 1e-12);
    EXPECT_NEAR(back.left, 0.2, 1e-12);
    EXPECT_NEAR(back.bottom, 0.3, 1e-12);
    EXPECT_NEAR(back.right, 0.4, 1e-12);

    // No values give no margin. A lone value sets only the left side: 100 / 1000 = 0.1.
    EXPECT_EQ(PlayerMargin::fromBoxValues({}, pixels), PlayerMargin{});
    EXPECT_EQ(PlayerMargin::fromBoxValues({100}, pixels), (PlayerMargin{0, 0.1, 0, 0}));
    // An unknown screen size counts as 1 × 1: no division by zero.
    auto unknown = editorScale(CanvasSize{0, 0}, false);
    EXPECT_EQ(unknown.width, 1);
    EXPECT_EQ(unknown.height, 1);
    // On the 1 × 1 unit, a box value of 0.5 stays 0.5 as the left fraction.
    EXPECT_EQ(PlayerMargin::fromBoxValues({0.5}, unknown), (PlayerMargin{0, 0.5, 0, 0}));
    // With the fractions flag, the box values come out as plain fractions of the screen instead of
    // pixels.
    auto fractions = editorScale(CanvasSize{1000, 500}, true);
    EXPECT_EQ(margin.boxValues(fractions), (std::array<double, 4>{0.2, 0.1, 1 - 0.4 - 0.2, 1 - 0.3 - 0.1}));
}

// rows and cols are written as reals ("2.0"). Unknown keys such as "extra" are ignored when
// reading, but a record missing any of the four keys fails.
TEST(SliceGrid, KeyedRecordWithAllFourKeys) {
    SliceGrid grid{.rows = 2, .cols = 3, .hGap = 0.01, .vGap = 0.02};
    EXPECT_EQ(encodeJSON(grid), R"({"rows":2.0,"cols":3.0,"hGap":0.01,"vGap":0.02})");
    EXPECT_EQ(decodeJSON<SliceGrid>(R"({"rows":2,"cols":3,"hGap":0.01,"vGap":0.02,"extra":1})"), grid);
    EXPECT_THROW(decodeJSON<SliceGrid>(R"({"rows":2,"cols":3,"hGap":0.01})"), CodingError);
}

TEST(SliceGrid, MendsWhatItReads) {
    // Fewer than one row or column is one; a non-finite number takes the default grid's.
    auto grid = decodeJSON<SliceGrid>(R"({"rows":0,"cols":-4,"hGap":0,"vGap":0})");
    EXPECT_EQ(grid.rows, 1);
    EXPECT_EQ(grid.cols, 1);
    // For each key in turn, NaN and then -inf are written through binary and XML property lists.
    // Only that key takes the default SliceGrid's value, while the other three keep base's.
    const SliceGrid base{3, 4, 0.1, 0.2};
    for (const char* key : {"rows", "cols", "hGap", "vGap"}) {
        Json tree = toTree(base);
        tree[key] = nan;
        Json expected = tree;
        expected[key] = toTree(SliceGrid{})[key];
        EXPECT_EQ(decodePlist<SliceGrid>(plistBytes(tree, PlistFormat::binary)),
                  fromTree<SliceGrid>(expected))
            << key;
        tree[key] = -inf;
        EXPECT_EQ(decodePlist<SliceGrid>(plistBytes(tree, PlistFormat::xml)), fromTree<SliceGrid>(expected))
            << key;
    }
}

// Editor values are cols, rows, then gaps in pixels. On 1000 × 500, rows 2 and cols 4 give {4, 2,
// 0.01·1000 = 10, 0.02·500 = 10}.
TEST(SliceGrid, EditorValues) {
    auto pixels = editorScale(CanvasSize{1000, 500}, false);
    SliceGrid grid{.rows = 2, .cols = 4, .hGap = 0.01, .vGap = 0.02};
    auto values = grid.editorValues(pixels);
    EXPECT_EQ(values, (std::array<double, 4>{4, 2, 10, 10}));
    EXPECT_EQ(SliceGrid::fromEditorValues({values.begin(), values.end()}, pixels), grid);
    EXPECT_EQ(SliceGrid::fromEditorValues({}, pixels), SliceGrid{});
    // A lone value sets cols and leaves rows at 1. A zero column count together with a NaN row
    // count gives the default grid.
    EXPECT_EQ(SliceGrid::fromEditorValues({3}, pixels), (SliceGrid{.rows = 1, .cols = 3}));
    EXPECT_EQ(SliceGrid::fromEditorValues({0, nan}, pixels), SliceGrid{});
}

} // namespace
} // namespace tandrel

namespace tandrel {
namespace {

TEST(PlayerInfo, DefaultIsNeutral) {
    const auto& info = PlayerInfo::defaultValue();
    EXPECT_EQ(info.orientation, 1u);
    EXPECT_EQ(info.curve, GammaCurve::identity());
    EXPECT_EQ(info.curve.blendingMode, GammaBlendingMode::relative);
    EXPECT_EQ(info.plane, LayerPlane::defaultValue());
    EXPECT_EQ(info.sliceGrid, (SliceGrid{1, 1, 0, 0}));
    EXPECT_EQ(info.saturation, 1.0);
    EXPECT_EQ(info.contrast, 1.0);
    EXPECT_EQ(info.blurType, BlurType::no);
    EXPECT_EQ(info.blurBorder, BlurBorder::stretch);
    EXPECT_FALSE(info.sliceGridPos);

    // Setting sliceGridPos to 0 makes the record unequal, so an explicit position 0 is told apart
    // from no position.
    PlayerInfo atZero;
    atZero.sliceGridPos = 0;
    EXPECT_NE(atZero, info);
}

} // namespace
} // namespace tandrel

// The gamma panel's model: values held in the shown point's range, the point remembered for every
// panel, colour channels moved together with the linking modifier, and only the operator's changes
// reported.

#include "ui/inspectors/GammaEditorModel.h"

#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"

#include <gtest/gtest.h>

#include <limits>

namespace tandrel {
namespace {

// Each test gets its own in-memory defaults and notification centre, so a point stored by one test
// cannot open the panel of another.
class GammaEditorModelTest : public ::testing::Test {
protected:
    NotificationCenter center;
    UserDefaults defaults{std::make_unique<InMemoryUserDefaultsStorage>(), center};
};

// The stored integer chooses the opening point: 0 opens black and 1 opens middle. Anything else
// opens white: no value, 7, -1, 1.5 or the text "1".
TEST_F(GammaEditorModelTest, TheStoredPointOpensThePanelAndAnythingElseOpensWhite) {
    struct Case {
        const char* stored;
        std::optional<Json> value;
        GammaPoint opens;
    };
    const Case cases[] = {
        {"nothing", std::nullopt, GammaPoint::white}, {"0", Json(0), GammaPoint::black},
        {"1", Json(1), GammaPoint::middle},           {"7", Json(7), GammaPoint::white},
        {"-1", Json(-1), GammaPoint::white},          {"1.5", Json(1.5), GammaPoint::white},
        {"a text", Json("1"), GammaPoint::white},
    };
    for (const auto& c : cases) {
        if (c.value)
            defaults.set(std::string(GammaEditorModel::selectedPointKey), *c.value);
        else
            defaults.remove(std::string(GammaEditorModel::selectedPointKey));
        // A fresh model is built for each case, so it opens on whatever was just stored or
        // removed.
        EXPECT_EQ(GammaEditorModel(defaults).selectedPoint(), c.opens) << c.stored;
    }

    GammaEditorModel first(defaults);
    // Selecting a segment stores the point at once, so a model created afterwards already opens on
    // middle.
    first.selectSegment(1);
    EXPECT_EQ(GammaEditorModel(defaults).selectedPoint(), GammaPoint::middle); // every later panel
    // Segment 5 opens white, and the stored value becomes 2.
    first.selectSegment(5);
    EXPECT_EQ(first.selectedPoint(), GammaPoint::white);
    EXPECT_EQ(defaults.integerForKey(std::string(GammaEditorModel::selectedPointKey)), 2);
}

// Black and white luminance both span 0 to 1, and gray balance spans 0.5 to 1.5. The three labels
// are the ends and the midpoint, each with one decimal.
TEST_F(GammaEditorModelTest, EachPointHasItsRangeAndLabels) {
    GammaEditorModel model(defaults);
    struct Case {
        int segment;
        std::string title;
        float minimum, maximum;
        std::array<std::string, 3> labels;
    };
    const Case cases[] = {
        {0, "Black Luminance", 0, 1, {"0.0", "0.5", "1.0"}},
        {1, "Gray Balance", 0.5f, 1.5f, {"0.5", "1.0", "1.5"}},
        {2, "White Luminance", 0, 1, {"0.0", "0.5", "1.0"}},
    };
    for (const auto& c : cases) {
        model.selectSegment(c.segment);
        const auto state = model.state();
        EXPECT_EQ(state.title, c.title);
        EXPECT_EQ(state.selectedSegment, c.segment);
        EXPECT_EQ(state.range.minimum, c.minimum);
        EXPECT_EQ(state.range.maximum, c.maximum);
        EXPECT_EQ(state.rangeLabels, c.labels);
    }
}

TEST_F(GammaEditorModelTest, ValuesAreHeldInThePointsRangeAndOnlyChangesAreReported) {
    GammaEditorModel model(defaults);
    model.selectSegment(2);
    // White master already reads 1. Taking 2 is held to the maximum 1, which changes nothing, so
    // false is reported. The row shows two decimals, "1.00".
    EXPECT_FALSE(model.takeValue(GammaChannel::master, 2, false)); // white is already 1
    EXPECT_EQ(model.gamma().master.white, 1.0f);
    EXPECT_EQ(model.state().valueTexts[0], "1.00");

    // Blue at -3 is held to the minimum 0, which is a change and reports true. NaN and infinity
    // are refused, so blue stays at 0.
    EXPECT_TRUE(model.takeValue(GammaChannel::blue, -3, false));
    EXPECT_EQ(model.gamma().blue.white, 0.0f);
    EXPECT_FALSE(model.takeValue(GammaChannel::blue, std::numeric_limits<double>::quiet_NaN(), false));
    EXPECT_FALSE(model.takeValue(GammaChannel::blue, std::numeric_limits<double>::infinity(), false));
    EXPECT_EQ(model.gamma().blue.white, 0.0f);

    model.selectSegment(1);
    // For the middle point 0.1 lies below the minimum 0.5. Red is held to 0.5 and shown as "0.50".
    EXPECT_TRUE(model.takeValue(GammaChannel::red, 0.1, false));
    EXPECT_EQ(model.gamma().red.middle, 0.5f);
    EXPECT_EQ(model.state().valueTexts[1], "0.50");
}

TEST_F(GammaEditorModelTest, TheLinkingModifierMovesTheOtherColourChannelsByAsMuch) {
    GammaEditorModel model(defaults);
    model.selectSegment(2);
    GammaCurve loaded;
    loaded.blue.white = 0.05f;
    // Starting curve: every white point at 1 except blue at 0.05, so the linked move can be seen
    // hitting the range's end.
    model.setGamma(loaded);

    // Red moves from 1 to 0.9, a step of -0.1. With the modifier, green moves by as much to 0.9.
    // Blue would go from 0.05 to -0.05 and is held at 0. Master is not a colour channel and stays
    // at 1.
    EXPECT_TRUE(model.takeValue(GammaChannel::red, 0.9, true));
    EXPECT_FLOAT_EQ(model.gamma().red.white, 0.9f);
    EXPECT_FLOAT_EQ(model.gamma().green.white, 0.9f);
    EXPECT_EQ(model.gamma().blue.white, 0.0f); // stops at the range's end
    EXPECT_EQ(model.gamma().master.white, 1.0f);

    EXPECT_TRUE(model.takeValue(GammaChannel::green, 0.5, false));
    EXPECT_FLOAT_EQ(model.gamma().red.white, 0.9f);
    // Without the modifier only green moves. With the modifier on master, no colour channel
    // follows.
    EXPECT_TRUE(model.takeValue(GammaChannel::master, 0.5, true)); // master moves alone
    EXPECT_FLOAT_EQ(model.gamma().red.white, 0.9f);
    EXPECT_FLOAT_EQ(model.gamma().green.white, 0.5f);
}

// While disabled, the four value texts are empty. Selecting segment 1 still changes the title and
// the range labels.
TEST_F(GammaEditorModelTest, WhileDisabledTheRowsShowNoValuesButThePointStillChanges) {
    GammaEditorModel model(defaults);
    model.setEnabled(false);
    model.selectSegment(1);
    const auto state = model.state();
    EXPECT_FALSE(state.enabled);
    EXPECT_EQ(state.valueTexts, (std::array<std::string, 4>{}));
    EXPECT_EQ(state.title, "Gray Balance");
    EXPECT_EQ(state.rangeLabels[1], "1.0");
}

} // namespace
} // namespace tandrel

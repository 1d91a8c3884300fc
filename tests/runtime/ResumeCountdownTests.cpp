// The resume countdown's panel: no digit while 6 s or more are left, the rounded seconds 5 to 1,
// "rays" in the last half second, gone once the time has come.
#include "runtime/ResumeCountdown.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

TEST(ResumeCountdownTest, PanelCountsDownThenEnds) {
    ResumeCountdown countdown;
    EXPECT_EQ(countdown.panel(0), std::nullopt);
    countdown.start(10);
    struct Case {
        double now;
        std::optional<std::string> panel;
    };
    const Case cases[] =
        {
            {4.0, ""},           {4.5, ""},      {4.6, "5"},
            {7.5, "3"},          {9.5, "1"}, // halves round up
            {9.6, "rays"},       {9.99, "rays"}, {10, std::nullopt},
            {9.7, std::nullopt}, // ended: an earlier time does not bring it back
        };
    for (const auto& c : cases)
        EXPECT_EQ(countdown.panel(c.now), c.panel) << c.now;
}

TEST(ResumeCountdownTest, NewSymbolsPopAndRaysFadeOut) {
    // The pop starts larger, swings below the symbol's size and ends at it.
    EXPECT_DOUBLE_EQ(countdownSymbolLook("3", 0).scale, 1.15);
    EXPECT_LT(countdownSymbolLook("3", 0.19).scale, 1);
    EXPECT_EQ(countdownSymbolLook("3", 0.2), CountdownSymbolLook{});
    EXPECT_EQ(countdownSymbolLook("3", 0.1).opacity, 1); // digits do not fade
    EXPECT_EQ(countdownSymbolLook("", 5), CountdownSymbolLook{});

    EXPECT_DOUBLE_EQ(countdownSymbolLook("rays", 0).opacity, 1);
    EXPECT_NEAR(countdownSymbolLook("rays", 0.3).opacity, 0.5, 1e-9);
    EXPECT_EQ(countdownSymbolLook("rays", 0.7).opacity, 0);
}

} // namespace
} // namespace tandrel

// Whatever the operator does through the document window, every screen shows the slide the
// controller marks live for its group; what performs nothing (a right click, a menu, the inspector,
// another window, an edit) moves no screen off a slide that is still there; an undo puts every
// screen back on what it showed before the step, a redo on what it showed after it; and undoing
// everything gives back the document as saved: a short seeded walk (the benchmark in bench/ui walks
// many seeds).
#include "ShowWalk.h"
#include "support/Seeds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tandrel::test {
namespace {

// The long walk CI takes, and a short walk of a seed that once found a fault: seed 7192 moves the
// first slide of a group on no slide number while offline, then turns online.
constexpr std::uint32_t shortWalkSeed = 7192;

TEST(ShowWalkTest, TheScreensShowWhatTheControllerMarksLiveAfterEveryStepAndUndoRestoresTheDocument) {
    for (const std::uint32_t seed : testSeeds({20261214, shortWalkSeed})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const int steps = seed == shortWalkSeed ? 10 : 120;
        ShowWalk walk(seed);
        ASSERT_EQ(walk.started(), std::nullopt);
        for (int step = 0; step < steps; ++step) {
            auto wrong = walk.step();
            ASSERT_EQ(wrong, std::nullopt) << "after step " << step << ":\n" << walk.log();
        }
        EXPECT_EQ(walk.undoEverything(), std::nullopt) << walk.log();
    }
}

} // namespace
} // namespace tandrel::test

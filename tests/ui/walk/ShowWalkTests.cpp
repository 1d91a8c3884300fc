// Whatever the operator does through the document window, every screen shows the slide the
// controller marks live for its group; what performs nothing (a right click, a menu, the inspector,
// another window, an edit) moves no screen off a slide that is still there; an undo puts every
// screen back on what it showed before the step, a redo on what it showed after it; and undoing
// everything gives back the document as saved: a short seeded walk (the benchmark in bench/ui walks
// many seeds).
#include "ShowWalk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tandrel::test {
namespace {

struct Walk {
    std::uint32_t seed;
    int steps;
};

// The long walk CI takes, and short walks of seeds that once found a fault: seed 7192 moves the
// first slide of a group on no slide number while offline, then turns online.
const Walk walks[] = {{20261214, 120}, {7192, 10}};

TEST(ShowWalkTest, TheScreensShowWhatTheControllerMarksLiveAfterEveryStepAndUndoRestoresTheDocument) {
    for (const Walk& each : walks) {
        SCOPED_TRACE("seed " + std::to_string(each.seed));
        ShowWalk walk(each.seed);
        ASSERT_EQ(walk.started(), std::nullopt);
        for (int step = 0; step < each.steps; ++step) {
            auto wrong = walk.step();
            ASSERT_EQ(wrong, std::nullopt) << "after step " << step << ":\n" << walk.log();
        }
        EXPECT_EQ(walk.undoEverything(), std::nullopt) << walk.log();
    }
}

} // namespace
} // namespace tandrel::test

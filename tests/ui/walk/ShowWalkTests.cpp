// Whatever the operator does through the document window, every screen shows the slide the
// controller marks live for its group; what performs nothing (a right click, a menu, the inspector,
// another window, an edit, an undo) moves no screen off a slide that is still there; and undoing
// everything gives back the document as saved: a short seeded walk (the benchmark in bench/ui walks
// many seeds).
#include "ShowWalk.h"

#include <gtest/gtest.h>

namespace tandrel::test {
namespace {

TEST(ShowWalkTest, TheScreensShowWhatTheControllerMarksLiveAfterEveryStepAndUndoRestoresTheDocument) {
    ShowWalk walk(20261214);
    ASSERT_EQ(walk.started(), std::nullopt);
    for (int step = 0; step < 120; ++step) {
        auto wrong = walk.step();
        ASSERT_EQ(wrong, std::nullopt) << "after step " << step << ":\n" << walk.log();
    }
    EXPECT_EQ(walk.undoEverything(), std::nullopt) << walk.log();
}

} // namespace
} // namespace tandrel::test

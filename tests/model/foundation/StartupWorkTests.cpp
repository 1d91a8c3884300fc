// Start-up work that can wait: held, it waits for the release and then runs in the order deferred,
// each posted to the main queue, so that the release's own turn ends first; withdrawn, it never runs;
// unheld, it runs at once.
#include "model/foundation/MainQueue.h"
#include "model/foundation/StartupWork.h"
#include "support/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandrel {
namespace {

class StartupWorkTest : public ::testing::Test {
protected:
    ~StartupWorkTest() override { startupWork::release("the test ends"); }

    Task record(std::string label) {
        return [this, label] { ran.push_back(label); };
    }

    FakeMainThread main;
    std::vector<std::string> ran;
};

TEST_F(StartupWorkTest, HeldWorkRunsAfterTheReleaseInOrderBehindWhatWasPostedBefore) {
    startupWork::hold();
    TimerHandle first = startupWork::defer(record("first"));
    TimerHandle withdrawn = startupWork::defer(record("withdrawn"));
    TimerHandle second = startupWork::defer(record("second"));
    mainQueue().post(record("link"));
    main.queue.drain();
    EXPECT_EQ(ran, std::vector<std::string>{"link"}) << "held work ran before its release";

    withdrawn.cancel();
    startupWork::release("the players were reached");
    EXPECT_FALSE(startupWork::isHeld());
    // Work deferred after the release is no longer held.
    TimerHandle late = startupWork::defer(record("late"));
    EXPECT_EQ(ran, (std::vector<std::string>{"link", "late"})) << "the release ran the held work itself";
    main.queue.drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"link", "late", "first", "second"}));
}

TEST_F(StartupWorkTest, UnheldWorkRunsAtOnceAndASecondReleaseChangesNothing) {
    TimerHandle now = startupWork::defer(record("now"));
    EXPECT_EQ(ran, std::vector<std::string>{"now"});
    startupWork::release("nothing is held");
    EXPECT_EQ(main.queue.pendingTaskCount(), 0u);
}

TEST_F(StartupWorkTest, AHandleLetGoOfBeforeTheReleaseWithdrawsItsWork) {
    startupWork::hold();
    { TimerHandle dropped = startupWork::defer(record("dropped")); }
    startupWork::release("the bound passed");
    main.queue.drain();
    EXPECT_TRUE(ran.empty());
}

} // namespace
} // namespace tandrel

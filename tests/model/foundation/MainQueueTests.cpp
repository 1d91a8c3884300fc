// The main queue and host clock as the model sees them, through the fakes the other tests use:
// turns, timer order, cancellation by handle, and time read while timers fire.

#include "model/foundation/BenchmarkTime.h"
#include "model/foundation/MainQueue.h"
#include "support/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tandrel {
namespace {

using namespace std::chrono_literals;

// The tests post through mainQueue() and read hostClock(), then drive main.queue and main.clock.
// Those calls therefore reach these fakes while the fixture lives; without one, the death test
// below aborts.
class MainQueueTest : public ::testing::Test {
protected:
    FakeMainThread main;
    std::vector<std::string> ran;

    // The task captures this, so it must run before the fixture is destroyed.
    Task record(std::string label) {
        return [this, label] { ran.push_back(label); };
    }
};

TEST_F(MainQueueTest, TasksPostedDuringATurnWaitForTheNext) {
    mainQueue().post([this] {
        ran.push_back("first");
        mainQueue().post(record("posted by first"));
    });
    mainQueue().post(record("second"));
    // A turn runs only the two tasks queued before it began, and the task posted by first waits.
    // drain then runs that one remaining task.
    EXPECT_EQ(main.queue.runOneTurn(), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(main.queue.drain(), 1u);
    EXPECT_EQ(ran.back(), "posted by first");
}

TEST_F(MainQueueTest, TimersFireInDueOrderAtTheirDueTime) {
    const auto start = hostClock().now();
    std::vector<std::chrono::nanoseconds> firedAt;
    auto note = [&](std::string label) {
        return [&, label] {
            ran.push_back(label);
            firedAt.push_back(hostClock().now() - start);
        };
    };
    // late and tie share a due time of 51 ms, and they fire in the order they were scheduled.
    // early is due at 1/60 s, which the fake clock holds as 16,666,667 ns.
    TimerHandle late = mainQueue().scheduleTimer(Seconds(0.051), note("late"));
    TimerHandle early = mainQueue().scheduleTimer(Seconds(1.0 / 60), note("early"));
    TimerHandle tie = mainQueue().scheduleTimer(Seconds(0.051), note("tie"));
    TimerHandle chained;
    // chain fires at 10 ms and schedules chained for 10 + 20 = 30 ms. That is still within the
    // first 50 ms advance, so chained fires after early at 16.7 ms.
    TimerHandle chain = mainQueue().scheduleTimer(10ms, [&] {
        ran.push_back("chain");
        // Due at 0.030 s, inside the same advance.
        chained = mainQueue().scheduleTimer(20ms, note("chained"));
    });

    main.clock.advance(Seconds(0.05));
    EXPECT_EQ(ran, (std::vector<std::string>{"chain", "early", "chained"}));
    main.clock.advance(Seconds(0.001));
    EXPECT_EQ(ran, (std::vector<std::string>{"chain", "early", "chained", "late", "tie"}));
    // Only four times appear, because chain's task records its label but not a time.
    EXPECT_EQ(firedAt, (std::vector<std::chrono::nanoseconds>{16'666'667ns, 30ms, 51ms, 51ms}));
    // After both advances the clock stands at exactly 51 ms, not at the last due time rounded.
    EXPECT_EQ(hostClock().now() - start, 51ms);
    EXPECT_FALSE(late.isPending());
}

TEST_F(MainQueueTest, CancelledOrDroppedTimersNeverFireAndReleaseTheirTask) {
    auto captured = std::make_shared<int>(0);
    // The task captures the shared count. After cancel, use_count returning to 1 shows the timer
    // released its copy.
    TimerHandle cancelled = mainQueue().scheduleTimer(1s, [captured, this] { ran.push_back("cancelled"); });
    { TimerHandle dropped = mainQueue().scheduleTimer(1s, record("dropped")); }
    TimerHandle replaced = mainQueue().scheduleTimer(1s, record("replaced"));
    // Assigning a new handle over an old one cancels the old timer, so "replaced" never fires and
    // just one timer remains pending.
    replaced = mainQueue().scheduleTimer(1s, record("replacement"));

    EXPECT_TRUE(cancelled.isPending());
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isPending());
    EXPECT_EQ(captured.use_count(), 1);
    EXPECT_EQ(main.clock.pendingTimerCount(), 1u);

    main.clock.advance(2s);
    EXPECT_EQ(ran, (std::vector<std::string>{"replacement"}));
}

// Elapsed time is counted in seconds from construction. report writes milliseconds to three
// decimals after a "benchmark:" prefix, and measure returns the seconds its callable took.
TEST_F(MainQueueTest, BenchmarkTimeReadsTheHostClock) {
    BenchmarkTime time;
    main.clock.advance(Seconds(0.0015));
    EXPECT_DOUBLE_EQ(time.elapsed(), 0.0015);
    std::ostringstream out;
    time.report("load", SourcePlace::current(), out);
    EXPECT_EQ(out.str().rfind("benchmark:  1.500ms load ", 0), 0u) << out.str();
    EXPECT_DOUBLE_EQ(BenchmarkTime::measure([&] { main.clock.advance(2s); }), 2.0);
}

// With no fixture there is no fake main thread, so posting aborts with this message.
TEST(MainQueueDeathTest, UsingTheMainQueueWithoutOneIsAProgrammingError) {
    EXPECT_DEATH(mainQueue().post([] {}), "no main queue");
}

} // namespace
} // namespace tandrel

// A display link calls each registered entry once per refresh on the main thread, tells when the
// coming refresh shows, stops with its last observer, and meets a busy main thread with one
// refresh (the latest), never a burst or a call after it is gone.
#include "engine/DisplayLink.h"
#include "engine/TimerDisplayLinkDriver.h"
#include "support/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <limits>

namespace tandrel {
namespace {

constexpr double period = 1.0 / 50;

class CountingObserver final : public DisplayLinkVSyncObserver {
public:
    void displayLinkDidRefresh(DisplayLink& link) override {
        ++calls;
        targets.push_back(link.targetTime());
        hostTimes.push_back(link.hostTime());
    }
    int calls = 0;
    std::vector<double> targets;
    std::vector<double> hostTimes;
};

class DisplayLinkTest : public ::testing::Test {
protected:
    void refreshes(int count) {
        for (int i = 0; i < count; ++i) {
            mainThread.clock.advance(Seconds(period));
            mainThread.queue.drain();
        }
    }
    static double now() { return std::chrono::duration<double>(hostClock().now()).count(); }

    FakeMainThread mainThread;
    std::unique_ptr<DisplayLink> link =
        std::make_unique<DisplayLink>(std::make_unique<TimerDisplayLinkDriver>(period));
    CountingObserver observer;
};

TEST_F(DisplayLinkTest, AnObserverAddedTwiceFiresTwiceAndOneRemoveTakesBoth) {
    link->add(observer);
    link->add(observer);
    refreshes(3);
    EXPECT_EQ(observer.calls, 6);
    link->remove(observer);
    EXPECT_FALSE(link->isRunning());
    refreshes(3);
    EXPECT_EQ(observer.calls, 6);

    // Adding again starts a new link.
    link->add(observer);
    refreshes(2);
    EXPECT_EQ(observer.calls, 8);
    link->remove(observer);
}

TEST_F(DisplayLinkTest, TargetIsTheRefreshTimePlusThePeriod) {
    EXPECT_EQ(link->targetTime(), std::numeric_limits<double>::max());
    const double start = now();
    link->add(observer);
    refreshes(2);
    ASSERT_EQ(observer.targets.size(), 2u);
    EXPECT_NEAR(observer.hostTimes[1], start + 2 * period, 1e-9);
    EXPECT_NEAR(observer.targets[1], observer.hostTimes[1] + period, 1e-9);
    EXPECT_DOUBLE_EQ(link->measuredRefreshRate(), 50);
    link->remove(observer);
}

TEST_F(DisplayLinkTest, ABusyMainThreadMeetsOneRefreshWithTheLatestTime) {
    link->add(observer);
    const double start = now();
    mainThread.clock.advance(Seconds(5 * period));
    EXPECT_EQ(mainThread.queue.pendingTaskCount(), 1u);
    mainThread.queue.drain();
    ASSERT_EQ(observer.calls, 1);
    EXPECT_NEAR(observer.hostTimes[0], start + 5 * period, 1e-9);
    link->remove(observer);
}

TEST_F(DisplayLinkTest, ARefreshArrivingAfterTheLinkIsGoneCallsNobody) {
    link->add(observer);
    mainThread.clock.advance(Seconds(period));
    link.reset();
    mainThread.queue.drain();
    EXPECT_EQ(observer.calls, 0);
}

} // namespace
} // namespace tandrel

// Coalesced main-queue tasks: one run per scheduling place and object per level or per turn,
// release only at the outermost end, and work that keeps rescheduling itself cannot hang the end.

#include "model/foundation/CoalescingTask.h"
#include "model/foundation/SystemLog.h"
#include "support/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandrel {
namespace {

struct Item {
    int tag = 0;
};

class CoalescingTaskTest : public ::testing::Test {
protected:
    FakeMainThread main;
    Item first, second;
    std::vector<std::string> ran;

    // One scheduling place for every call.
    void scheduleUpdate(const Item& item, std::string label) {
        coalesce(&item, [this, label] { ran.push_back(label); });
    }
    void deferUpdate(const Item& item, std::string label) {
        deferToMainQueue(&item, [this, label] { ran.push_back(label); });
    }
};

TEST_F(CoalescingTaskTest, OutsideALevelWorkRunsAtOnce) {
    scheduleUpdate(first, "coalesced");
    deferUpdate(first, "deferred");
    EXPECT_EQ(ran, (std::vector<std::string>{"coalesced", "deferred"}));
    EXPECT_EQ(main.queue.pendingTaskCount(), 0u);
}

TEST_F(CoalescingTaskTest, OnePlaceAndObjectRunsOnceWithTheFirstClosure) {
    beginCoalescing();
    scheduleUpdate(first, "first 1");
    scheduleUpdate(first, "first 2");
    scheduleUpdate(second, "second");
    scheduleUpdate(first, "first 3");
    coalesce(&first, [this] { ran.push_back("another place"); });
    EXPECT_TRUE(ran.empty());
    endCoalescing();
    EXPECT_EQ(ran, (std::vector<std::string>{"first 1", "second", "another place"}));
    EXPECT_EQ(coalescingDepth(), 0u);
}

TEST_F(CoalescingTaskTest, NestedLevelsReleaseOnlyAtTheOutermostEnd) {
    beginCoalescing();
    beginCoalescing();
    scheduleUpdate(first, "first");
    endCoalescing();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(coalescingDepth(), 1u);
    endCoalescing();
    EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
}

TEST_F(CoalescingTaskTest, TasksScheduledByTasksRunInALaterPassOfTheSameEnd) {
    beginCoalescing();
    coalesce(&first, [this] {
        ran.push_back("outer");
        scheduleUpdate(second, "inner");
    });
    endCoalescing();
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(CoalescingTaskTest, SelfReschedulingWorkIsBoundedAndLogged) {
    std::vector<std::string> log;
    LogSink previous = setLogSink([&](std::string_view line) { log.emplace_back(line); });
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        coalesce(&first, again);
    };
    beginCoalescing();
    coalesce(&first, again);
    endCoalescing();
    setLogSink(previous);

    EXPECT_EQ(runs, 100);
    EXPECT_EQ(coalescingDepth(), 0u);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("still rescheduling"), std::string::npos);
    EXPECT_NE(log[0].find("CoalescingTaskTests.cpp"), std::string::npos);
}

TEST_F(CoalescingTaskTest, DeferredTasksShareOneMainQueueBlock) {
    beginCoalescing();
    for (int i = 0; i < 10; ++i)
        deferUpdate(i % 2 ? first : second, "deferred " + std::to_string(i));
    deferToMainQueue(&first, [this] { ran.push_back("elsewhere"); });
    EXPECT_EQ(main.queue.pendingTaskCount(), 1u);
    // The deferred work waits for the main queue whether or not the level has ended.
    endCoalescing();
    EXPECT_TRUE(ran.empty());
    main.queue.runOneTurn();
    EXPECT_EQ(ran, (std::vector<std::string>{"deferred 0", "deferred 1", "elsewhere"}));
}

TEST_F(CoalescingTaskTest, DeferredRunOpensItsOwnLevel) {
    beginCoalescing();
    deferToMainQueue(&first, [this] {
        EXPECT_EQ(coalescingDepth(), 2u); // the scene change is still open
        scheduleUpdate(second, "pending");
    });
    main.queue.runOneTurn();
    // Inside the open level, the pending task waits for that level.
    EXPECT_TRUE(ran.empty());
    endCoalescing();
    EXPECT_EQ(ran, (std::vector<std::string>{"pending"}));
}

TEST_F(CoalescingTaskTest, SharedObjectsStayAliveUntilTheirWorkHasRun) {
    auto item = std::make_shared<Item>();
    std::weak_ptr<Item> weak = item;
    beginCoalescing();
    coalesce(item, [this] { ran.push_back("ran"); });
    item.reset();
    EXPECT_FALSE(weak.expired());
    endCoalescing();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(ran, (std::vector<std::string>{"ran"}));
}

TEST(CoalescingTaskDeathTest, EndingWithoutABeginIsAProgrammingError) {
    EXPECT_DEATH(endCoalescing(), "without beginCoalescing");
}

// A queue that goes away with its deferred block unrun takes that batch with it; later deferrals
// still reach the next queue.
TEST(CoalescingTaskQueueTest, AQueueGoneWithItsBlockUnrunDoesNotStopLaterDeferrals) {
    Item item;
    std::vector<std::string> ran;
    {
        FakeMainThread gone;
        beginCoalescing();
        deferToMainQueue(&item, [&] { ran.push_back("lost with its queue"); });
        endCoalescing();
    }
    FakeMainThread main;
    beginCoalescing();
    deferToMainQueue(&item, [&] { ran.push_back("next"); });
    endCoalescing();
    main.queue.drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"next"}));
}

} // namespace
} // namespace tandrel

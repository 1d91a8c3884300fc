// The delayed refresh runs once for a burst of requests, a second after the first; one copy of the
// program holds the single-instance lock, a second cannot take it until the first lets go.
#include "app/DelayedRefresh.h"
#include "app/SingleInstance.h"
#include "support/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tandrel {
namespace {

TEST(DelayedRefresh, TenRequestsWithinASecondGiveOneRefreshASecondAfterTheFirst) {
    FakeMainThread main;
    int refreshes = 0;
    DelayedRefresh refresh(Seconds(1), [&] { ++refreshes; });
    for (int at = 0; at < 10; ++at) {
        refresh.request();
        main.clock.advance(Seconds(0.09));
    }
    EXPECT_EQ(refreshes, 0);
    main.clock.advance(Seconds(0.1));
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(refresh.isPending());
    main.clock.advance(Seconds(5));
    EXPECT_EQ(refreshes, 1);

    refresh.request();
    main.clock.advance(Seconds(1));
    EXPECT_EQ(refreshes, 2);
}

TEST(DelayedRefresh, GoingAwayWithdrawsThePendingRefresh) {
    FakeMainThread main;
    int refreshes = 0;
    {
        DelayedRefresh refresh(Seconds(1), [&] { ++refreshes; });
        refresh.request();
    }
    main.clock.advance(Seconds(2));
    EXPECT_EQ(refreshes, 0);
}

TEST(SingleInstance, OneHolderAtATime) {
    // Names of this run alone, apart from a controller that runs on this machine.
    const std::string edition = "QLP-TANDREL-test-" + std::to_string(::getpid());
    {
        SingleInstanceLock first(edition);
        EXPECT_TRUE(first.isHeld());
        SingleInstanceLock second(edition);
        EXPECT_FALSE(second.isHeld());
        SingleInstanceLock otherEdition(edition + "-PLAY");
        EXPECT_TRUE(otherEdition.isHeld());
    }
    SingleInstanceLock afterwards(edition);
    EXPECT_TRUE(afterwards.isHeld());

    auto alert = singleInstanceAlert("Scene Tandrel");
    EXPECT_EQ(alert.message, "Only one copy of Scene Tandrel can be running at a time.");
    EXPECT_EQ(alert.informativeText, "Quit other running copies of Scene Tandrel before opening this one.");
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"Quit"});
}

} // namespace
} // namespace tandrel

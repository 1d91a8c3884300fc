// The controller's file work: a job never runs on the thread that asks for it, nor does that thread
// wait for it; its end comes back there as an event, after the call returned.
#include "support/Eventually.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/shell/BackgroundFileWork.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

namespace tandrel {
namespace {

using namespace std::chrono_literals;

struct Ending {
    std::optional<std::thread::id> on;
    bool withinTheCall = false;
    std::exception_ptr failure;
};

TEST(BackgroundFileWork, AJobHeldOnAStalledVolumeLeavesTheCallerFreeAndItsEndComesBackAsAnEvent) {
    widgetTestApplication();
    BackgroundFileWork work;
    std::promise<void> thaw;
    auto thawed = thaw.get_future().share();
    std::atomic<bool> ranHere = false;
    Ending ending;
    bool calling = true;
    const auto caller = std::this_thread::get_id();
    work.run(
        [&] {
            ranHere = std::this_thread::get_id() == caller;
            // A job run by the caller would hold it here until the bound.
            thawed.wait_for(30s);
            throw std::runtime_error("Read-only file system");
        },
        [&](std::exception_ptr failure) {
            ending = {std::this_thread::get_id(), calling, failure};
        });
    calling = false;
    const bool returnedFirst = thawed.wait_for(0s) != std::future_status::ready;
    thaw.set_value();
    EXPECT_TRUE(returnedFirst) << "the caller waited for the job";
    ASSERT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return ending.on.has_value();
    }));
    EXPECT_FALSE(ranHere);
    EXPECT_EQ(*ending.on, caller);
    EXPECT_FALSE(ending.withinTheCall);
    ASSERT_TRUE(ending.failure);
    EXPECT_THROW(std::rethrow_exception(ending.failure), std::runtime_error);
}

TEST(BackgroundFileWork, FinishingEndsEveryJobAndWhatTheirEndsStartedBeforeItReturns) {
    widgetTestApplication();
    BackgroundFileWork work;
    std::vector<int> ended;
    work.run([] {},
             [&](std::exception_ptr) {
                 ended.push_back(1);
                 work.run([] {}, [&](std::exception_ptr) { ended.push_back(3); });
             });
    work.run([] {}, [&](std::exception_ptr) { ended.push_back(2); });
    EXPECT_TRUE(work.finish(std::chrono::steady_clock::now() + 60s));
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(std::set<int>(ended.begin(), ended.end()), (std::set<int>{1, 2, 3}));
    EXPECT_NE(ended.front(), 3) << "a job's end ran before the end that started it";
    // The events of the jobs already ended find nothing more to do.
    QCoreApplication::processEvents();
    EXPECT_EQ(ended.size(), 3u);
}

// A job held up on its volume past the deadline (a frozen volume) is let go: the finish returns
// without it, and what follows it never runs, also once it ends after all.
TEST(BackgroundFileWork, FinishingLetsGoAJobHeldUpPastItsDeadline) {
    widgetTestApplication();
    std::promise<void> thaw;
    auto thawed = thaw.get_future().share();
    std::atomic<bool> heldJobEnded = false;
    bool heldEndRan = false, otherEnded = false;
    {
        BackgroundFileWork work;
        work.run(
            [&] {
                // A finish that waited for it would hold it here until the bound.
                thawed.wait_for(30s);
                heldJobEnded = true;
            },
            [&](std::exception_ptr) { heldEndRan = true; });
        work.run([] {}, [&](std::exception_ptr) { otherEnded = true; });
        ASSERT_TRUE(eventually([&] {
            QCoreApplication::processEvents();
            return otherEnded;
        }));
        EXPECT_FALSE(work.finish(std::chrono::steady_clock::now() + 100ms));
        EXPECT_FALSE(heldJobEnded) << "the finish waited for the held job";
        thaw.set_value();
        ASSERT_TRUE(eventually([&] { return heldJobEnded.load(); }));
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(heldEndRan) << "what follows a job let go ran";
}

} // namespace
} // namespace tandrel

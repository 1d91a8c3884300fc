// The Qt main queue: tasks posted from any thread run on the main thread in posting order,
// cancelled timers never fire, and its uninstallation drops what is pending while ends may still
// post.

#include "app/QtMainQueue.h"
#include "support/CoreTestApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tandrel {
namespace {

class QtMainQueueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { coreTestApplication(); }

    // Runs the event loop until `quit` is called from a task, or gives up after a generous bound.
    void runUntilQuit() {
        QTimer::singleShot(10000, &loop, [this] {
            ADD_FAILURE() << "the event loop was never told to stop";
            loop.quit();
        });
        loop.exec();
    }

    QtMainQueue queue;
    QEventLoop loop;
    std::vector<std::string> ran;
};

TEST_F(QtMainQueueTest, PostedTasksRunOnTheMainThreadInOrder) {
    QThread* mainThread = QThread::currentThread();
    bool allOnMain = true;
    queue.post([&] { ran.push_back("first"); });
    std::thread worker([&] {
        queue.post([&] {
            allOnMain = allOnMain && QThread::currentThread() == mainThread;
            ran.push_back("from worker");
        });
    });
    worker.join();
    queue.post([&] {
        ran.push_back("last");
        loop.quit();
    });
    EXPECT_TRUE(ran.empty());
    runUntilQuit();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "from worker", "last"}));
    EXPECT_TRUE(allOnMain);
}

TEST_F(QtMainQueueTest, CancelledTimersNeverFire) {
    TimerHandle cancelled = queue.scheduleTimer(Seconds(0), [&] { ran.push_back("cancelled"); });
    TimerHandle fired = queue.scheduleTimer(Seconds(0.001), [&] {
        ran.push_back("fired");
        loop.quit();
    });
    cancelled.cancel();
    runUntilQuit();
    EXPECT_EQ(ran, (std::vector<std::string>{"fired"}));
    EXPECT_FALSE(fired.isPending());
}

// A time-out re-armed on every event (a retry, a subscription, a reload) cancels the one before: Qt
// lets go of it at once, so the timers it holds stay few however long the time-out and however
// often it is re-armed.
TEST_F(QtMainQueueTest, ReArmedTimersDoNotPileUp) {
    TimerHandle timeout;
    for (int rearm = 0; rearm < 10'000; ++rearm)
        timeout = queue.scheduleTimer(Seconds(3600), [&] { ran.push_back("timed out"); });
    EXPECT_EQ(queue.liveTimerCount(), 1u);
    TimerHandle soon = queue.scheduleTimer(Seconds(0.001), [&] { loop.quit(); });
    runUntilQuit();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(queue.liveTimerCount(), 1u) << "the fired one is gone";
    timeout.cancel();
    EXPECT_EQ(queue.liveTimerCount(), 0u);
    EXPECT_TRUE(ran.empty());
}

// Posts `then` to the installed main queue as it ends, as an owner whose end is told a turn later.
struct PostsAtItsEnd {
    std::function<void()> then;
    ~PostsAtItsEnd() { mainQueue().post(then); }
};

// The program's end drops the tasks still posted and ends their captures while the queue is
// installed: an end that posts in turn (a cancelled preroll) finds the queue, and what it posts is
// dropped too; none of them runs.
TEST(QtMainQueueEndTest, UninstallingDropsWhatIsPendingWhileTheEndsOfItsTasksMayPost) {
    coreTestApplication();
    EXPECT_EXIT(
        {
            int ran = 0;
            auto queue = std::make_unique<QtMainQueue>();
            setMainQueue(queue.get());
            auto chained = std::make_shared<PostsAtItsEnd>(PostsAtItsEnd{[&ran] { ++ran; }});
            queue->post([chained, &ran] { ++ran; });
            chained.reset();
            queue->uninstall();
            queue.reset();
            QCoreApplication::sendPostedEvents();
            std::_Exit(ran == 0 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tandrel

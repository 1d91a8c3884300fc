// A queue runs its work in the order added; stopping waits for the work under way and drops what
// waits, and what is added once it has stopped never runs (the engine's disk reads rely on it: a
// turn granted after the engine has gone hands its read to a stopped queue).
#include "model/foundation/WorkQueue.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tandrel {
namespace {

TEST(WorkQueue, StoppingWaitsForWhatRunsAndDropsWhatWaitsAndWhatComesAfter) {
    WorkQueue queue("test", 1);
    std::mutex mutex;
    std::vector<std::string> ran;
    const auto record = [&](std::string what) {
        std::lock_guard lock(mutex);
        ran.push_back(std::move(what));
    };
    std::atomic<bool> running{false};
    std::atomic<bool> released{false};
    queue.add([&] { record("first"); });
    queue.add([&] {
        running = true;
        while (!released) // held as a slow disk holds a read
            std::this_thread::yield();
        record("held");
    });
    queue.add([&] { record("waiting"); });
    ASSERT_TRUE(eventually([&] { return running.load(); }));

    std::thread stopping([&] { queue.stop(); });
    // Stopping has dropped what waits once nothing is left to do but the work under way.
    ASSERT_TRUE(eventually([&] { return queue.isIdle(); }));
    released = true;
    stopping.join();
    queue.add([&] { record("after"); });
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "held"}));
}

} // namespace
} // namespace tandrel

// A worker let go by its owner is joined, and what it held freed, on another thread: the owner
// goes on while the worker is still busy.
#include "engine/av/RetiredWorkers.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace tandrel::av {
namespace {

TEST(RetiredWorkersTest, OwnerGoesOnWhileTheWorkerEndsAndItsStateIsFreedElsewhere) {
    std::promise<void> finish;
    std::shared_future<void> finished = finish.get_future().share();
    std::atomic<bool> ended = false, freed = false;
    std::thread::id freedOn;
    auto state = std::shared_ptr<int>(new int(0), [&](int* value) {
        delete value;
        freedOn = std::this_thread::get_id();
        freed = true;
    });
    std::thread worker([finished, &ended] {
        finished.wait();
        ended = true;
    });

    // Returns with the worker still busy, and keeps its state until it ended.
    retireWorker(std::move(worker), std::move(state));
    EXPECT_FALSE(ended);
    EXPECT_FALSE(freed);

    finish.set_value();
    ASSERT_TRUE(eventually([&] { return freed.load(); }));
    EXPECT_TRUE(ended);
    EXPECT_NE(freedOn, std::this_thread::get_id());
}

} // namespace
} // namespace tandrel::av

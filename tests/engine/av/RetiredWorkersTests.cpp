// A worker let go by its owner is joined, and what it held freed, on another thread: the owner
// goes on while the worker is still busy, a worker that is stuck holds back none let go after it,
// quitting waits for none still making its decoder, and a sound track released while its worker
// waits for room ends that worker.
#include "engine/av/AudioTrack.h"
#include "engine/av/OpeningWorker.h"
#include "engine/av/RetiredWorkers.h"
#include "support/Eventually.h"
#include "support/TemporaryFolder.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

#include <unistd.h>

namespace tandrel::av {
namespace {

// A worker that waits for its release, and the state it hands the joiner, which notes where and
// whether it was freed.
struct HeldWorker {
    std::promise<void> release;
    std::atomic<bool> ended = false, freed = false;
    std::thread::id freedOn;

    void retire() {
        auto state = std::shared_ptr<int>(new int(0), [this](int* value) {
            delete value;
            freedOn = std::this_thread::get_id();
            freed = true;
        });
        WorkerThread worker([released = release.get_future().share(), this] {
            released.wait();
            ended = true;
        });
        retireWorker(std::move(worker), std::move(state));
    }
};

TEST(RetiredWorkersTest, OwnerGoesOnWhileTheWorkerEndsAndItsStateIsFreedElsewhere) {
    HeldWorker worker;
    // Returns with the worker still busy, and keeps its state until it ended.
    worker.retire();
    EXPECT_FALSE(worker.ended);
    EXPECT_FALSE(worker.freed);

    worker.release.set_value();
    ASSERT_TRUE(eventually([&] { return worker.freed.load(); }));
    EXPECT_TRUE(worker.ended);
    EXPECT_NE(worker.freedOn, std::this_thread::get_id());
}

TEST(RetiredWorkersTest, AStuckWorkerHoldsBackNoneLetGoAfterIt) {
    HeldWorker stuck, later;
    stuck.retire();
    later.retire();
    later.release.set_value();
    EXPECT_TRUE(eventually([&] { return later.freed.load(); }));
    EXPECT_FALSE(stuck.freed);
    stuck.release.set_value();
    EXPECT_TRUE(eventually([&] { return stuck.freed.load(); }));
}

// Lets go of a worker whose decoder is still being made, then quits. The making stands for one
// that does not return (a file system that does not answer, a very large first picture): should
// quitting wait for it, the process ends with code 3 once the wait bound has passed.
[[noreturn]] void quitWhileAWorkerIsOpening(const std::string& file) {
    struct Owned {
        OpeningWorker worker;
        std::atomic<bool> stopping = false;
    };
    auto owned = std::make_shared<Owned>();
    owned->worker.thread = WorkerThread([owned, file] {
        owned->worker.open(file, owned->stopping, [] {
            std::promise<void> never;
            never.get_future().wait_for(eventuallyBound());
            std::_Exit(3);
            return 0;
        });
    });
    if (!eventually([&] { return owned->worker.opening.load(); }))
        std::_Exit(4);
    owned->stopping = true;
    owned->worker.end(owned);
    std::exit(0);
}

TEST(OpeningWorkerDeathTest, QuittingDoesNotWaitForAWorkerStillMakingItsDecoder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder folder;
    const auto file = folder.path() / "clip.mov";
    std::ofstream(file) << "video";
    EXPECT_EXIT(quitWhileAWorkerIsOpening(file.string()), ::testing::ExitedWithCode(0), "");
}

// A worker held where it has found nothing to do and is about to wait. It goes on to its wait once
// the release returned (a release that reached it without its lock), or once the releasing thread
// sleeps (on the worker's lock, as it should). The thread that makes it releases the track.
struct WorkerHeldBeforeWaiting {
    static inline std::atomic<bool> holding = false, releasing = false, released = false;
    static inline std::atomic<pid_t> releaser = 0;

    WorkerHeldBeforeWaiting() {
        holding = releasing = released = false;
        releaser = gettid();
        AudioTrack::setBeforeWorkerWaits(hold);
    }
    ~WorkerHeldBeforeWaiting() { AudioTrack::setBeforeWorkerWaits(nullptr); }
    WorkerHeldBeforeWaiting(const WorkerHeldBeforeWaiting&) = delete;
    WorkerHeldBeforeWaiting& operator=(const WorkerHeldBeforeWaiting&) = delete;

    static bool releaserSleeps() {
        std::ifstream file("/proc/self/task/" + std::to_string(releaser.load()) + "/stat");
        const std::string stat{std::istreambuf_iterator<char>(file), {}};
        const auto close = stat.rfind(')');
        return close != std::string::npos && stat.compare(close + 1, 3, " S ") == 0;
    }

    static void hold() {
        if (holding.exchange(true))
            return;
        eventually([] { return releasing.load(); });
        eventually([] { return released || releaserSleeps(); });
    }
};

TEST(AudioTrackReleaseTest, EndsTheWorkerWaitingForRoom) {
    constexpr AudioFormat format{48000, 2};
    auto clip = sharedClip("released-sound.mp4",
                           "sine=f=440:r=48000:d=3[out1];color=c=gray:s=16x16:r=25:d=3[out0]", "-c:a aac");
    ASSERT_TRUE(clip);
    using Held = WorkerHeldBeforeWaiting;
    const Held held;
    const int before = WorkerThread::running();
    auto track = std::make_unique<AudioTrack>(clip->string(), std::nullopt, std::nullopt, format);
    // Half a second is decoded ahead; then the worker is held before it waits for the reader.
    ASSERT_TRUE(eventually([&] { return Held::holding.load(); }));
    Held::releasing = true;
    track.reset();
    Held::released = true;
    EXPECT_TRUE(eventually([&] { return WorkerThread::running() <= before; }))
        << "the release was lost while the worker went to wait";
}

} // namespace
} // namespace tandrel::av

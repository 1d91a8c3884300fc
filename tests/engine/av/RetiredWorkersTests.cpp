// A worker let go by its owner is joined, and what it held freed, on another thread while the
// program's owner of retired workers lives: the owner goes on while the worker is still busy, a
// worker that is stuck holds back none let go after it, the end joins the workers and the joining
// thread, and one stuck past the end's wait is left, to end with the process that main then ends;
// quitting waits for none still making its decoder; without an owner a worker is joined where it is
// let go; and a sound track released while its worker waits for room ends that worker.
#include "engine/av/AudioTrack.h"
#include "engine/av/OpeningWorker.h"
#include "engine/av/PlayerItem.h"
#include "model/foundation/RetiredWorkers.h"
#include "model/foundation/SystemLog.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "support/ProcessThreads.h"
#include "support/TemporaryFolder.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace tandrel::av {
namespace {

// A worker that waits for its release, and the state it hands the joiner, which notes where and
// whether it was freed.
struct HeldWorker {
    std::promise<void> release;
    std::atomic<bool> ended = false, freed = false;
    std::atomic<std::thread::id> freedOn;

    void retire() {
        auto state = std::shared_ptr<int>(new int(0), [this](int* value) {
            delete value;
            freedOn = std::this_thread::get_id();
            freed = true;
        });
        WorkerThread worker("Held", [released = release.get_future().share(), this] {
            released.wait();
            ended = true;
        });
        retireWorker(std::move(worker), std::move(state));
    }
};

// Counts the workers the end left running, as its warnings say, while it lives.
struct LeftWorkersLog {
    LeftWorkersLog() = default;
    ~LeftWorkersLog() { setLogSink(before); }
    LeftWorkersLog(const LeftWorkersLog&) = delete;
    LeftWorkersLog& operator=(const LeftWorkersLog&) = delete;

    std::atomic<int> warnings = 0;
    LogSink before = setLogSink([this](std::string_view line) {
        if (line.find("still busy at the end are left") != std::string_view::npos)
            ++warnings;
    });
};

// Whether the thread `id` sleeps (state S in its stat).
bool threadSleeps(pid_t id) {
    std::ifstream file("/proc/self/task/" + std::to_string(id) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(file), {}};
    const auto close = stat.rfind(')');
    return close != std::string::npos && stat.compare(close + 1, 3, " S ") == 0;
}

TEST(RetiredWorkersTest, OwnerGoesOnWhileTheWorkerEndsAndItsStateIsFreedElsewhere) {
    const RetiredWorkers owner;
    HeldWorker worker;
    // Returns with the worker still busy, and keeps its state until it ended.
    worker.retire();
    EXPECT_FALSE(worker.ended);
    EXPECT_FALSE(worker.freed);

    worker.release.set_value();
    ASSERT_TRUE(eventually([&] { return worker.freed.load(); }));
    EXPECT_TRUE(worker.ended);
    EXPECT_NE(worker.freedOn.load(), std::this_thread::get_id());
}

TEST(RetiredWorkersTest, AStuckWorkerHoldsBackNoneLetGoAfterIt) {
    const RetiredWorkers owner;
    HeldWorker stuck, later;
    stuck.retire();
    later.retire();
    later.release.set_value();
    EXPECT_TRUE(eventually([&] { return later.freed.load(); }));
    EXPECT_FALSE(stuck.freed);
    stuck.release.set_value();
    EXPECT_TRUE(eventually([&] { return stuck.freed.load(); }));
}

// The end waits for a worker still busy (released here once the ending thread sleeps), and leaves
// no thread of its own or of the worker's behind.
TEST(RetiredWorkersTest, TheEndJoinsTheWorkersStillBusyAndItsOwnThread) {
    const long threadsBefore = test::processThreads();
    const LeftWorkersLog left;
    HeldWorker worker;
    std::thread releaser;
    {
        const RetiredWorkers owner(eventuallyBound());
        worker.retire();
        releaser = std::thread([&worker, ending = ::gettid()] {
            eventually([&] { return threadSleeps(ending); });
            worker.release.set_value();
        });
    }
    EXPECT_TRUE(worker.ended);
    EXPECT_TRUE(worker.freed);
    EXPECT_EQ(left.warnings, 0);
    releaser.join();
    EXPECT_TRUE(test::threadsBackTo(threadsBefore));
}

TEST(RetiredWorkersTest, AWorkerStuckPastTheEndsWaitIsLeftToEndOnItsOwn) {
    const long threadsBefore = test::processThreads();
    const LeftWorkersLog left;
    HeldWorker stuck;
    {
        const RetiredWorkers owner(std::chrono::milliseconds(0));
        stuck.retire();
    }
    EXPECT_FALSE(stuck.ended);
    EXPECT_EQ(left.warnings, 1);
    // Released by the end, while the worker keeps what its work uses.
    EXPECT_TRUE(stuck.freed);
    stuck.release.set_value();
    EXPECT_TRUE(eventually([&] { return stuck.ended.load(); }));
    EXPECT_TRUE(test::threadsBackTo(threadsBefore));
}

TEST(RetiredWorkersTest, WithoutAnOwnerAWorkerIsJoinedWhereItIsLetGo) {
    HeldWorker worker;
    worker.release.set_value();
    worker.retire();
    EXPECT_TRUE(worker.ended);
    EXPECT_TRUE(worker.freed);
    EXPECT_EQ(worker.freedOn.load(), std::this_thread::get_id());
}

// Lets go of a worker whose decoder is still being made, then quits as the program does, ending the
// owner of retired workers. The making stands for one that does not return (a file system that
// does not answer): should quitting wait for it, the process ends with code 3 once the wait bound
// has passed.
[[noreturn]] void quitWhileAWorkerIsOpening(const std::string& file) {
    struct Owned {
        OpeningWorker worker;
        std::atomic<bool> stopping = false, opening = false;
    };
    {
        const RetiredWorkers owner;
        auto owned = std::make_shared<Owned>();
        owned->worker.thread = WorkerThread("Opening", [owned, file] {
            owned->worker.open(file, owned->stopping, [&] {
                owned->opening = true;
                std::promise<void> never;
                never.get_future().wait_for(eventuallyBound());
                std::_Exit(3);
                return 0;
            });
        });
        if (!eventually([&] { return owned->opening.load(); }))
            std::_Exit(4);
        owned->stopping = true;
        owned->worker.end(owned);
    }
    std::exit(0);
}

TEST(OpeningWorkerDeathTest, QuittingDoesNotWaitForAWorkerStillMakingItsDecoder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder folder;
    const auto file = folder.path() / "clip.mov";
    std::ofstream(file) << "video";
    EXPECT_EXIT(quitWhileAWorkerIsOpening(file.string()), ::testing::ExitedWithCode(0), "");
}

// A program whose end left a worker stuck ends its process there, with its status and what it wrote,
// before the worker can run on past main; one whose end left none goes on to return.
TEST(RetiredWorkersDeathTest, AProcessWhoseEndLeftAWorkerEndsThereWithItsStatusAndItsOutput) {
    // Forked, so that the process ended writes where this one reads.
    GTEST_FLAG_SET(death_test_style, "fast");
    TemporaryFolder folder;
    const auto written = folder.path() / "written";
    EXPECT_EXIT(
        {
            RetiredWorkers::endProcessIfWorkersWereLeft(5);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            HeldWorker stuck;
            {
                const RetiredWorkers owner(std::chrono::milliseconds(0));
                stuck.retire();
            }
            std::FILE* output = std::fopen(written.c_str(), "w");
            std::fputs("last words", output);
            RetiredWorkers::endProcessIfWorkersWereLeft(5);
            std::_Exit(6);
        },
        ::testing::ExitedWithCode(5), "");
    std::ifstream file(written);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "last words");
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

    static void hold() {
        if (holding.exchange(true))
            return;
        eventually([] { return releasing.load(); });
        eventually([] { return released || threadSleeps(releaser.load()); });
    }
};

TEST(AudioTrackReleaseTest, EndsTheWorkerWaitingForRoom) {
    constexpr AudioFormat format{48000, 2};
    auto clip = sharedClip("released-sound.mp4",
                           "sine=f=440:r=48000:d=3[out1];color=c=gray:s=16x16:r=25:d=3[out0]", "-c:a aac");
    ASSERT_TRUE(clip);
    using Held = WorkerHeldBeforeWaiting;
    const RetiredWorkers owner;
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

// An exit() in the middle of the run destroys no owner: stopping every live worker ends the workers
// of the clips still playing, their codec's threads with them, while their items and tracks stay;
// the items and tracks then go as usual.
TEST(LiveWorkersTest, StoppingThemAllEndsTheWorkersOfTheItemsAndTracksStillAlive) {
    FakeMainThread mainThread;
    auto clip = sharedClip("live-workers.mp4",
                           "sine=f=440:r=48000:d=3[out1];testsrc=s=320x180:r=25:d=3[out0]", "-c:a aac");
    ASSERT_TRUE(clip);
    const long before = test::processThreads();
    std::vector<std::unique_ptr<PlayerItem>> items;
    {
        const RetiredWorkers owner;
        for (int index = 0; index < 2; ++index) {
            items.push_back(std::make_unique<PlayerItem>(clip->string()));
            items.back()->activate();
            items.back()->activateSound({48000, 2}, 1);
        }
        ASSERT_TRUE(eventually(mainThread.queue, [&] { return items.back()->isDecodedAhead(); }));
        ASSERT_GT(test::processThreads(), before + 4);
        LiveWorkers::stopAll();
    }
    EXPECT_TRUE(test::threadsBackTo(before)) << test::processThreads() << " threads, " << before << " before";
    items.clear();
    EXPECT_TRUE(test::threadsBackTo(before));
}

} // namespace
} // namespace tandrel::av

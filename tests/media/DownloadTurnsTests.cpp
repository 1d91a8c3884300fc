// The turns of downloads: a download needed sooner that is asked for but whose worker has not run
// yet goes first. On a full volume the one turn goes to the download needed soonest among those
// that met the full volume, even while it is on its way back from the try it yielded, and one that
// pauses holds nobody; a pause for room is not cut short by hearing from the hosts, one for a
// host's failure is.
#include "media/DownloadTurns.h"

#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tandrel {
namespace {

class FullVolumeTurns : public ::testing::Test {
protected:
    FullVolumeTurns() {
        sooner.rank = 1;
        later.rank = 2;
        for (DownloadTurn* turn : {&sooner, &later}) {
            turns.enter(*turn);
            turns.noteVolumeFull(*turn);
        }
    }
    ~FullVolumeTurns() override {
        for (DownloadTurn* turn : {&sooner, &later}) {
            turn->cancelled = true;
            turns.changed();
        }
        for (std::jthread* thread : {&laterThread, &pauseThread})
            if (thread->joinable())
                thread->join();
        turns.leave(sooner);
        turns.leave(later);
    }
    // The later download asks for its turn on a thread of its own.
    void laterAsks() {
        laterThread = std::jthread([this] {
            if (turns.acquire(later)) {
                laterHasIt = true;
                turns.release();
            }
        });
    }

    DownloadTurns turns;
    DownloadTurn sooner, later;
    std::atomic<bool> laterHasIt{false};
    std::jthread laterThread, pauseThread;
};

TEST_F(FullVolumeTurns, TheDownloadNeededSoonerTakesTheTurnBeforeItAsksForIt) {
    // The sooner one has yielded its try and not yet asked again: the later one waits for it.
    laterAsks();
    ASSERT_TRUE(eventually([&] { return turns.waitingCount() == 1 || laterHasIt; }));
    EXPECT_FALSE(laterHasIt) << "a download needed later took the turn of the full volume first";
    ASSERT_TRUE(turns.acquire(sooner));
    EXPECT_FALSE(laterHasIt);
    // Stored, it is done.
    turns.release();
    turns.leave(sooner);
    EXPECT_TRUE(eventually([&] { return bool(laterHasIt); }));
}

// The show asks for its clips soonest first, but their workers may run in any order on a loaded
// machine: one needed later whose worker runs first would take the room the sooner one then takes
// back, and be fetched again for nothing.
TEST(DownloadTurnsOrder, ADownloadAskedForSoonerGoesFirstWhereverItsWorkerIs) {
    DownloadTurns turns;
    DownloadTurn sooner, later, unneeded;
    sooner.rank = 1;
    later.rank = 2;
    unneeded.rank = 3;
    for (DownloadTurn* turn : {&sooner, &later, &unneeded})
        turns.enter(*turn);
    unneeded.cancelled = true; // nothing waits for a download no slide needs any more
    std::atomic<bool> laterHasIt{false};
    std::jthread laterThread([&] {
        if (turns.acquire(later)) {
            laterHasIt = true;
            turns.release();
        }
    });
    ASSERT_TRUE(eventually([&] { return turns.waitingCount() == 1 || laterHasIt; }));
    EXPECT_FALSE(laterHasIt) << "a download needed later took a turn before the sooner one asked";
    // Once the sooner one has its turn, the later one has one beside it: the volume is not full.
    ASSERT_TRUE(turns.acquire(sooner));
    EXPECT_TRUE(eventually([&] { return bool(laterHasIt); }));
    turns.release();
    laterThread.join();
    for (DownloadTurn* turn : {&sooner, &later, &unneeded})
        turns.leave(*turn);
}

TEST_F(FullVolumeTurns, ADownloadPausingHoldsNobody) {
    pauseThread = std::jthread([this] { turns.pause(sooner, 600, true); });
    laterAsks();
    EXPECT_TRUE(eventually([&] { return bool(laterHasIt); }));
}

TEST_F(FullVolumeTurns, HearingFromTheHostsCutsShortThePausesForThemAndNotThoseForRoom) {
    std::atomic<bool> roomPauseEnded{false}, hostPauseEnded{false};
    pauseThread = std::jthread([&] {
        turns.pause(later, 600, true);
        roomPauseEnded = true;
    });
    std::jthread hostPause([&] {
        turns.pause(sooner, 600, false);
        hostPauseEnded = true;
    });
    // Heard from until the host's pause ends: each time, the room's pause has been told too.
    EXPECT_TRUE(eventually([&] {
        turns.cutPausesShort();
        return bool(hostPauseEnded);
    }));
    EXPECT_FALSE(roomPauseEnded) << "a pause for room ended when the hosts were heard from";
    // The room's pause ends here, while what its thread writes is still in scope.
    sooner.cancelled = true;
    later.cancelled = true;
    turns.changed();
    pauseThread.join();
}

} // namespace
} // namespace tandrel

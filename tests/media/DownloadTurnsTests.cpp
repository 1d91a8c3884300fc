// The turns of downloads on a full volume: the one turn goes to the download needed soonest among
// those that met the full volume, even while it is on its way back from the try it yielded, and
// one that pauses holds nobody; a pause for room is not cut short by hearing from the hosts, one
// for a host's failure is.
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

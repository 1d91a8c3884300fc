#pragma once

// Turns of the process's downloads: a few transfers run at once, and a free turn goes to the
// download the show needs soonest (lowest rank), among equals to the one that asked first. A small
// cache volume otherwise fills with the clips of later slides while the one on screen waits or
// fails. A download counts from when it is asked for, before its worker runs: no turn goes to one
// needed later while one needed sooner has yet to ask for its first, as the room the later one
// took would be given way again at once and its clip fetched again for nothing. Also the pauses
// between a failing download's tries, which a cancellation, or hearing from the hosts anew, cuts
// short. Thread-safe.

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tandrel {

struct DownloadTurn {
    // Lower is needed sooner; the turns are told of changes.
    std::atomic<int> rank{INT_MAX};
    std::uint64_t order = 0;
    std::atomic<bool> cancelled{false};
    bool metFullVolume = false; // under the turns' lock
    bool pausing = false;       // under the turns' lock
    bool asked = false;         // for a turn, once at least; under the turns' lock
};

class DownloadTurns {
public:
    static constexpr int concurrentTransfers = 4;

    // Waits for `turn`'s turn, or returns false once it is cancelled.
    bool acquire(DownloadTurn& turn);
    void release();
    // Registers a download from when it is asked for (its worker not yet running) until it ends;
    // its order is set here.
    void enter(DownloadTurn& turn);
    void leave(DownloadTurn& turn);
    // While a download that met a full volume runs, one download runs at a time: concurrent ones
    // would each fill part of the volume and all fail.
    void noteVolumeFull(DownloadTurn& turn);
    // Whether transfers other than the caller's own hold a turn now.
    bool othersTransferring() const;
    // How many turns were given back so far: another transfer that ended during one's own shared
    // the volume with it.
    std::uint64_t releases() const;
    // How many downloads wait for a turn now.
    std::size_t waitingCount() const;
    // Whether a download needed sooner than `turn` is on its way to a turn (yet to ask for its
    // first, or back from a try that met the full volume), not pausing: room that `turn` made from
    // what the show needs later would be that one's, and taken back at once.
    bool awaitsSooner(const DownloadTurn& turn) const;
    // Whether no other running download is needed sooner.
    bool isMostNeeded(const DownloadTurn& turn) const;
    // After a rank or a cancellation changed: waiting downloads look again.
    void changed();
    // Waits `seconds`, until `turn` is cancelled or until pauses are cut short; false when cancelled.
    // A pause `forRoom` (the try found no room on the volume) is not cut short: hearing from the
    // hosts makes no room.
    bool pause(DownloadTurn& turn, double seconds, bool forRoom = false);
    // The hosts were heard from anew: the downloads that failed for want of them try again now.
    void cutPausesShort();

    // Where pauses wait (tests note them instead of waiting); an empty one waits for real.
    using Pause = std::function<bool(double seconds, const std::atomic<bool>& cancelled)>;
    static void setPause(Pause pause);

private:
    static bool goesBefore(const DownloadTurn& a, const DownloadTurn& b);
    // Under the lock.
    bool anyMetFullVolume() const;
    bool soonerOnItsWay(const DownloadTurn& turn) const;
    bool mayTakeATurn(const DownloadTurn& turn) const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int free_ = concurrentTransfers;
    std::uint64_t nextOrder_ = 0;
    std::uint64_t releases_ = 0;
    std::uint64_t pauseCuts_ = 0;
    std::vector<DownloadTurn*> entered_;
    std::vector<DownloadTurn*> waiting_;
};

// The process's one set of turns.
DownloadTurns& downloadTurns();

} // namespace tandrel

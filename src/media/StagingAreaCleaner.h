#pragma once
// Empties the staging area on a worker of its own, as the player's reset and its controllers'
// clean-up commands ask (and removes what downloads of its last run left at its start, and what the
// controller's earlier runs left at its), so that a cache volume that is slow or does not answer holds
// up neither the screen nor the main queue.
//
// The rule: nothing asked for after a clean is served from, or fetched into, a folder it deletes.
// The main thread tells the containers at once (their caches and downloads go) and, while the
// persistent cache goes too, holds fetches; the worker first renames every folder to go aside,
// then lets fetches go on into new folders (the did notification has the players ask again), and
// only then deletes what it set aside, however long that takes. Cleans run one after another;
// end() waits for them at most endWait, then says so and lets the worker go.
#include "model/foundation/WorkQueue.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tandrel {

class StagingAreaCleaner {
public:
    static constexpr std::chrono::milliseconds endWait{5000};

    enum class Step { settingAside, removing };
    // Runs on the worker before each step of a clean (tests hold the file work there).
    using StepHook = std::function<void(Step)>;

    explicit StagingAreaCleaner(StepHook beforeStep = {});
    // Ends as end() does.
    ~StagingAreaCleaner();
    StagingAreaCleaner(const StagingAreaCleaner&) = delete;
    StagingAreaCleaner& operator=(const StagingAreaCleaner&) = delete;

    // The process's cleaner in the player; none elsewhere (cleans then run where they are asked).
    static StagingAreaCleaner* shared();
    static void setShared(StagingAreaCleaner* cleaner);

    // Starts a clean, the persistent cache deleted or only trimmed. Main thread.
    void clean(bool includingPersistentCache);
    // Deletes what downloads of an earlier run left unfinished in the persistent cache; files are
    // fetched only once it is done, so that none of this run's is taken for one. Main thread, at
    // the start.
    void removeUnfinishedDownloads();
    // Deletes what earlier runs left in the staging area (see StagingAreaNames.h), sparing what this
    // run names there meanwhile; files are fetched once the persistent cache is set aside. Main
    // thread, at the start: the windows come meanwhile.
    void removeEarlierRuns();
    // Runs the cleans asked for and waits for them at most `wait`; nothing runs after. Main thread.
    void end(std::chrono::milliseconds wait = endWait);

private:
    const std::shared_ptr<const StepHook> beforeStep_;
    std::shared_ptr<WorkQueue> queue_ = std::make_shared<WorkQueue>("StagingAreaCleaner", 1);
};

} // namespace tandrel

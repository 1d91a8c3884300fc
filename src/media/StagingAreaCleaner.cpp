/*
 * Runs each clean-up as a task on a one-worker queue after the main thread has done its part: it
 * tells the containers or holds fetches before queueing, and the worker, once folders are set
 * aside, posts the matching end or release to the main queue before it deletes them. Every entry
 * point does nothing once end() has given the queue away.
 */
#include "media/StagingAreaCleaner.h"

#include "media/MediaContainer.h"
#include "media/MediaDownloads.h"
#include "media/StagingArea.h"
#include "media/StagingAreaNames.h"
#include "model/foundation/BoundedQueueEnd.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/Topic.h"

#include <string>

namespace tandrel {

namespace {

// The process-wide cleaner; the destructor clears it only when it still points at this one.
StagingAreaCleaner* sharedCleaner = nullptr;

} // namespace

StagingAreaCleaner::StagingAreaCleaner(StepHook beforeStep)
    : beforeStep_(std::make_shared<const StepHook>(std::move(beforeStep))) {}

StagingAreaCleaner::~StagingAreaCleaner() {
    if (sharedCleaner == this)
        sharedCleaner = nullptr;
    end();
}

StagingAreaCleaner* StagingAreaCleaner::shared() {
    return sharedCleaner;
}

void StagingAreaCleaner::setShared(StagingAreaCleaner* cleaner) {
    sharedCleaner = cleaner;
}

void StagingAreaCleaner::clean(bool includingPersistentCache) {
    if (!queue_)
        return;
    auto kept = MediaContainer::beginCleaningStagingArea(includingPersistentCache);
    // Holds only what outlives the cleaner: a clean let go at the end may finish after it.
    queue_->add([beforeStep = beforeStep_, includingPersistentCache, kept = std::move(kept)] {
        if (*beforeStep)
            (*beforeStep)(Step::settingAside);
        const auto aside = MediaContainer::setStagingAreaAside(includingPersistentCache, kept);
        // Containers are released before removal starts, so fetches go on into new folders while
        // the set-aside ones are still being deleted.
        mainQueue().post(
            [includingPersistentCache] { MediaContainer::endCleaningStagingArea(includingPersistentCache); });
        if (*beforeStep)
            (*beforeStep)(Step::removing);
        MediaContainer::removeSetAside(aside, includingPersistentCache);
    });
}

void StagingAreaCleaner::removeUnfinishedDownloads() {
    if (!queue_)
        return;
    // Fetches are held before the task is queued, so none starts before the worker removes the
    // leftovers; the release posted after removal lifts the hold.
    MediaContainer::holdFetches();
    queue_->add([beforeStep = beforeStep_] {
        if (*beforeStep)
            (*beforeStep)(Step::removing);
        MediaDownloads::removeUnfinished(stagingArea() / persistentCacheDirectoryName);
        mainQueue().post([] { MediaContainer::releaseFetches(); });
    });
}

void StagingAreaCleaner::removeEarlierRuns() {
    if (!queue_)
        return;
    MediaContainer::holdFetches();
    queue_->add([beforeStep = beforeStep_] {
        if (*beforeStep)
            (*beforeStep)(Step::settingAside);
        const auto aside = setEarlierRunsAside();
        // The end may have gone past a worker held up here: its queue is gone by then.
        postToMainQueue([] { MediaContainer::releaseFetches(); });
        if (*beforeStep)
            (*beforeStep)(Step::removing);
        MediaContainer::removeSetAside(aside, true);
    });
}

void StagingAreaCleaner::end(std::chrono::milliseconds wait) {
    if (!queue_)
        return;
    // The queue is moved into the call, leaving queue_ null, so later calls and the destructor
    // return at the first check whether or not the wait succeeded.
    if (endQueueWithin(std::move(queue_), wait))
        return;
    logTopic(LogLevel::warning, Topic::mediaContainer,
             "The media cache could not be emptied: its volume does not answer after " +
                 std::to_string(wait.count()) + " ms, and nothing more is deleted there.");
}

} // namespace tandrel

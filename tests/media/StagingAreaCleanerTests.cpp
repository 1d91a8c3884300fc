// The staging area emptied on the cleaner's worker with its file work held, as on a cache volume
// that does not answer: the main thread goes on, nothing is served from or fetched into a folder
// being deleted, a download asked for once the folders are set aside lands and stays, and the end
// lets a held clean go after its bound. What earlier runs left goes the same way at the start, but
// never what a show of this run made meanwhile.
#include "media/StagingAreaCleaner.h"

#include "media/MediaContainer.h"
#include "media/MediaImports.h"
#include "model/foundation/RetiredWorkers.h"
#include "model/foundation/SystemLog.h"
#include "support/Eventually.h"
#include "support/LoggedLines.h"
#include "support/StagingAreaFixture.h"

#include "ControllerServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <sstream>

namespace tandrel {
namespace {

namespace fs = std::filesystem;
using Step = StagingAreaCleaner::Step;

// Holds the cleaner's worker before each step until the test lets that step go; the bound only
// keeps a faulty test from hanging.
class HeldSteps {
public:
    ~HeldSteps() {
        release(Step::settingAside);
        release(Step::removing);
    }
    StagingAreaCleaner::StepHook hook() {
        return [this](Step step) {
            std::unique_lock lock(mutex_);
            entered_[step] = true;
            changed_.notify_all();
            changed_.wait_for(lock, eventuallyBound(), [&] { return released_[step]; });
        };
    }
    bool entered(Step step) {
        std::lock_guard lock(mutex_);
        return entered_[step];
    }
    void release(Step step) {
        std::lock_guard lock(mutex_);
        released_[step] = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<Step, bool> entered_;
    std::map<Step, bool> released_;
};

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string textOf(const fs::path& file) {
    std::ostringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
}

class StagingAreaCleanerTest : public StagingAreaFixture {
protected:
    StagingAreaCleanerTest() {
        fetchFrom(server);
        fs::create_directories(area() / "Media-Abandoned");
        fs::create_directories(area() / "PlaybackState");
    }
    ~StagingAreaCleanerTest() override {
        // A clean's end on the main queue, whatever the test left: the next test's fetches go on.
        held.release(Step::settingAside);
        held.release(Step::removing);
        EXPECT_TRUE(eventually(mainThread.queue, [] { return !MediaContainer::fetchesHeld(); }));
    }

    // Fetches "clip.mov" into the cache and waits for its answer.
    std::vector<MediaLoadResult> fetchClip() {
        std::vector<MediaLoadResult> answers;
        container->fetchMedia("clip.mov", LayerKind::videoFile,
                              [&answers](const MediaLoadResult& result) { answers.push_back(result); });
        EXPECT_TRUE(eventually(mainThread.queue, [&] { return !answers.empty(); }));
        return answers;
    }

    RetiredWorkers retiredWorkers;
    ControllerServer server;
    std::shared_ptr<MediaContainer> container = MediaContainer::make(MediaContainer::CachePolicy::persistent);
    HeldSteps held;
};

TEST_F(StagingAreaCleanerTest, NothingIsServedFromOrFetchedIntoAFolderBeingRemovedAndWhatComesAfterStays) {
    const fs::path file = container->stagingDirectoryURL() / "clip.mov";
    ASSERT_EQ(fetchClip(), std::vector{MediaLoadResult::success(file)});

    StagingAreaCleaner cleaner(held.hook());
    cleaner.clean(true);
    ASSERT_TRUE(eventually([&] { return held.entered(Step::settingAside); }));
    // The file is still there, in the folder about to go.
    std::vector<MediaLoadResult> answers;
    container->fetchMedia("clip.mov", LayerKind::videoFile,
                          [&](const MediaLoadResult& result) { answers.push_back(result); });
    mainThread.queue.drain();
    EXPECT_TRUE(answers.empty()) << "served from the folder being removed";
    EXPECT_EQ(server.requests, 1) << "fetched into the folder being removed";

    held.release(Step::settingAside);
    ASSERT_TRUE(eventually(mainThread.queue,
                           [&] { return held.entered(Step::removing) && !MediaContainer::fetchesHeld(); }));
    EXPECT_FALSE(fs::exists(file)) << "set aside before fetches went on";
    // While the folders set aside are deleted, the clip is fetched anew into a folder of its own.
    ASSERT_EQ(fetchClip(), std::vector{MediaLoadResult::success(file)});
    EXPECT_EQ(server.requests, 2);

    held.release(Step::removing);
    cleaner.end();
    EXPECT_EQ(textOf(file), "frames") << "the clean deleted what came after it";
    EXPECT_EQ(namesIn(area()), (std::vector<std::string>{"Media-PersistentCache", "PlaybackState"}));
}

// The end waits its bound for a held clean, says so and lets it go: it finishes once the volume
// answers.
TEST_F(StagingAreaCleanerTest, TheEndLetsAHeldCleanGoAfterItsBound) {
    test::LoggedLines logged;
    StagingAreaCleaner cleaner(held.hook());
    cleaner.clean(true);
    ASSERT_TRUE(eventually([&] { return held.entered(Step::settingAside); }));
    cleaner.end(std::chrono::milliseconds(50));
    const std::vector<std::string> log = logged.stop();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("does not answer"), std::string::npos) << log[0];

    held.release(Step::settingAside);
    held.release(Step::removing);
    ASSERT_TRUE(eventually(mainThread.queue, [&] {
        return !MediaContainer::fetchesHeld() && namesIn(area()) == std::vector<std::string>{"PlaybackState"};
    }));
}

// At the start the staging area holds what an earlier run, killed, left: its staging folders, an
// import's copy and the download cache. They go on the worker while a show opened meanwhile stages
// its media and copies an import: the folders the show took are not the earlier run's.
TEST_F(StagingAreaCleanerTest, WhatEarlierRunsLeftGoesButNotWhatANewShowTookMeanwhile) {
    std::ofstream(area() / (std::string(MediaImports::unfinishedCopyPrefix) + "earlier")) << "half";
    fs::create_directories(container->stagingDirectoryURL());
    std::ofstream(container->stagingDirectoryURL() / "clip.mov") << "earlier";

    StagingAreaCleaner cleaner(held.hook());
    cleaner.removeEarlierRuns();
    ASSERT_TRUE(eventually([&] { return held.entered(Step::settingAside); }));
    EXPECT_TRUE(fs::exists(area() / "Media-Abandoned")) << "removed on the main thread";
    EXPECT_TRUE(MediaContainer::fetchesHeld()) << "fetched into the cache about to go";

    // A show opened meanwhile: a still stored in its staging folder, and an import whose copy waits.
    auto show = MediaContainer::make(MediaContainer::CachePolicy::temporary);
    const MediaName still = show->importFile(makeFile("still.png"));
    std::promise<void> letCopyEnd;
    std::atomic<bool> copying = false;
    show->extension<MediaImports>().setCopier(
        [ends = letCopyEnd.get_future().share(), &copying](const fs::path& source, const fs::path& target,
                                                           const std::atomic<bool>&) {
            fs::copy(source, target);
            copying = true;
            ends.wait_for(eventuallyBound());
        });
    std::optional<MediaImports::Outcome> imported;
    show->extension<MediaImports>().importFiles({makeFile("clip.mov", "frames")},
                                                [&](MediaImports::Outcome outcome) { imported = outcome; });
    ASSERT_TRUE(eventually([&] { return copying.load(); }));

    held.release(Step::settingAside);
    ASSERT_TRUE(eventually(mainThread.queue,
                           [&] { return held.entered(Step::removing) && !MediaContainer::fetchesHeld(); }));
    held.release(Step::removing);
    cleaner.end();
    letCopyEnd.set_value();
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return imported.has_value(); }));
    const auto* names = std::get_if<std::vector<MediaName>>(&*imported);
    ASSERT_TRUE(names) << "the import's copy was removed under it";
    EXPECT_EQ(namesIn(area()),
              (std::vector<std::string>{show->stagingDirectoryURL().filename().string(), "PlaybackState"}));
    EXPECT_TRUE(fs::is_regular_file(show->stagingDirectoryURL() / still.rawValue));
    EXPECT_EQ(textOf(show->stagingDirectoryURL() / names->front().rawValue), "frames");
}

} // namespace
} // namespace tandrel

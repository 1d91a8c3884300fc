// The store's import worker: the copies land in the staging directory the store has when they are
// whole, a file the store holds already is not copied again, and a store that goes while a file is
// copied tells its copy to stop and waits for it rather than for the whole file, leaves no
// unfinished copy behind, and ends nothing. The main thread never moves a copy in (the staging area
// may lie on a share that stops answering), and a whole import lands while another's copy is stuck.
#include "media/FileCloning.h"
#include "media/MediaContainer.h"
#include "media/MediaImports.h"
#include "support/Eventually.h"
#include "support/StagingAreaFixture.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

class MediaImportsTest : public StagingAreaFixture {
protected:
    // Runs the main queue until `outcome` is set; the names it holds, or none.
    std::vector<MediaName> landed(const std::optional<MediaImports::Outcome>& outcome) {
        EXPECT_TRUE(eventually(mainThread.queue, [&] { return outcome.has_value(); }))
            << "the import never ended";
        const auto* names = outcome ? std::get_if<std::vector<MediaName>>(&*outcome) : nullptr;
        return names ? *names : std::vector<MediaName>{};
    }
    static std::string contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // No unfinished copy is left in the staging area.
    void expectNoUnfinishedCopy() {
        for (const auto& entry : fs::directory_iterator(area()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(MediaImports::unfinishedCopyPrefix))
                << entry.path();
    }
};

TEST_F(MediaImportsTest, CopiesLandInTheStagingDirectoryOfTheMomentAndAFileHeldIsNotCopiedAgain) {
    auto container = MediaContainer::make(MediaContainer::CachePolicy::temporary);
    std::atomic<int> copies{0};
    container->extension<MediaImports>().setCopier(
        [&](const fs::path& source, const fs::path& target, const std::atomic<bool>& cancelled) {
            ++copies;
            cloneItem(source, target, FileSharing::copyOnWrite, &cancelled);
        });
    const fs::path file = makeFile("Clip.mov", "frames");
    auto imported = [&](const std::function<void()>& meanwhile) {
        std::optional<MediaImports::Outcome> outcome;
        container->extension<MediaImports>().importFiles(
            {file, file}, [&](MediaImports::Outcome ended) { outcome = std::move(ended); });
        meanwhile();
        EXPECT_TRUE(eventually(mainThread.queue, [&] { return outcome.has_value(); }));
        const auto* names = outcome ? std::get_if<std::vector<MediaName>>(&*outcome) : nullptr;
        return names ? *names : std::vector<MediaName>{};
    };
    const fs::path before = container->stagingDirectoryURL();
    // Saved elsewhere while the file is copied: the container moves to a new staging directory.
    const auto names = imported([&] { container->setMediaDirectoryURL(root.path() / "Show" / "Media"); });
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], names[1]);
    ASSERT_NE(container->stagingDirectoryURL(), before);
    EXPECT_EQ(container->url(names[0]), container->stagingDirectoryURL() / names[0].rawValue);
    std::ifstream stored(container->stagingDirectoryURL() / names[0].rawValue);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), "frames");
    EXPECT_FALSE(fs::exists(before / names[0].rawValue));
    expectNoUnfinishedCopy();

    const int made = copies;
    EXPECT_EQ(imported([] {}), names);
    EXPECT_EQ(copies, made) << "a file the store holds was copied again";
    expectNoUnfinishedCopy();
}

TEST_F(MediaImportsTest, AStoreThatGoesStopsItsCopyLeavesNothingAndEndsNothing) {
    auto container = MediaContainer::make(MediaContainer::CachePolicy::temporary);
    std::atomic<bool> started{false};
    std::atomic<bool> toldToStop{false};
    container->extension<MediaImports>().setCopier(
        [&](const fs::path& source, const fs::path& target, const std::atomic<bool>& cancelled) {
            std::ofstream(target, std::ios::binary) << "the first part";
            started = true;
            toldToStop = eventually([&] { return cancelled.load(); });
            throw fs::filesystem_error("cannot copy media file", source, target,
                                       std::make_error_code(std::errc::operation_canceled));
        });
    bool ended = false;
    container->extension<MediaImports>().importFiles({makeFile("Long.mov")},
                                                     [&](const MediaImports::Outcome&) { ended = true; });
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    container.reset();
    EXPECT_TRUE(toldToStop) << "the copy was waited for to its end";
    mainThread.queue.drain();
    EXPECT_FALSE(ended);
    expectNoUnfinishedCopy();
}

// A move held on its worker while a save moves the staging directory: the main thread runs on, never
// moves a copy itself, and the file follows the save into the staging directory of the moment.
TEST_F(MediaImportsTest, CopiesAreMovedInOffTheMainThreadAndFollowASaveMadeMeanwhile) {
    auto container = MediaContainer::make(MediaContainer::CachePolicy::temporary);
    const std::thread::id mainThreadId = std::this_thread::get_id();
    std::atomic<int> moves{0};
    std::atomic<int> movesOnTheMainThread{0};
    std::atomic<bool> released{false};
    container->extension<MediaImports>().setMover(
        [&](const fs::path& copy, const MediaName& name, const fs::path& staging) {
            ++moves;
            if (std::this_thread::get_id() == mainThreadId)
                ++movesOnTheMainThread;
            else
                eventually([&] { return released.load(); });
            return MediaContainer::moveImportedCopy(copy, name, staging);
        });
    std::optional<MediaImports::Outcome> outcome;
    container->extension<MediaImports>().importFiles(
        {makeFile("Clip.mov", "frames")}, [&](MediaImports::Outcome ended) { outcome = std::move(ended); });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return moves > 0; })) << "nothing was moved in";
    mainThread.queue.drain();
    EXPECT_FALSE(outcome) << "the import ended before its move";
    const fs::path before = container->stagingDirectoryURL();
    container->setMediaDirectoryURL(root.path() / "Show" / "Media");
    released = true;
    const auto names = landed(outcome);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(movesOnTheMainThread, 0) << "the main thread moved a copy in";
    EXPECT_EQ(contents(container->stagingDirectoryURL() / names[0].rawValue), "frames")
        << "the file did not follow the save";
    EXPECT_FALSE(fs::exists(before / names[0].rawValue));
    expectNoUnfinishedCopy();
}

// Two imports, the second's copy stuck as on a share that does not answer: the first, whole, lands
// meanwhile; the second lands once its copy ends.
TEST_F(MediaImportsTest, AWholeImportLandsWhileAnotherCopyIsStuck) {
    auto container = MediaContainer::make(MediaContainer::CachePolicy::temporary);
    std::atomic<bool> stuck{false};
    std::atomic<bool> released{false};
    std::atomic<bool> unstuck{false};
    container->extension<MediaImports>().setCopier(
        [&](const fs::path& source, const fs::path& target, const std::atomic<bool>& cancelled) {
            if (source.filename() == "Stuck.mov") {
                stuck = true;
                eventually([&] { return released.load(); });
                unstuck = true;
            }
            cloneItem(source, target, FileSharing::copyOnWrite, &cancelled);
        });
    std::optional<MediaImports::Outcome> whole, held;
    container->extension<MediaImports>().importFiles(
        {makeFile("Whole.mov", "whole")}, [&](MediaImports::Outcome ended) { whole = std::move(ended); });
    container->extension<MediaImports>().importFiles(
        {makeFile("Stuck.mov", "stuck")}, [&](MediaImports::Outcome ended) { held = std::move(ended); });
    const auto names = landed(whole);
    EXPECT_FALSE(unstuck) << "the whole import waited for the stuck copy";
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(contents(container->stagingDirectoryURL() / names[0].rawValue), "whole");
    EXPECT_TRUE(stuck);
    EXPECT_FALSE(held);
    released = true;
    const auto heldNames = landed(held);
    ASSERT_EQ(heldNames.size(), 1u);
    EXPECT_EQ(contents(container->stagingDirectoryURL() / heldNames[0].rawValue), "stuck");
    expectNoUnfinishedCopy();
}

} // namespace
} // namespace tandrel

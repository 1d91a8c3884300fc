// The store's import worker: the copies land in the staging directory the store has when they are
// whole, a file the store holds already is not copied again, and a store that goes while a file is
// copied tells its copy to stop and waits for it rather than for the whole file, leaves no
// unfinished copy behind, and ends nothing.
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

namespace tandrel {
namespace {

namespace fs = std::filesystem;

class MediaImportsTest : public StagingAreaFixture {
protected:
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

} // namespace
} // namespace tandrel

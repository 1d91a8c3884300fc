// A store that goes while an import copies a file tells its copy to stop and waits for it rather
// than for the whole file, leaves no unfinished copy behind, and ends nothing.
#include "media/MediaContainer.h"
#include "media/MediaImports.h"
#include "support/Eventually.h"
#include "support/StagingAreaFixture.h"

#include <atomic>
#include <fstream>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

using MediaImportsTest = StagingAreaFixture;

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
    for (const auto& entry : fs::directory_iterator(area()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(MediaImports::unfinishedCopyPrefix))
            << entry.path();
}

} // namespace
} // namespace tandrel

// A player's cache on a small volume: the clip the show needs soonest is stored, what no slide near
// the current one needs gives way to it, a clip that found no room is fetched again once its slide
// comes near, and a download that no slide needs any more stops.
#include "media/MediaContainer.h"

#include "media/DownloadTurns.h"
#include "media/FreeSpaceEviction.h"
#include "media/RemoteMediaBase.h"
#include "support/Eventually.h"
#include "support/StagingAreaFixture.h"

#include "ControllerServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tandrel {
namespace {

namespace fs = std::filesystem;
using Policy = MediaContainer::CachePolicy;

constexpr std::uint64_t megabyte = 1 << 20;

class SmallCacheVolume : public StagingAreaFixture {
protected:
    SmallCacheVolume() {
        setRemoteMediaSettingsProvider([port = server.port] {
            RemoteMediaSettings settings;
            settings.mediaBase = "http:///media/";
            settings.tandrelSource = std::vector<std::uint8_t>{
                2, 0, std::uint8_t(port >> 8), std::uint8_t(port & 0xFF), 127, 0, 0, 1, 0, 0, 0, 0, 0, 0,
                0, 0};
            return settings;
        });
        // The volume holds `capacity` bytes, the cache folder's files (partial ones included) all of it.
        FreeSpaceEviction::setSpaceQuery([this](const fs::path& path, std::error_code&) {
            std::uint64_t used = 0;
            std::error_code error;
            for (fs::recursive_directory_iterator it(path, error), end; !error && it != end;
                 it.increment(error))
                if (it->is_regular_file(error))
                    used += it->file_size(error);
            return std::optional<std::uint64_t>(used < capacity ? capacity - used : 0);
        });
        DownloadTurns::setPause([](double, const std::atomic<bool>& cancelled) { return !cancelled; });
    }
    ~SmallCacheVolume() override {
        DownloadTurns::setPause(nullptr);
        FreeSpaceEviction::setSpaceQuery(nullptr);
    }

    void putInCache(const MediaContainer& container, const std::string& name, std::uint64_t size) {
        container.createStagingDirectory();
        std::ofstream(container.stagingDirectoryURL() / name, std::ios::binary) << std::string(size, 'o');
    }

    ControllerServer server;
    std::uint64_t capacity = 9 * megabyte;
    std::map<std::string, MediaLoadResult> outcomes;
};

TEST_F(SmallCacheVolume, TheClipOnScreenIsStoredAndWhatNoNearSlideNeedsGivesWay) {
    auto container = MediaContainer::make(Policy::persistent);
    // An earlier show's clips fill half the volume.
    putInCache(*container, "earlier-1.mov", 2 * megabyte);
    putInCache(*container, "earlier-2.mov", 2 * megabyte);
    const std::vector<std::string> show = {"s1.mov", "s2.mov", "s3.mov", "s4.mov", "s5.mov"};
    for (const std::string& name : show)
        server.clipSizes[name] = 3 * megabyte;

    // Slide 1 is on screen, slide 2 comes next; all are asked for at once, the later ones first.
    int requester = 0;
    container->setNeededMedia(&requester, show, 2);
    for (auto name = show.rbegin(); name != show.rend(); ++name)
        container->fetchMedia(
            *name, LayerKind::videoFile,
            [this, name = *name](const MediaLoadResult& result) { outcomes.emplace(name, result); });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return outcomes.size() == show.size(); }));

    for (const std::string& near : {"s1.mov", "s2.mov"}) {
        EXPECT_TRUE(outcomes.at(near).succeeded()) << near;
        std::error_code error;
        EXPECT_EQ(fs::file_size(container->stagingDirectoryURL() / near, error), 3 * megabyte) << near;
    }
    EXPECT_FALSE(fs::exists(container->stagingDirectoryURL() / "earlier-1.mov"));
    EXPECT_FALSE(fs::exists(container->stagingDirectoryURL() / "earlier-2.mov"));
    // The volume keeps its reserve, whatever the later slides' downloads did.
    std::error_code error;
    EXPECT_GE(*FreeSpaceEviction::availableBytes(container->stagingDirectoryURL(), error), megabyte / 2);

    // The show goes on to slide 3: its clip, which found no room before, is fetched again, and the
    // first slides' clips give way to it.
    container->setNeededMedia(&requester, {"s3.mov", "s4.mov", "s5.mov", "s1.mov", "s2.mov"}, 2);
    outcomes.clear();
    container->fetchMedia("s3.mov", LayerKind::videoFile,
                          [this](const MediaLoadResult& result) { outcomes.emplace("s3.mov", result); });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return outcomes.size() == 1; }));
    EXPECT_TRUE(outcomes.at("s3.mov").succeeded());
    EXPECT_EQ(fs::file_size(container->stagingDirectoryURL() / "s3.mov", error), 3 * megabyte);
}

TEST_F(SmallCacheVolume, ATemporaryStoreGivesUpNothing) {
    // What a controller's unsaved scene imported lives only there.
    auto container = MediaContainer::make(Policy::temporary);
    putInCache(*container, "imported.mov", 6 * megabyte);
    server.clipSizes["s1.mov"] = 3 * megabyte;
    int requester = 0;
    container->setNeededMedia(&requester, {"s1.mov"}, 1);
    container->fetchMedia("s1.mov", LayerKind::videoFile,
                          [this](const MediaLoadResult& result) { outcomes.emplace("s1.mov", result); });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return outcomes.size() == 1; }));
    EXPECT_FALSE(outcomes.at("s1.mov").succeeded());
    EXPECT_TRUE(fs::exists(container->stagingDirectoryURL() / "imported.mov"));
}

TEST_F(SmallCacheVolume, ADownloadNoSlideNeedsAnyMoreStops) {
    server.immediate = false;
    server.clipSizes["s1.mov"] = 16;
    server.clipSizes["s2.mov"] = 16;
    auto container = MediaContainer::make(Policy::persistent);
    int requester = 0;
    container->setNeededMedia(&requester, {"s1.mov", "s2.mov"}, 2);
    for (const std::string name : {"s1.mov", "s2.mov"})
        container->fetchMedia(name, LayerKind::videoFile, [this, name](const MediaLoadResult& result) {
            outcomes.emplace(name, result);
        });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return server.waiting >= 1; }));

    // Another show: s1 is not in it.
    int otherRequester = 0;
    container->setNeededMedia(&otherRequester, {"s2.mov"}, 1);
    container->setNeededMedia(&requester, {}, 0);
    server.release();
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return outcomes.count("s2.mov") == 1; }));
    EXPECT_TRUE(outcomes.at("s2.mov").succeeded());
    EXPECT_EQ(outcomes.count("s1.mov"), 0u);
    EXPECT_FALSE(fs::exists(container->stagingDirectoryURL() / "s1.mov"));
}

} // namespace
} // namespace tandrel

// A player's cache on a small volume: the clip the show needs soonest is stored, what the show needs
// later (files no slide needs first) gives way to it as far as it needs the room, a clip that found
// no room fails once and is fetched again once the slides near the current one change, one larger
// than the volume takes nothing, and a download that no slide needs any more stops.
#include "media/MediaContainer.h"

#include "media/DownloadTurns.h"
#include "media/FreeSpaceEviction.h"
#include "media/MediaContainerResolver.h"
#include "media/RemoteMediaBase.h"
#include "support/Eventually.h"
#include "support/StagingAreaFixture.h"

#include "ControllerServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <memory>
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
        fetchFrom(server);
        // The volume holds `capacity` bytes, the cache folder's files (partial ones included) all of it.
        FreeSpaceEviction::setSpaceQuery([this](const fs::path& path, std::error_code&) {
            std::uint64_t used = 0;
            std::error_code error;
            for (fs::recursive_directory_iterator it(path, error), end; !error && it != end;
                 it.increment(error))
                if (it->is_regular_file(error))
                    used += it->file_size(error);
            if (!heldFile.empty() && !fs::exists(heldFile, error)) {
                if (looksBeforeRoomShows > 0 && --looksBeforeRoomShows == 0)
                    heldBytes = 0;
                used += heldBytes;
            }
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
    // A file the test holds open: once deleted, its room stays taken until `heldBytes` is cleared.
    fs::path heldFile;
    std::atomic<std::uint64_t> heldBytes{0};
    // Once set, the looks at the volume after which that room shows free (a journal's commit after
    // the close).
    std::atomic<int> looksBeforeRoomShows{0};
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
    // Files no slide needs gave way to them, as far as they needed the room.
    EXPECT_FALSE(fs::exists(container->stagingDirectoryURL() / "earlier-1.mov") &&
                 fs::exists(container->stagingDirectoryURL() / "earlier-2.mov"));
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

// A show of eight clips of 4 MB on a 12 MB volume, walked slide by slide, each step asking for
// every clip twice as a player's layers do. Three near slides' clips do not fit; the slide on
// screen and the next always do, what is stored gives way to what is needed sooner, and a clip
// that finds no room fails once with its reason until the slides near it change. Then the player
// starts again with what the walk left in its cache.
TEST_F(SmallCacheVolume, EverySlideOnScreenAndTheNextAreStored) {
    capacity = 12 * megabyte;
    std::vector<std::string> show;
    for (int slide = 1; slide <= 8; ++slide) {
        show.push_back("s" + std::to_string(slide) + ".mov");
        server.clipSizes[show.back()] = 4 * megabyte;
    }
    int requester = 0;
    auto container = MediaContainer::make(Policy::persistent);
    std::size_t asked = 0;
    auto showSlide = [&](std::size_t onScreen) {
        SCOPED_TRACE("slide " + show[onScreen]);
        std::vector<std::string> order;
        for (std::size_t step = 0; step < show.size(); ++step)
            order.push_back(show[(onScreen + step) % show.size()]);
        container->setNeededMedia(&requester, order, 3);
        // Each clip comes, fails or waits for room; only one not needed near the slide on screen waits.
        const auto answered = [&] {
            return std::all_of(order.begin(), order.end(), [&](const std::string& name) {
                return outcomes.contains(name) || container->waitsForRoom(name);
            });
        };
        for (int round = 0; round < 2; ++round) {
            outcomes.clear();
            for (const std::string& name : order)
                container->fetchMedia(
                    name, LayerKind::videoFile,
                    [this, name](const MediaLoadResult& result) { outcomes.emplace(name, result); });
            ASSERT_TRUE(eventually(mainThread.queue, answered));
        }
        for (std::size_t near = 0; near < 3; ++near)
            EXPECT_FALSE(container->waitsForRoom(order[near])) << order[near];
        // What waits for room is told as neither had nor failed.
        MediaContainerResolver resolver(container);
        for (const std::string& name : order)
            if (container->waitsForRoom(name)) {
                EXPECT_EQ(resolver.loadError(name, LayerKind::videoFile), std::nullopt) << name;
                EXPECT_EQ(resolver.fetchMedia(name, LayerKind::videoFile), std::nullopt) << name;
            }
        for (const std::string& stored : {order[0], order[1]}) {
            ASSERT_TRUE(outcomes.at(stored).succeeded()) << stored;
            std::error_code error;
            EXPECT_EQ(fs::file_size(container->stagingDirectoryURL() / stored, error), 4 * megabyte)
                << stored;
        }
        const MediaLoadResult& third = outcomes.at(order[2]);
        if (!third.succeeded()) {
            EXPECT_EQ(third.error()->kind, MediaLoadError::Kind::failedCopy);
            EXPECT_TRUE(third.error()->underlying) << "a reason";
        }
        // One that found no room is not fetched again: at most a try cut short by a download needed
        // sooner (while several ran) comes again alone.
        const std::vector<std::string> requested = server.requested();
        std::map<std::string, int> fetches;
        for (std::size_t index = asked; index < requested.size(); ++index)
            ++fetches[requested[index]];
        asked = requested.size();
        for (const auto& [name, count] : fetches)
            EXPECT_LE(count, 2) << name;
    };
    for (std::size_t slide = 0; slide < show.size(); ++slide)
        showSlide(slide);

    container.reset();
    container = MediaContainer::make(Policy::persistent);
    showSlide(2);
    showSlide(3);
}

TEST_F(SmallCacheVolume, AClipLargerThanTheVolumeFailsAtOnceAndTakesNothingFromTheNextSlide) {
    capacity = 12 * megabyte;
    auto container = MediaContainer::make(Policy::persistent);
    putInCache(*container, "s2.mov", 4 * megabyte);
    server.clipSizes["s1.mov"] = 20 * megabyte;
    int requester = 0;
    container->setNeededMedia(&requester, {"s1.mov", "s2.mov"}, 2);
    for (int round = 0; round < 2; ++round)
        container->fetchMedia("s1.mov", LayerKind::videoFile, [this](const MediaLoadResult& result) {
            outcomes.insert_or_assign("s1.mov", result);
        });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return outcomes.size() == 1; }));
    mainThread.queue.drain();
    const MediaLoadResult& failed = outcomes.at("s1.mov");
    ASSERT_FALSE(failed.succeeded());
    EXPECT_EQ(failed.error()->kind, MediaLoadError::Kind::failedCopy);
    EXPECT_EQ(failed.error()->underlying,
              "No space left on the volume for s1.mov: it needs 20.0 MiB and 1.0 MiB kept free for the "
              "player's own files, more than the 12.0 MiB the volume has for media");
    EXPECT_EQ(server.requests, 1);
    EXPECT_TRUE(fs::exists(container->stagingDirectoryURL() / "s2.mov"))
        << "the next slide's clip gave way for nothing";
}

// The reason a clip found no room is the true one: the media needed sooner where they hold the room,
// else a volume that holds the clip but not the reserve kept beside it for the player's own files.
TEST_F(SmallCacheVolume, AClipRefusedRoomSaysWhatHoldsTheRoom) {
    capacity = 4 * megabyte + megabyte / 2;
    server.clipSizes["s1.mov"] = 4 * megabyte;
    server.clipSizes["s2.mov"] = 3 * megabyte;
    auto container = MediaContainer::make(Policy::persistent);
    int requester = 0;
    const auto reason = [&](const std::string& name) {
        container->setNeededMedia(&requester, {name}, 1);
        container->fetchMedia(name, LayerKind::videoFile, [this, name](const MediaLoadResult& result) {
            outcomes.insert_or_assign(name, result);
        });
        EXPECT_TRUE(eventually(mainThread.queue, [&] { return outcomes.contains(name); }));
        return outcomes.at(name).error() ? outcomes.at(name).error()->underlying : std::nullopt;
    };
    EXPECT_EQ(reason("s1.mov"),
              "No space left on the volume for s1.mov: it needs 4.0 MiB and 1.0 MiB kept "
              "free for the player's own files, more than the 4.5 MiB the volume has for media");

    putInCache(*container, "s3.mov", 2 * megabyte);
    container->setNeededMedia(&requester, {"s3.mov", "s2.mov"}, 2);
    container->fetchMedia("s2.mov", LayerKind::videoFile, [this](const MediaLoadResult& result) {
        outcomes.insert_or_assign("s2.mov", result);
    });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return outcomes.contains("s2.mov"); }));
    EXPECT_EQ(outcomes.at("s2.mov").error()->underlying,
              "No space left on the volume for s2.mov beside the media needed sooner");
}

// A player may take its time to close what gave way (a loaded machine), and the volume its time to
// show the room of a closed file: the clip needed soonest waits for that room however long the first
// wait for it was, and is stored once it comes.
TEST_F(SmallCacheVolume, TheClipNeededSoonestIsStoredOnceAFileThatGaveWayIsClosedHoweverLate) {
    auto container = MediaContainer::make(Policy::persistent);
    putInCache(*container, "later.mov", 6 * megabyte);
    heldFile = container->stagingDirectoryURL() / "later.mov";
    heldBytes = 6 * megabyte;
    auto holder = std::make_unique<std::ifstream>(heldFile, std::ios::binary);
    server.clipSizes["s1.mov"] = 4 * megabyte;
    server.immediate = false;
    int requester = 0;
    container->setNeededMedia(&requester, {"s1.mov", "later.mov"}, 1);
    container->fetchMedia("s1.mov", LayerKind::videoFile,
                          [this](const MediaLoadResult& result) { outcomes.emplace("s1.mov", result); });
    const auto asked = [&] {
        const auto requested = server.requested();
        return std::count(requested.begin(), requested.end(), "s1.mov");
    };
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return server.waiting == 1; }));
    server.releaseOne();
    // Held past the download's first wait for its room, it asks again; the file is closed just as
    // that answer comes, before the try looks for room.
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return outcomes.size() == 1 || asked() > 1; }))
        << "neither stored nor asked again";
    ASSERT_TRUE(outcomes.empty()) << "gave up while the room was still held";
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return server.waiting == 1; }));
    holder.reset();
    // The room shows free only a few looks after the close, as a journal commits it.
    looksBeforeRoomShows = 10;
    server.release();
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return outcomes.size() == 1; }));
    EXPECT_TRUE(outcomes.at("s1.mov").succeeded()) << outcomes.at("s1.mov").error()->underlying.value_or("");
    std::error_code error;
    EXPECT_EQ(fs::file_size(container->stagingDirectoryURL() / "s1.mov", error), 4 * megabyte);
}

// A clip needed later whose answer comes while the one needed sooner is on its way back from a try
// the crowded volume refused takes no room from what the show needs later still: that room would
// be the sooner one's at once, the later clip fetched whole for nothing.
TEST_F(SmallCacheVolume, AClipNeededLaterTakesNoRoomWhileOneNeededSoonerIsOnItsWay) {
    capacity = 8 * megabyte + megabyte / 2;
    auto container = MediaContainer::make(Policy::persistent);
    putInCache(*container, "later.mov", 4 * megabyte);
    server.clipSizes["s1.mov"] = 4 * megabyte;
    server.clipSizes["s2.mov"] = 4 * megabyte;
    server.immediate = false;
    int requester = 0;
    container->setNeededMedia(&requester, {"s1.mov", "s2.mov", "later.mov"}, 2);
    for (const std::string name : {"s1.mov", "s2.mov"})
        container->fetchMedia(name, LayerKind::videoFile, [this, name](const MediaLoadResult& result) {
            outcomes.emplace(name, result);
        });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return server.waiting == 2; }));
    // The sooner one's answer comes first: refused room beside the other transfer, it waits for the
    // turn again while the later one's answer comes.
    server.releaseOne("s1.mov");
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return downloadTurns().waitingCount() == 1; }));
    server.release();
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return outcomes.size() == 2; }));
    EXPECT_TRUE(outcomes.at("s1.mov").succeeded());
    ASSERT_FALSE(outcomes.at("s2.mov").succeeded()) << "stored only to give way to the sooner clip";
    EXPECT_TRUE(outcomes.at("s2.mov").error()->forWantOfRoom);
}

// A clip refused room while the slide needing it was further off is tried again when the show
// comes to need it sooner before that refusal is delivered: what it needs later now gives way.
TEST_F(SmallCacheVolume, AClipRefusedRoomIsTriedAgainWhenTheShowNeedsItSoonerBeforeItsOutcomeArrives) {
    auto container = MediaContainer::make(Policy::persistent);
    putInCache(*container, "s2.mov", 6 * megabyte);
    server.clipSizes["s1.mov"] = 3 * megabyte;
    int requester = 0;
    container->setNeededMedia(&requester, {"s2.mov", "s1.mov"}, 2);
    mainThread.queue.drain();
    container->fetchMedia("s1.mov", LayerKind::videoFile,
                          [this](const MediaLoadResult& result) { outcomes.emplace("s1.mov", result); });
    // Refused: the slide on screen keeps its clip. The outcome waits on the main queue.
    ASSERT_TRUE(eventually([&] { return mainThread.queue.pendingTaskCount() > 0; }));
    EXPECT_EQ(server.requests, 1);
    container->setNeededMedia(&requester, {"s1.mov", "s2.mov"}, 2);
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return outcomes.size() == 1; }));
    EXPECT_TRUE(outcomes.at("s1.mov").succeeded()) << outcomes.at("s1.mov").error()->underlying.value_or("");
    EXPECT_EQ(server.requests, 2);
    EXPECT_FALSE(fs::exists(container->stagingDirectoryURL() / "s2.mov"));

    // A clip that fails otherwise (the server has none) is not tried again for being needed soonest.
    outcomes.clear();
    container->setNeededMedia(&requester, {"none.mov", "s1.mov"}, 2);
    container->fetchMedia("none.mov", LayerKind::videoFile,
                          [this](const MediaLoadResult& result) { outcomes.emplace("none.mov", result); });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return outcomes.size() == 1; }));
    mainThread.queue.drain();
    EXPECT_FALSE(outcomes.at("none.mov").succeeded());
    EXPECT_EQ(server.requests, 3);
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

// Playing a show is no edit of it: a cue (from the window, the cue list or the remote page, which all
// perform it through the scene), a slide chosen, play and pause, the identification and blank tracks
// and the players' own reports of where they are and of themselves leave a saved document unedited,
// so closing it asks nothing; a setting changed beside them still marks it edited. Where the screens
// are reaches the saved package promptly, without marking it edited.
#include "DocumentFixture.h"
#include "HeldJobs.h"
#include "document/KeptPlaces.h"
#include "document/ScenePackage.h"

#include "model/Composition.h"
#include "model/Cue.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/records/CueMarkState.h"
#include "model/records/GScreenData.h"
#include "model/records/ModelEnumerations.h"
#include "support/Seeds.h"

#include <sys/stat.h>

#include <functional>
#include <random>
#include <tuple>

namespace tandrel {
namespace {

class PerformanceTest : public DocumentFixture {};

TEST_F(PerformanceTest, PerformingTheShowLeavesTheDocumentUnedited) {
    auto document = documentWith(show(2, 2, 3));
    auto& scene = *document->scene();
    auto cue = scene.insertCue("C1", "Cue 1", 0, true, nullptr);
    for (const auto& group : scene.groups())
        group->composition()->insertCueMark("C1", CueMarkState{.name = "Cue 1"}, 1, nullptr);
    document->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
    ASSERT_FALSE(document->isDocumentEdited());

    auto group = scene.groups().front();
    auto player = group->players().front();
    const std::pair<const char*, std::function<void()>> performances[] = {
        {"a cue", [&] { scene.goToCue(*cue); }},
        {"a group's slide", [&] { group->setSlide(3, std::nullopt); }},
        {"a screen's slide and seek", [&] { player->setSlide(1, 2.5); }},
        {"a slide an edit chose", [&] { group->moveToSlide(2); }},
        {"pause", [&] { group->setIsPlaying(false); }},
        {"play", [&] { player->setIsPlaying(true); }},
        {"the identification track", [&] { group->setTrackID(std::string(rawValue(SpecialTrack::id))); }},
        {"the group's record taken from its screens", [&] { group->refreshData(); }},
        {"a screen's report of itself",
         [&] {
             GScreenData report{"Mac@node", "Mac", "Screen", {}};
             report.info.size = std::vector<std::int64_t>{1920, 1080};
             report.info.profile = "macPlayer";
             report.info.version = "0.1";
             report.info.renderStack = "EGL";
             player->applyScreenData(report);
         }},
    };
    for (const auto& [what, perform] : performances) {
        perform();
        mainThread.queue.drain();
        EXPECT_FALSE(document->isDocumentEdited()) << what;
    }
    EXPECT_EQ(player->slideNumber(), 2) << "the performances took effect";

    group->setSaturation(0.5);
    EXPECT_TRUE(document->isDocumentEdited()) << "a setting is an edit";
}

ino_t inode(const std::filesystem::path& item) {
    struct stat status {};
    ::stat(item.c_str(), &status);
    return status.st_ino;
}

// The record alone is replaced, within placeWriteDelay: the package and its media stay the files
// they were. An edited show's package holds what the operator saved: its place waits for the save.
TEST_F(PerformanceTest, ThePlaceReachesTheRecordOfAnUneditedShowPromptly) {
    auto document = documentWith(show(1, 1, 3));
    const auto file = package("Show");
    document->save(file, DocumentType::scenePackage, SceneDocument::SaveOperation::save);
    const ino_t folder = inode(file), media = inode(file / "Media");
    auto group = document->scene()->groups().front();
    auto slideOnDisk = [&] { return readScenePackage(file).groups->front().group.slideNumber; };
    auto afterDelay = [&](double fraction) {
        mainThread.queue.drain();
        mainThread.clock.advance(SceneDocument::placeWriteDelay * fraction);
        mainThread.queue.drain();
    };

    group->setSlide(2, std::nullopt);
    afterDelay(0.5);
    EXPECT_NE(slideOnDisk(), 2) << "written before its delay";
    afterDelay(0.5);
    EXPECT_EQ(slideOnDisk(), 2);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(document->hasUnwrittenPlace());
    EXPECT_EQ(inode(file), folder);
    EXPECT_EQ(inode(file / "Media"), media);

    group->setSaturation(0.5);
    group->setSlide(1, std::nullopt);
    afterDelay(2);
    EXPECT_EQ(slideOnDisk(), 2) << "an edited show's package was written";
    EXPECT_TRUE(document->hasUnwrittenPlace());
    document->autosave();
    EXPECT_EQ(slideOnDisk(), 1);
    EXPECT_FALSE(document->hasUnwrittenPlace());
}

using Place =
    std::tuple<std::string, std::optional<std::int64_t>, std::optional<bool>, std::optional<std::string>>;

// Where each group and screen of the record is.
std::vector<Place> placesOf(const SceneCodingData& record) {
    std::vector<Place> places;
    auto add = [&](const PlayerData& item) {
        places.emplace_back(item.identifier.value_or(""), item.slideNumber, item.playing, item.trackID);
    };
    for (const auto& group : record.groups.value_or(std::vector<SceneGroupCodingData>{})) {
        add(group.group);
        for (const auto& screen : group.screens)
            add(screen);
    }
    return places;
}

// A save killed before its end (never written, written but its end not told, or told but the place
// after it not written) holds the place it began with: what is performed meanwhile is kept outside
// the show, and the next opening finds the last place performed whatever the order the kept copies
// were written in, and however late the save's write landed. The kept copy goes once a save puts
// the place in the package.
TEST_F(PerformanceTest, APlacePerformedDuringASaveKilledBeforeItsEndIsFoundAtTheNextOpening) {
    setKeptPlacesFolder(root.path() / "state");
    struct Reset {
        ~Reset() { setKeptPlacesFolder(std::nullopt); }
    } reset;
    enum class Kill { beforeTheWrite, beforeTheEndIsTold, beforeThePlaceAfterIt };
    const char* kills[] = {"before the write", "before its end is told", "before the place after it"};
    for (std::uint32_t seed : testSeeds({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})) {
        std::mt19937 random(seed);
        const auto kill = Kill(random() % 3);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", killed " + kills[int(kill)]);
        const auto file = package("Held " + std::to_string(seed));
        std::vector<Place> performed;
        {
            auto document = documentWith(show(2, 2, 4));
            document->save(file, DocumentType::scenePackage, SceneDocument::SaveOperation::save);
            HeldJobs work;
            document->setFileWork([&work](std::function<void()> job, SceneDocument::Ended ended) {
                work.hold(std::move(job), std::move(ended));
            });
            if (random() % 2)
                document->scene()->groups().front()->setSaturation(0.25);
            bool saveMayEnd = false;
            document->startSave(file, DocumentType::scenePackage, SceneDocument::SaveOperation::save,
                                [&saveMayEnd](std::exception_ptr failure) {
                                    EXPECT_TRUE(saveMayEnd) << "the held save ended";
                                    EXPECT_FALSE(failure);
                                });
            ASSERT_EQ(work.held.size(), 1u);

            std::vector<std::shared_ptr<PlayerItem>> items;
            for (const auto& group : document->scene()->groups()) {
                items.push_back(group);
                for (const auto& player : group->players())
                    items.push_back(player);
            }
            for (int step = 0; step < 6; ++step) {
                auto& item = *items[random() % items.size()];
                if (random() % 3 == 0)
                    item.setIsPlaying(random() % 2 == 0);
                else
                    item.setSlide(std::int64_t(random() % 4 + 1), std::nullopt);
                mainThread.queue.drain();
                mainThread.clock.advance(SceneDocument::placeWriteDelay);
                mainThread.queue.drain();
                // The save, asked for first, stays held.
                if (work.held.size() > 1 && random() % 2)
                    work.letLastGo();
            }
            while (work.held.size() > 1)
                work.letLastGo();
            performed = placesOf(snapshot(*document));
            saveMayEnd = true;
            if (kill == Kill::beforeTheEndIsTold)
                work.runFirstUntold();
            else if (kill == Kill::beforeThePlaceAfterIt)
                work.letFirstGo();
            // Killed: what is still held is dropped unwritten.
        }
        if (kill == Kill::beforeTheWrite)
            ASSERT_NE(placesOf(readScenePackage(file)), performed) << "nothing was performed";
        auto reopened = open(file);
        EXPECT_EQ(placesOf(snapshot(*reopened)), performed);
        EXPECT_FALSE(reopened->isDocumentEdited());
        EXPECT_TRUE(std::filesystem::exists(*keptPlaceFile(file))) << "removed before the package holds it";

        reopened->scene()->groups().front()->setSlide(4, std::nullopt);
        reopened->scene()->groups().back()->setSaturation(0.75);
        reopened->save(file, DocumentType::scenePackage, SceneDocument::SaveOperation::save);
        EXPECT_FALSE(std::filesystem::exists(*keptPlaceFile(file))) << "left once the package holds it";
        const auto saved = placesOf(snapshot(*reopened));
        reopened->close();
        EXPECT_EQ(placesOf(snapshot(*open(file))), saved) << "an older kept place was taken";
    }
}

} // namespace
} // namespace tandrel

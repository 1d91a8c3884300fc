// A save writes the show's media into its package without copying again what the package already
// holds: a file the package keeps with the show's bytes stays the same file, and every file that
// changed, is new or is missing is written, so that the package is the show after each save. And a
// show leaves nothing in the staging area once its media lies in its package or it closed.

#include "DroppedStillsFixture.h"
#include "media/FileCloning.h"
#include "media/MediaContainer.h"
#include "support/PrivateVolume.h"
#include "support/Seeds.h"

#include <sys/stat.h>

#include <chrono>
#include <random>
#include <set>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

ino_t fileNumber(const fs::path& file) {
    struct stat attributes {};
    return ::lstat(file.c_str(), &attributes) == 0 ? attributes.st_ino : 0;
}

// Writes `text` into the existing file itself, as an editor that saves in place does.
void writeInPlace(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc) << text;
}

// Every media file's name under `folder`, derived files left out.
std::set<std::string> mediaFiles(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        if (!item.path().filename().string().ends_with(".thumb.png"))
            names.insert(item.path().filename().string());
    return names;
}

class ResaveTest : public DroppedStillsFixture {
protected:
    // The staging area on another volume than the package: each staged file is a copy, not a link.
    void stageAsCopies() {
        const fs::path staging = document->mediaContainer()->stagingDirectoryURL();
        for (const auto& item : fs::directory_iterator(staging)) {
            const fs::path copy = staging / (".copy-" + item.path().filename().string());
            cloneItem(item.path(), copy, FileSharing::copyOnWrite);
            fs::rename(copy, item.path());
        }
    }

    // What the show holds now: each media name in use with the bytes it resolves to.
    std::map<std::string, std::string> showMedia() const {
        std::map<std::string, std::string> media;
        for (const MediaName& name : mediaNamesInUse(*document->scene()))
            media[name.rawValue] = fileText(*document->mediaContainer()->url(name));
        return media;
    }
};

// Seeded edits of an opened show between saves in place and Saves As beside it: drops, removed
// slides, undos, the package's files written or deleted behind the controller's back, the staged
// files written. After each save the package holds exactly the show's media, and each file that the
// package before held with the show's bytes is the same file as before (it was not copied again).
TEST_F(ResaveTest, AResaveWritesWhatChangedOrIsMissingAndKeepsTheRest) {
    for (const std::uint32_t seed : testSeeds(1, 10)) {
        std::mt19937 random(seed);
        auto pick = [&random](std::size_t count) {
            return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
        };
        fs::path saved = package("Show" + std::to_string(seed));
        document = documentWith(show(1, 1, 0));
        for (int count = 0; count < 4; ++count)
            drop(0);
        document->save(saved, DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
        document->close();
        document = open(saved);
        stageAsCopies();
        fs::path media = saved / "Media";
        // Files of the package written or deleted since its last save.
        std::set<std::string> touched;
        for (int step = 0; step < 30; ++step) {
            const std::string label = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            const auto inUse = showMedia();
            auto anyInUse = [&] {
                return std::next(inUse.begin(), std::ptrdiff_t(pick(inUse.size())))->first;
            };
            switch (const std::size_t choice = pick(8)) {
            case 0:
            case 1:
            case 2:
                edit(Edit(choice), pick);
                break;
            case 3:
                if (!inUse.empty()) {
                    const std::string name = anyInUse();
                    if (fs::exists(media / name))
                        writeInPlace(media / name, "written behind its back " + std::to_string(step));
                    touched.insert(name);
                }
                break;
            case 4:
                // A file the show reads from its staging area, not one it reads from the package.
                if (!inUse.empty()) {
                    const std::string name = anyInUse();
                    if (document->mediaContainer()->url(MediaName{name}) != media / name) {
                        fs::remove(media / name);
                        touched.insert(name);
                    }
                }
                break;
            case 5:
                // The operator's own copy changes: the show's bytes are these now.
                if (!inUse.empty()) {
                    const std::string name = anyInUse();
                    if (const auto file = document->mediaContainer()->url(MediaName{name}))
                        writeInPlace(*file, "edited copy " + std::to_string(step));
                    touched.insert(name);
                }
                break;
            default: {
                // In place, or Save As beside it: the package it was read from lies on that volume.
                const bool saveAs = pick(2) == 0;
                const fs::path target =
                    saveAs ? package("Show" + std::to_string(seed) + "-" + std::to_string(step)) : saved;
                std::map<std::string, ino_t> before;
                for (const auto& [name, bytes] : inUse)
                    if (fileText(media / name) == bytes && !touched.count(name))
                        before[name] = fileNumber(media / name);
                document->save(target, DocumentType::scenePackage,
                               saveAs ? SceneDocument::SaveOperation::saveAs
                                      : SceneDocument::SaveOperation::save);
                saved = target;
                media = saved / "Media";
                touched.clear();
                std::map<std::string, std::string> written;
                for (const std::string& name : mediaFiles(media))
                    written[name] = fileText(media / name);
                EXPECT_EQ(written, inUse) << label << ": the package is not the show";
                for (const auto& [name, number] : before)
                    EXPECT_EQ(fileNumber(media / name), number)
                        << label << ": " << name << " was copied again";
                break;
            }
            }
            if (HasFailure())
                return;
        }
        document->close();
    }
}

// The first save of an untitled show, a Save As and the close each leave nothing of it in the
// staging area but what the show may still need (a file an undo brings back, a folder a snapshot
// reads), while another open show keeps its own staged media.
TEST_F(ResaveTest, TheStagingAreaHoldsOnlyWhatAnOpenShowLacksInItsPackage) {
    auto other = documentWith(show(1, 1, 0));
    const MediaName kept = other->mediaContainer()->importFile(makeFile("other.png", "other show"));
    for (int count = 0; count < 3; ++count)
        drop(0);
    composition()->removeItem(0, &undo());
    endTurn();
    auto stagingFolders = [&] {
        std::set<fs::path> folders;
        for (const auto& item : fs::directory_iterator(area()))
            folders.insert(item.path());
        return folders;
    };
    const std::set<fs::path> otherFolder{other->mediaContainer()->stagingDirectoryURL()};

    for (const std::string& name : {"Show", "Copy"}) {
        document->save(package(name), DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
        const fs::path staging = document->mediaContainer()->stagingDirectoryURL();
        std::set<fs::path> expected = otherFolder;
        expected.insert(staging);
        EXPECT_EQ(stagingFolders(), expected) << name;
        EXPECT_EQ(mediaFiles(staging).size(), 1u) << name << ": only the slide the undo brings back";
        EXPECT_EQ(mediaFiles(package(name) / "Media").size(), 2u) << name;
    }
    undo().undo();
    endTurn();
    EXPECT_EQ(showMedia().size(), 3u) << "the removed slide's still is back";
    document->save(package("Copy"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
    EXPECT_EQ(mediaFiles(package("Copy") / "Media").size(), 3u);

    // A staging folder that a snapshot still reads (a recovery copy being written) stays until the
    // close.
    const fs::path read = document->mediaContainer()->stagingDirectoryURL();
    std::optional<SceneDocumentData> snapshot = document->makeDocumentData();
    document->save(package("Third"), DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
    ASSERT_TRUE(fs::is_directory(read));
    EXPECT_FALSE(mediaFiles(read).empty());
    snapshot.reset();
    document->close();
    EXPECT_EQ(stagingFolders(), otherFolder);
    EXPECT_EQ(fileText(*other->mediaContainer()->url(kept)), "other show");
    other->close();
}

// A show that cannot be opened because its media do not fit the cache leaves none of what was staged
// before the cache ran full. The cache is a small volume of its own (needs root; skipped without).
TEST_F(ResaveTest, AShowThatCouldNotBeStagedLeavesNothingInTheCache) {
    const fs::path folder = root.path() / "Cache";
    fs::create_directories(folder);
    test::PrivateVolume volume(folder, 1);
    if (!volume.mounted())
        GTEST_SKIP() << "no volume of its own can be mounted here: " << volume.reason();
    std::vector<std::string> clips;
    for (int count = 0; count < 2; ++count)
        clips.push_back(document->mediaContainer()
                            ->importFile(makeFile("clip" + std::to_string(count) + ".mov",
                                                  std::string(700 * 1024, char('a' + count))))
                            .rawValue);
    loadSceneCodingData(document->scene(), showRecord(1, 1, 2, [&](int slide) { return clips[slide]; }));
    document->save(package("Large"), DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
    document->close();

    const fs::path cache = volume.outside(folder);
    setStagingArea(cache / "Tandrel");
    auto failed = SceneDocument::make();
    EXPECT_THROW(failed->open(package("Large"), user), DocumentError);
    failed->close();
    EXPECT_TRUE(!fs::exists(cache / "Tandrel") || fs::is_empty(cache / "Tandrel"));
    setStagingArea(area());
}

} // namespace
} // namespace tandrel

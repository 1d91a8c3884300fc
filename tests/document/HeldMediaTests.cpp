// A saved package holds every file its saved scene names, and while a document is open no file
// that an undo or redo step may bring back is lost: not by a save that prunes it from the package,
// not by Save As or a move to a new place, not by a clean-up of the staging area.

#include "DroppedStillsFixture.h"
#include "HeldJobs.h"
#include "media/MediaContainer.h"
#include "model/Composition.h"
#include "model/PlayerGroup.h"
#include "model/Slide.h"
#include "model/foundation/UndoManager.h"
#include "support/Seeds.h"

#include <random>
#include <set>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

class HeldMediaTest : public DroppedStillsFixture {
protected:
    void save(const fs::path& url, SceneDocument::SaveOperation operation) {
        document->save(url, DocumentType::scenePackage, operation);
    }

    // Every name of the saved scene is a file of the package with the bytes it was imported with.
    void expectPackageWhole(const std::string& step) const {
        ASSERT_TRUE(document->fileURL()) << step;
        const fs::path media = *document->fileURL() / "Media";
        auto reopened = open(*document->fileURL());
        for (const MediaName& name : mediaNamesInUse(*reopened->scene()))
            EXPECT_EQ(fileText(media / name.rawValue), bytes.at(name.rawValue))
                << step << ": " << name.rawValue;
        reopened->close();
    }

    // Every name of the live scene resolves to its file.
    void expectSceneWhole(const std::string& step) const {
        for (const MediaName& name : mediaNamesInUse(*document->scene())) {
            auto file = document->mediaContainer()->url(name);
            ASSERT_TRUE(file) << step;
            EXPECT_EQ(fileText(*file), bytes.at(name.rawValue)) << step << ": " << name.rawValue;
        }
    }

    std::shared_ptr<SceneDocument> open(const fs::path& url) const {
        auto reopened = SceneDocument::make();
        reopened->open(url, user);
        return reopened;
    }

    int packages = 0;
};

// The operator's steps: a drop, a save, undo back to the first step, save, redo, save.
TEST_F(HeldMediaTest, RedoAfterASaveOfTheFirstStepBringsTheStillBackIntoThePackage) {
    drop(0);
    save(package("Show"), SceneDocument::SaveOperation::saveAs);
    while (undo().canUndo())
        undo().undo();
    save(package("Show"), SceneDocument::SaveOperation::save);
    EXPECT_TRUE(entries(package("Show") / "Media").empty());
    while (undo().canRedo())
        undo().redo();
    expectSceneWhole("redone");
    save(package("Show"), SceneDocument::SaveOperation::save);
    EXPECT_EQ(entries(package("Show") / "Media").size(), 1u);
    expectPackageWhole("saved after redo");
}

// Random edits, undos, redos, saves in place, autosaves, Save As, moves, clean-ups of the staging
// area and reopenings.
TEST_F(HeldMediaTest, NoSequenceOfEditsUndosAndSavesLosesAFile) {
    for (const std::uint32_t seed : testSeeds(0, 19)) {
        std::mt19937 random(seed);
        auto pick = [&random](std::size_t count) {
            return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
        };
        for (int step = 0; step < 40; ++step) {
            const std::string label = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            switch (pick(11)) {
            case 0:
            case 1:
                edit(Edit::drop, pick);
                break;
            case 2:
                edit(Edit::removal, pick);
                break;
            case 3:
                edit(Edit::undo, pick);
                break;
            case 4:
                edit(Edit::redo, pick);
                break;
            case 5:
                save(document->fileURL().value_or(package("Show")), SceneDocument::SaveOperation::save);
                expectPackageWhole(label);
                break;
            case 6:
                if (document->fileURL()) {
                    document->autosave();
                    expectPackageWhole(label);
                }
                break;
            case 7:
                save(package("Copy" + std::to_string(++packages)), SceneDocument::SaveOperation::saveAs);
                expectPackageWhole(label);
                break;
            case 8:
                if (document->fileURL()) {
                    document->move(package("Moved" + std::to_string(++packages)));
                    expectPackageWhole(label);
                }
                break;
            case 10:
                MediaContainer::cleanStagingArea(true, false);
                endTurn();
                break;
            case 9:
                // Reopened from what was last saved: the undo steps go with the old document.
                if (document->fileURL()) {
                    auto reopened = open(*document->fileURL());
                    document->close();
                    document = reopened;
                }
                break;
            }
            expectSceneWhole(label);
            if (HasFailure())
                return;
        }
        document->close();
        document = documentWith(show(1, 1, 0));
    }
}

// Every file and folder under `folder`, by path.
std::set<fs::path> tree(const fs::path& folder) {
    std::set<fs::path> items;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        items.insert(entry.path());
    return items;
}

// After a save to a new place, the files an undo may bring back follow the show and the former
// staging folders go, all on the document's file work: what follows each job on the window's thread
// neither copies nor deletes a file, whatever the operator does while the work waits, and the jobs
// run one at a time. A save asked meanwhile still finds every file, and once the work caught up no
// former folder is left.
TEST_F(HeldMediaTest, AfterASaveToANewPlaceTheWindowsThreadNeitherStagesNorDeletes) {
    for (const std::uint32_t seed : testSeeds(0, 7)) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&random](std::size_t count) {
            return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
        };
        HeldJobs work;
        document->setFileWork([&work](std::function<void()> job, SceneDocument::Ended ended) {
            work.hold(std::move(job), std::move(ended));
        });
        std::vector<fs::path> saved;
        auto startSave = [&](const fs::path& url, SceneDocument::SaveOperation operation) {
            document->startSave(url, DocumentType::scenePackage, operation,
                                [&saved, url](std::exception_ptr failure) {
                                    EXPECT_FALSE(failure) << "the save of " << url;
                                    saved.push_back(url);
                                });
        };
        // Runs the job held longest as a worker would, then what follows it on this thread.
        auto letOneGo = [&] {
            work.letGoAt(0, [&](const std::function<void()>& tell) {
                const auto before = tree(root.path());
                tell();
                endTurn();
                EXPECT_EQ(tree(root.path()), before) << "files changed on the window's thread";
                EXPECT_LE(work.held.size(), 1u) << "two jobs of the document at once";
            });
        };
        for (int step = 0; step < 30 && !HasFailure(); ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            switch (const std::size_t choice = pick(7)) {
            case 0:
            case 1:
            case 2:
            case 3:
                edit(Edit(choice), pick);
                break;
            case 4:
                if (!document->isSaving())
                    startSave(package("Copy" + std::to_string(++packages)),
                              SceneDocument::SaveOperation::saveAs);
                break;
            case 5:
                if (!document->isSaving() && document->fileURL())
                    startSave(*document->fileURL(), SceneDocument::SaveOperation::save);
                break;
            case 6:
                if (!work.held.empty())
                    letOneGo();
                break;
            }
        }
        while (!work.held.empty() && !HasFailure())
            letOneGo();
        for (const fs::path& url : saved)
            if (url == document->fileURL())
                expectPackageWhole("saved at " + url.string());
        expectSceneWhole("once the file work caught up");
        for (const auto& entry : fs::directory_iterator(area()))
            if (entry.path().filename().string().starts_with("Media-"))
                EXPECT_EQ(entry.path(), document->mediaContainer()->stagingDirectoryURL()) << "left behind";
        if (HasFailure())
            return;
        document->close();
        while (work.letFirstGo()) {
        }
        document = documentWith(show(1, 1, 0));
    }
}

} // namespace
} // namespace tandrel

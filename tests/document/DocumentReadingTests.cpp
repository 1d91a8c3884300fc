// What a read does with the user's answers to the format question (a converted copy is written
// with its media before the document moves to it; "Quit" is handed to the application), and what
// opening and saving a gamma tool's file do to the document.

#include "DocumentFixture.h"
#include "document/DocumentFiles.h"
#include "model/Cue.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/coding/Coding.h"

namespace tandrel {
namespace {

namespace fs = std::filesystem;

// Plants packages that claim any format version and turns a failing read into the error code it
// throws.
class DocumentReadingTest : public DocumentFixture {
protected:
    // A package stored with `version` holding one used media file; returns the media's name.
    MediaName writePackage(const fs::path& url, std::int64_t version) {
        auto document = SceneDocument::make();
        // The one imported still ("pixels") is what every slide shows, so the package holds
        // exactly one used media file.
        MediaName media = document->mediaContainer()->importFile(makeFile("still.png", "pixels"));
        loadSceneCodingData(document->scene(), show(1, 2, 2, media.rawValue));
        // The save writes the current format, and the version is rewritten by hand afterwards.
        document->save(url, DocumentType::scenePackage, SceneDocument::SaveOperation::save);
        Json stored = parsePlist(readWholeFile(url / "Scene.plist", 1 << 20));
        // Only the stored version changes. With 4 as the current version, 3 makes an older package
        // that asks to upgrade, and 7 makes a newer one that asks to downgrade.
        stored["formatVersion"] = version;
        fs::remove(url / "Scene.plist");
        // The edited dictionary goes back in as a binary property list.
        writeNewFile(url / "Scene.plist", plistBytes(stored, PlistFormat::binary));
        return media;
    }

    // Returns the code of the DocumentError the read throws.
    DocumentError::Code failureOf(const std::function<void()>& read) {
        try {
            read();
        } catch (const DocumentError& error) {
            return error.code;
        }
        // A read that doesn't throw is recorded as a failure, and unreadable is returned so the
        // caller's comparison still runs.
        ADD_FAILURE() << "the read succeeded";
        return DocumentError::Code::unreadable;
    }
};

TEST_F(DocumentReadingTest, UpgradedCopyIsWrittenWithItsMediaBeforeTheDocumentMovesThere) {
    MediaName media = writePackage(package("Old"), 3);
    auto before = contents(package("Old"));
    user->copyLocation = {true, package("Old copy")};
    auto document = open(package("Old"));

    // The question is asked during open itself, but the copy is not written yet, so the document
    // still sits at "Old" and "Old copy" doesn't exist.
    ASSERT_EQ(user->questions.size(), 1u);
    EXPECT_EQ(user->questions[0].message, "Upgrade “Old” to the latest document format?");
    EXPECT_EQ(document->fileURL(), package("Old"));
    EXPECT_FALSE(fs::exists(package("Old copy")));

    // Draining the main queue runs the deferred save of the copy and the move to it.
    mainThread.queue.drain();
    EXPECT_EQ(document->fileURL(), package("Old copy"));
    // The copy's Media folder holds exactly the one used file, and the media container now
    // resolves files there with their original bytes.
    EXPECT_EQ(entries(package("Old copy") / "Media"), std::vector<std::string>{media.rawValue});
    EXPECT_EQ(document->mediaContainer()->mediaDirectoryURL(), package("Old copy") / "Media");
    EXPECT_EQ(contents(document->mediaContainer()->url(media)->parent_path())[media.rawValue], "pixels");
    // The original package is left byte for byte as it was, while the copy is stored at version 4.
    EXPECT_EQ(contents(package("Old")), before);
    EXPECT_EQ(parsePlist(readWholeFile(package("Old copy") / "Scene.plist", 1 << 20))["formatVersion"], 4);
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(DocumentReadingTest, ConvertedCopyThatCannotBeSavedIsReportedAndTheDocumentClosed) {
    writePackage(package("Old"), 3);
    // "blocker" is a plain file, so no package can be created beneath it and the deferred save
    // must fail.
    writeText(root.path() / "blocker", "a file, not a folder");
    user->copyLocation = {true, root.path() / "blocker" / "Copy.tandrelscene"};
    auto document = open(package("Old"));
    mainThread.queue.drain();
    ASSERT_EQ(user->presentedErrors.size(), 1u);
    EXPECT_NE(user->presentedErrors[0].find("could not be saved"), std::string::npos);
    // After the failure the document still points at the original, and its staging folder has been
    // removed.
    EXPECT_EQ(document->fileURL(), package("Old"));
    EXPECT_FALSE(fs::exists(document->mediaContainer()->stagingDirectoryURL()));
}

TEST_F(DocumentReadingTest, AnswersThatEndTheReadLeaveThePackageAsItWas) {
    writePackage(package("Old"), 3);
    writePackage(package("New"), 7);
    auto before = contents(package("Old"));

    // For an older package the second button cancels. Accepting but then declining the save panel
    // cancels too.
    user->response = AlertResponse::secondButton;
    EXPECT_EQ(failureOf([&] { open(package("Old")); }), DocumentError::Code::userCancelled);
    user->response = AlertResponse::firstButton;
    user->copyLocation = {false, std::nullopt};
    EXPECT_EQ(failureOf([&] { open(package("Old")); }), DocumentError::Code::userCancelled);
    // "Quit" goes back to the application, which terminates the normal way.
    user->response = AlertResponse::thirdButton;
    EXPECT_EQ(failureOf([&] { SceneDocument::make()->restore(package("New"), user); }),
              DocumentError::Code::quitRequested);
    EXPECT_EQ(user->questions.back().message, "Downgrade “Untitled” to current document format?");
    EXPECT_EQ(contents(package("Old")), before);
    // After draining, the root holds the two packages and the fixture's own entries, "Tandrel" and
    // "outside", and nothing else. So none of the three answers left a copy or any other file
    // behind.
    mainThread.queue.drain();
    EXPECT_EQ(entries(root.path()),
              (std::vector<std::string>{"New.tandrelscene", "Old.tandrelscene", "Tandrel", "outside"}));
}

TEST_F(DocumentReadingTest, ConvertingAnUnsavedDocumentKeepsItsNameAndMarksItEdited) {
    writePackage(package("Autosaved"), 7);
    auto document = SceneDocument::make();
    document->setDisplayName("Gala");
    // Version 7 is newer and the document has no file, so the question offers a downgrade and uses
    // the display name the document was given.
    document->restore(package("Autosaved"), user);
    EXPECT_EQ(user->questions.at(0).message, "Downgrade “Gala” to current document format?");
    EXPECT_EQ(document->fileURL(), std::nullopt);
    EXPECT_EQ(document->displayName(), "Gala");
    // The converted contents count as an edit only once the main queue has been drained.
    EXPECT_FALSE(document->isDocumentEdited());
    mainThread.queue.drain();
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(document->holdsOtherContents());
    EXPECT_FALSE(document->autosave());
}

TEST_F(DocumentReadingTest, GammaToolFileOpensUntitledAndIsNeverOverwrittenByAPackage) {
    Json file = {
        {"formatVersion", 1},
        {"gammaPresets", Json::array({{{"name", "cool"}, {"gamma", GammaCurve::identity().propertyList()}}})},
        {"groups", Json::array({{{"identifier", "G"}}})},
        {"screens", Json::array({{{"identifier", "A"}, {"networkIdentifier", "nA"}, {"group", "G"}},
                                 {{"identifier", "B"}, {"networkIdentifier", "nB"}}})}};
    fs::path url = root.path() / "Calibration.gammatool";
    writeBytes(url, plistBytes(file, PlistFormat::xml));
    auto before = contents(root.path());

    auto document = SceneDocument::make();
    // A cue is set before the open, so the empty cue list afterwards shows that the read replaces
    // the whole scene.
    document->scene()->setCues({std::make_shared<Cue>("C", "Old cue", document->scene())});
    document->open(url, user);
    const Scene& scene = *document->scene();
    ASSERT_EQ(scene.groups().size(), 1u); // "G" had no network identifier: one default group
    ASSERT_EQ(scene.groups()[0]->players().size(), 2u);
    // Both screens land in the one default group in file order, even "A", which names the skipped
    // group "G".
    EXPECT_EQ(scene.groups()[0]->players()[1]->identifier(), "B");
    EXPECT_TRUE(scene.cues().empty());
    EXPECT_EQ(scene.gammaPresets().at(0).name, "cool");
    EXPECT_EQ(scene.formatVersionAtLoad(), 1);
    EXPECT_FALSE(document->undoManager()->canUndo());

    // The file opens untitled, named after the file's stem, and nothing under the root changes.
    EXPECT_EQ(document->fileURL(), std::nullopt);
    EXPECT_EQ(document->displayName(), "Calibration");
    EXPECT_FALSE(document->autosave());
    EXPECT_EQ(contents(root.path()), before);

    // A save-as to a package gives the document its first file URL and keeps the name.
    document->save(package("Calibration"), DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
    EXPECT_EQ(document->fileURL(), package("Calibration"));
    EXPECT_EQ(document->displayName(), "Calibration");
}

TEST_F(DocumentReadingTest, GammaToolFileThatIsNoDictionaryOpensAnEmptySceneAndGarbageFails) {
    // A well-formed property list whose top level is an array reads as an empty scene with one
    // default group. Text that isn't a property list fails as damaged.
    writeBytes(root.path() / "List.gammatool", plistBytes(Json::array({1, 2}), PlistFormat::xml));
    auto document = open(root.path() / "List.gammatool");
    EXPECT_EQ(document->scene()->groups().size(), 1u);
    writeText(root.path() / "Noise.gammatool", "<?xml nonsense");
    EXPECT_EQ(failureOf([&] { open(root.path() / "Noise.gammatool"); }), DocumentError::Code::damaged);
}

TEST_F(DocumentReadingTest, GammaExportWritesAnXmlListAndLeavesTheDocumentWhereItIs) {
    auto document = documentWith(show(2, 2, 1));
    document->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
    fs::path url = root.path() / "Show.gammatool";
    // A gamma-tool save-as only exports: the document stays at the package it was saved to first.
    document->save(url, DocumentType::gammaTool, SceneDocument::SaveOperation::saveAs);

    auto bytes = readWholeFile(url, 1 << 20);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "<?xml");
    Json stored = parsePlist(bytes);
    EXPECT_EQ(stored["formatVersion"], 1);
    EXPECT_EQ(stored["gammaPresets"].size(), 1u);
    EXPECT_EQ(stored["groups"].size(), 2u);
    // show(2, 2, 1) gives 2 groups of 2 players each, which flatten to 4 screens. Index 2 is the
    // first player of the second group, "G1".
    ASSERT_EQ(stored["screens"].size(), 4u);
    EXPECT_EQ(stored["screens"][2]["group"], "G1");
    EXPECT_EQ(document->fileURL(), package("Show"));
}

TEST_F(DocumentReadingTest, SelectionFollowsThePlayerList) {
    auto document = documentWith(show(2, 1, 1));
    auto group = document->scene()->groups()[1];
    int posts = 0;
    ScopedObserver observer(std::string(SceneDocument::selectedPlayerDidChangeNotification), document.get(),
                            [&](const Notification&) { ++posts; });
    document->setSelectedPlayer(group->players()[0]);
    // Selecting the same player again posts nothing, so only one notification is counted here.
    document->setSelectedPlayer(group->players()[0]);
    EXPECT_EQ(posts, 1);
    document->setSelectedPlayer(group);
    // Selecting the group posts, but the last selected player stays the group's player.
    EXPECT_EQ(document->lastSelectedPlayer(), group->players()[0]);

    // Removing the group that holds the selection posts a third time, clears both selections and
    // marks the document edited.
    document->scene()->removeGroup(1, nullptr);
    EXPECT_EQ(posts, 3);
    EXPECT_EQ(document->selectedPlayer(), nullptr);
    EXPECT_EQ(document->lastSelectedPlayer(), nullptr);
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(DocumentReadingTest, ActiveSpecialTracksAreThoseOfThePlayers) {
    auto record = show(2, 2, 1);
    // "/id" and "/blank" name the id and blank special tracks, and an ordinary track ("T1") counts
    // as playback.
    record.groups->at(0).screens[0].trackID = "/id";
    record.groups->at(0).screens[1].trackID = "/blank";
    record.groups->at(1).screens[0].trackID = "T1";
    auto document = documentWith(record);
    EXPECT_EQ(document->activeSpecialTracks(),
              (std::set<SpecialTrack>{SpecialTrack::id, SpecialTrack::blank, SpecialTrack::playback}));
    // A show with no players has no active special tracks.
    EXPECT_EQ(documentWith(show(1, 0, 1))->activeSpecialTracks(), std::set<SpecialTrack>{});
}

} // namespace
} // namespace tandrel

// Saving writes the whole package (binary "Scene.plist", "Media" with only the media in use) and
// replaces an old one in one step; opening gives the same show back, with nothing to undo. A
// failed save, and the reading of a damaged package, leave what is on disk as it was.

#include "DocumentFixture.h"
#include "document/DocumentFiles.h"
#include "model/Composition.h"
#include "model/Cue.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Slide.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/ScopedObserver.h"
#include "model/foundation/SystemLog.h"
#include "model/foundation/coding/Coding.h"
#include "support/ExpandingPlist.h"
#include "support/TemporaryFolder.h"

#include <csignal>
#include <sys/resource.h>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

// Each test uses the fixture's root folder, its package() paths, which end in .tandrelscene, and
// its user, whose response the tests set and whose questions they read.
class ScenePackageTest : public DocumentFixture {};

// Flattens a scene to each group's identifier followed by its players' identifiers, then each cue
// as identifier=name, so one comparison checks order, nesting and cue names; the legacy test
// expects {G, P, T1=<T1>, T2=Finale}.
std::vector<std::string> identifiers(const Scene& scene) {
    std::vector<std::string> out;
    for (const auto& group : scene.groups()) {
        out.push_back(group->identifier());
        for (const auto& player : group->players())
            out.push_back(player->identifier());
    }
    for (const auto& cue : scene.cues())
        out.push_back(cue->identifier() + "=" + cue->name());
    return out;
}

// Two files are imported but only the first is named by the record, so the saved Media folder must
// hold that one alone.
TEST_F(ScenePackageTest, SavedPackageReopensAsTheSameShowWithOnlyTheMediaInUse) {
    auto document = SceneDocument::make();
    MediaName used = document->mediaContainer()->importFile(makeFile("logo.png", "image"));
    document->mediaContainer()->importFile(makeFile("unused.png", "spare"));
    loadSceneCodingData(document->scene(), show(2, 3, 4, used.rawValue));

    document->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);

    EXPECT_EQ(entries(package("Show")), (std::vector<std::string>{"Media", "Scene.plist"}));
    EXPECT_EQ(entries(package("Show") / "Media"), std::vector<std::string>{used.rawValue});
    // 1 << 20 caps the read at 1,048,576 bytes; the first eight bytes must be the binary
    // property-list header.
    auto bytes = readWholeFile(package("Show") / "Scene.plist", 1 << 20);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");
    Json stored = parsePlist(bytes);
    // The save writes version 4 with the current keys and never the legacy tracks key.
    EXPECT_EQ(stored["formatVersion"], 4);
    for (const char* key : {"gammaPresets", "groups", "cues"})
        EXPECT_TRUE(stored.contains(key)) << key;
    EXPECT_FALSE(stored.contains("tracks"));
    EXPECT_EQ(document->fileURL(), package("Show"));
    // A plain save leaves the document unedited and pointing at the package.
    EXPECT_FALSE(document->isDocumentEdited());

    auto reopened = open(package("Show"));
    // Reopening must give an equal record, the same identifiers in the same order, and four slides
    // in the second group's composition.
    EXPECT_EQ(snapshot(*reopened), snapshot(*document));
    EXPECT_EQ(identifiers(*reopened->scene()), identifiers(*document->scene()));
    EXPECT_EQ(reopened->scene()->groups()[1]->composition()->slides().size(), 4u);
    EXPECT_EQ(reopened->scene()->formatVersionAtLoad(), 4);
    EXPECT_EQ(reopened->displayName(), "Show");
    EXPECT_FALSE(reopened->isDocumentEdited());
    // A current-version package opens without putting any question to the user, unlike the legacy
    // upgrade below.
    EXPECT_TRUE(user->questions.empty());
    // The used media is found through the reopened container, in a folder where that file holds
    // the imported bytes.
    auto media = reopened->mediaContainer()->url(used);
    ASSERT_TRUE(media);
    EXPECT_EQ(contents(media->parent_path())[used.rawValue], "image");
}

// The name the user sees is announced when a save or a move changes it, and only then.
TEST_F(ScenePackageTest, ANewNameIsAnnouncedOnceWithTheScene) {
    // Saves as Show, autosaves in place, writes a copy with saveTo, saves as Premiere and moves:
    // only saveAs and move change the name, so three names are announced and the autosave and copy
    // add none.
    auto document = documentWith(show(1, 1, 1));
    std::vector<std::string> announced;
    // The notification's object is the scene, not the document, so the observer watches
    // document->scene().
    ScopedObserver observer(std::string(SceneDocument::displayNameDidChangeNotification),
                            document->scene().get(),
                            [&](const Notification&) { announced.push_back(document->displayName()); });
    document->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
    document->autosave();
    document->save(package("Copy"), DocumentType::scenePackage, SceneDocument::SaveOperation::saveTo);
    document->save(package("Premiere"), DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
    document->move(package("Moved"));
    EXPECT_EQ(announced, (std::vector<std::string>{"Show", "Premiere", "Moved"}));
}

// Loading a package must not be recorded as an undoable change.
TEST_F(ScenePackageTest, UndoRightAfterOpeningLeavesTheShowWhole) {
    documentWith(show(2, 2, 1))
        ->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
    auto reopened = open(package("Show"));
    // Runs work the open queued for the main thread, so anything deferred has happened before undo
    // is checked.
    mainThread.queue.drain();
    EXPECT_FALSE(reopened->undoManager()->canUndo());
    EXPECT_FALSE(reopened->isDocumentEdited());
    auto before = identifiers(*reopened->scene());
    // Undo with nothing to undo must leave every group, player and cue as it was.
    reopened->undoManager()->undo();
    EXPECT_EQ(identifiers(*reopened->scene()), before);
}

TEST_F(ScenePackageTest, ItemListsWithoutASlideAreOpenedAndSavedAsTheyAre) {
    // Renders each item as "slide id" or "cue id", an absent cue as an empty id, so lists compare
    // as text.
    auto texts = [](const auto& items) {
        std::vector<std::string> out;
        for (const ItemID& item : items)
            out.push_back(item.slide ? "slide " + *item.slide : "cue " + item.cue.value_or(""));
        return out;
    };
    // An empty list, one cue with no slide, and a cue followed by slide S0-0.
    const std::vector<std::vector<ItemID>> orders = {
        {},
        {ItemID{.cue = "C0"}},
        {ItemID{.cue = "C0"}, ItemID{.slide = "S0-0"}},
    };
    for (const auto& order : orders) {
        SceneCodingData record = show(1, 1, 1);
        // items is optional; emplace sets it even for the empty order, and the ASSERT below needs
        // it still set after two saves, so an empty list is kept, not dropped.
        record.groups->front().group.compstate->items.emplace(order.begin(), order.end());
        documentWith(record)->save(package("Show"), DocumentType::scenePackage,
                                   SceneDocument::SaveOperation::save);

        // Opens, lets deferred main-thread work run, saves again and reopens, so the list must
        // also survive a save by a document that was itself opened.
        auto reopened = open(package("Show"));
        mainThread.queue.drain();
        reopened->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
        auto again = open(package("Show"));
        const auto& items = again->scene()->groups().front()->data().compstate->items;
        ASSERT_TRUE(items);
        EXPECT_EQ(texts(*items), texts(order));
    }
}

// A new document saved at once still gets an empty Media folder and reopens with the one group a
// new scene holds.
TEST_F(ScenePackageTest, EmptyShowStillGetsAMediaFolder) {
    auto document = SceneDocument::make();
    document->save(package("Empty"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
    EXPECT_TRUE(fs::is_directory(package("Empty") / "Media"));
    EXPECT_TRUE(fs::is_empty(package("Empty") / "Media"));
    EXPECT_EQ(open(package("Empty"))->scene()->groups().size(), 1u);
}

// Only Scene.plist is written; a package with no Media folder must still open, here with group G0
// from the record.
TEST_F(ScenePackageTest, PackageWithoutMediaFolderOpens) {
    writeBytes(package("Bare") / "Scene.plist", plistBytes(toTree(show(1, 1, 1)), PlistFormat::binary));
    auto document = open(package("Bare"));
    EXPECT_EQ(document->scene()->groups().front()->identifier(), "G0");
}

// The Xml package has a Media folder and the Binary one does not; the two opened documents must
// still give equal records.
TEST_F(ScenePackageTest, XmlScenePlistReadsTheSameAndIsSavedBackAsBinary) {
    auto record = show(2, 2, 3);
    fs::create_directories(package("Xml") / "Media");
    writeBytes(package("Xml") / "Scene.plist", plistBytes(toTree(record), PlistFormat::xml));
    writeBytes(package("Binary") / "Scene.plist", plistBytes(toTree(record), PlistFormat::binary));

    auto fromXml = open(package("Xml"));
    EXPECT_EQ(snapshot(*fromXml), snapshot(*open(package("Binary"))));
    // The autosave rewrites the package that was read as XML, and Scene.plist comes out in binary
    // form.
    fromXml->autosave();
    auto bytes = readWholeFile(package("Xml") / "Scene.plist", 1 << 20);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");
}

TEST_F(ScenePackageTest, LegacyTracksBecomeCuesAndLegacyCompositionsSlides) {
    // A document from before cues: tracks, and a group whose composition is the legacy record.
    Json legacy = parseJsonText(R"({
        "formatVersion": 2,
        "tracks": [{"track": {"identifier": "T1"}}, {"track": {"identifier": "T2", "name": "Finale"}}],
        "groups": [{"group": {"identifier": "G", "gamma": [1,0,1,1,0,1,1,0,1,1,0,1,1],
                              "composition": {"formatVersion": 1, "composition": {"gamma": [1,0,1,1,0,1,1,0,1,1,0,1,1]},
                                              "tracks": [{"identifier": "T1", "name": "A", "slides": [
                                                  {"kind": "imageFile", "identifier": "s1", "name": "One", "mediaIdentifier": "one.png", "loop": false},
                                                  {"kind": "blank", "identifier": "s2", "name": "Two", "loop": false}]}]}},
                    "screens": [{"identifier": "P", "gamma": [1,0,1,1,0,1,1,0,1,1,0,1,1]}]}]})");
    // Written as XML at version 2, with no cues key and the group's composition in its nested
    // legacy form.
    writeBytes(package("Old") / "Scene.plist", plistBytes(legacy, PlistFormat::xml));
    user->response = AlertResponse::firstButton; // upgrade in place: the panel answers the same place
    auto document = open(package("Old"));

    // T1 has no name and becomes T1=<T1>; the legacy slides s1 and s2 become the composition's
    // slides in their order.
    EXPECT_EQ(identifiers(*document->scene()), (std::vector<std::string>{"G", "P", "T1=<T1>", "T2=Finale"}));
    auto slides = document->scene()->groups()[0]->composition()->slides();
    ASSERT_EQ(slides.size(), 2u);
    EXPECT_EQ(slides[0]->identifier(), "s1");
    EXPECT_EQ(slides[1]->identifier(), "s2");
    // formatVersionAtLoad keeps the version that was read, 2, though the scene now holds cues.
    EXPECT_EQ(document->scene()->formatVersionAtLoad(), 2);

    // The autosave writes version 4: tracks are gone, two cues are stored, the group's item list
    // has two entries, and reopening gives an equal record.
    document->autosave();
    Json stored = parsePlist(readWholeFile(package("Old") / "Scene.plist", 1 << 20));
    EXPECT_EQ(stored["formatVersion"], 4);
    EXPECT_FALSE(stored.contains("tracks"));
    EXPECT_EQ(stored["cues"].size(), 2u);
    EXPECT_EQ(stored["groups"][0]["group"]["compstate"]["items"].size(), 2u);
    EXPECT_EQ(snapshot(*open(package("Old"))), snapshot(*document));
}

// A note and a stale media file the save did not write are gone after the autosave: the package is
// replaced whole, not merged.
TEST_F(ScenePackageTest, SavingOverAPackageReplacesItWhole) {
    auto document = documentWith(show(1, 1, 1));
    document->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
    writeText(package("Show") / "Notes.txt", "not ours");
    writeText(package("Show") / "Media" / "stale.png", "stale");
    // The staging area lies beside the package here: it takes the media the package leaves.
    auto siblings = [this] {
        auto names = entries(root.path());
        std::erase(names, area().filename());
        return names;
    };
    const auto before = siblings();

    // The record names no media, so the new Media folder must be empty.
    document->autosave();
    EXPECT_EQ(entries(package("Show")), (std::vector<std::string>{"Media", "Scene.plist"}));
    EXPECT_TRUE(fs::is_empty(package("Show") / "Media"));
    EXPECT_EQ(siblings(), before); // no half-written or replaced version left beside it
}

// A show that an earlier version saved inside another (beside its scene file or in its "Media") is
// never deleted by a save of the outer one, in place or over it: the save fails and names it.
TEST_F(ScenePackageTest, APackageHoldingAnotherShowIsNotReplaced) {
    // outer saves the package first; over is a second document with a different record that saves
    // onto the same path.
    auto outer = documentWith(show(1, 1, 1));
    outer->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
    auto over = documentWith(show(1, 1, 2));
    // The nested show is put once beside Scene.plist and once inside Media, each with saveTo so no
    // document moves there.
    for (const fs::path& inside :
         {package("Show") / "Second.tandrelscene", package("Show") / "Media" / "Second.tandrelscene"}) {
        documentWith(show(1, 1, 1))
            ->save(inside, DocumentType::scenePackage, SceneDocument::SaveOperation::saveTo);
        const auto before = contents(package("Show"));
        // An in-place save and a save over by the other document must both throw the exact message
        // and leave every file of the package as before.
        for (const auto& saving : {outer, over}) {
            try {
                saving->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
                ADD_FAILURE() << "saved over " << inside;
            } catch (const DocumentError& error) {
                EXPECT_EQ(
                    std::string(error.what()),
                    "The document “Show.tandrelscene” could not be saved: it holds the show "
                    "“Second.tandrelscene”, which saving would delete. Move that show out of it first.");
            }
            EXPECT_EQ(contents(package("Show")), before);
        }
        // Removing the nested show keeps the two locations' cases apart.
        fs::remove_all(inside);
    }
    // With nothing nested, the same save goes through, so the refusals came from the nested show
    // alone.
    outer->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
}

// Writes fail past `bytes` bytes per file while it lives, as on a full disk.
class FileSizeLimit {
public:
    // Ignores SIGXFSZ before lowering the limit, so a write past it fails with an error instead of
    // the signal ending the process; only the soft limit changes, the hard one is kept.
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        // The limit is per process, so every file written while the object lives is capped.
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Lifts the cap before putting the old handler back, so the signal stays ignored for as long
    // as the cap applies.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    // Limits in force before construction, put back by the destructor.
    rlimit previous_{};
    // SIGXFSZ handler in force before construction, replaced by SIG_IGN meanwhile.
    void (*previousHandler_)(int);
};

// A save cut off by a 100-byte cap must fail with writeFailed and leave the package, the folder
// around it and the saved show as they were.
TEST_F(ScenePackageTest, FailedSaveReportsAndKeepsTheOldPackage) {
    makeFile("media.png");
    auto document = documentWith(show(1, 1, 1));
    document->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
    auto before = contents(package("Show"));
    auto siblings = entries(root.path());

    // A larger record than the one on disk, whose Scene.plist does not fit in 100 bytes.
    loadSceneCodingData(document->scene(), show(3, 10, 20));
    try {
        // full lives inside the try block, so unwinding lifts the cap before the catch runs and
        // before the reopen below reads the package.
        FileSizeLimit full(100);
        document->autosave();
        ADD_FAILURE() << "the save succeeded";
    } catch (const DocumentError& error) {
        EXPECT_EQ(error.code, DocumentError::Code::writeFailed);
        EXPECT_NE(std::string(error.what()).find("could not be saved"), std::string::npos) << error.what();
    }
    EXPECT_EQ(contents(package("Show")), before);
    // The root listing must match, so no partly written package is left beside the old one.
    EXPECT_EQ(entries(root.path()), siblings);
    // The edits were not saved, so the document stays marked as edited.
    EXPECT_TRUE(document->isDocumentEdited());
    // The package still holds the one-group show.
    EXPECT_EQ(snapshot(*open(package("Show"))).groups->size(), 1u);
}

// move saves the current edits before moving; when that save fails, nothing moves.
TEST_F(ScenePackageTest, MoveSavesFirstAndStaysPutWhenThatFails) {
    auto document = SceneDocument::make();
    MediaName media = document->mediaContainer()->importFile(makeFile("a.png", "pixels"));
    loadSceneCodingData(document->scene(), show(1, 1, 1, media.rawValue));
    document->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
    loadSceneCodingData(document->scene(), show(2, 5, 20, media.rawValue));
    try {
        FileSizeLimit full(100);
        // The cap makes the save inside move fail with writeFailed.
        document->move(package("Moved"));
        ADD_FAILURE() << "moved without saving";
    } catch (const DocumentError& error) {
        EXPECT_EQ(error.code, DocumentError::Code::writeFailed);
    }
    // The document still points at Show and no Moved package was begun.
    EXPECT_EQ(document->fileURL(), package("Show"));
    EXPECT_FALSE(fs::exists(package("Moved")));

    // Without the cap, the move saves the two-group show, removes Show and points the media
    // container into Moved's Media folder.
    document->move(package("Moved"));
    EXPECT_FALSE(fs::exists(package("Show")));
    EXPECT_EQ(document->fileURL(), package("Moved"));
    EXPECT_EQ(snapshot(*open(package("Moved"))).groups->size(), 2u);
    EXPECT_EQ(document->mediaContainer()->url(media), package("Moved") / "Media" / media.rawValue);
}

// After the staging area is cleaned and queued work runs, the composition still uses the scene's
// media container.
TEST_F(ScenePackageTest, CompositionsFollowTheDocumentsContainerAfterAStagingAreaCleanUp) {
    auto document = documentWith(show(1, 1, 1));
    document->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
    MediaContainer::cleanStagingArea(true, false);
    mainThread.queue.drain();
    auto composition = document->scene()->groups()[0]->composition();
    EXPECT_EQ(composition->mediaContainer(), document->scene()->mediaContainer());

    // Media imported after a move to a new package is found by the layers.
    document->save(package("Moved"), DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
    // Imported after saveAs into the container at its new place; fetchMedia through the
    // composition's container returns a path that exists, so the composition follows the
    // document's current container.
    MediaName media = document->mediaContainer()->importFile(makeFile("late.png"));
    auto found = composition->mediaContainer()->fetchMedia(media.rawValue, LayerKind::imageFile);
    ASSERT_TRUE(found);
    EXPECT_TRUE(fs::exists(std::get<fs::path>(*found)));
}

// Follows a save split across threads: take the data, write it separately, then report completion
// with the change count at the time the data was taken.
TEST_F(ScenePackageTest, SaveOnAnotherThreadWritesTheSnapshotAndLaterEditsStayMarked) {
    auto document = documentWith(show(1, 1, 1));
    const auto countAtSnapshot = document->changeCount();
    // makeDocumentData takes the data to write at this change count; the group added next is not
    // in it.
    SceneDocumentData data = document->makeDocumentData();
    const SceneCodingData saved = snapshot(*document);
    document->scene()->addGroup("Late", 0, true, nullptr);
    EXPECT_TRUE(document->isDocumentEdited());

    // writeDocumentData is static and writes only the data taken above.
    SceneDocument::writeDocumentData(data, package("Show"));
    // didSave records the package as the document's file, but the change count has moved past
    // countAtSnapshot, so the late edit keeps the document marked.
    document->didSave(package("Show"), SceneDocument::SaveOperation::save, countAtSnapshot);
    EXPECT_EQ(document->fileURL(), package("Show"));
    EXPECT_TRUE(document->isDocumentEdited());
    // The package holds the record from when the data was taken, without the Late group.
    EXPECT_EQ(snapshot(*open(package("Show"))), saved);
}

// Each damaged package also holds a media file; a failed open must leave every file as it was and
// the document without a file.
TEST_F(ScenePackageTest, DamagedPackagesFailClearlyAndStayUntouched) {
    auto valid = toTree(show(1, 1, 1));
    Json wrongType = valid;
    // The screens list replaced by a string, a type the reader must refuse.
    wrongType["groups"][0]["screens"] = "none";
    Json repeated = valid;
    // Appends a copy of the first cue, so two cues share its identifier; this needs the record to
    // hold at least one cue.
    repeated["cues"].push_back(repeated["cues"][0]);
    // A binary header followed by bytes that do not form a list, and the two records above written
    // as valid binary lists.
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases = {
        {"garbage", {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xff, 0x13}},
        {"wrong type", plistBytes(wrongType, PlistFormat::binary)},
        {"repeated cue identifiers", plistBytes(repeated, PlistFormat::binary)},
    };
    for (const auto& [name, bytes] : cases) {
        fs::path url = package(name);
        writeBytes(url / "Scene.plist", bytes);
        writeText(url / "Media" / "clip.mov", "clip");
        auto before = contents(url);
        auto document = SceneDocument::make();
        try {
            document->open(url, user);
            ADD_FAILURE() << name << " opened";
        } catch (const DocumentError& error) {
            EXPECT_EQ(error.code, DocumentError::Code::damaged) << name;
            EXPECT_NE(std::string(error.what()).find("is damaged"), std::string::npos) << error.what();
        }
        EXPECT_EQ(contents(url), before) << name;
        // A failed open sets no file on the document.
        EXPECT_EQ(document->fileURL(), std::nullopt);
    }
    try {
        // A package that is not there is unreadable, a code apart from damaged.
        open(package("missing"));
        ADD_FAILURE() << "a missing package opened";
    } catch (const DocumentError& error) {
        EXPECT_EQ(error.code, DocumentError::Code::unreadable);
    }
}

// A small file whose shared objects read as nine million nodes, below the reader's node cap, is
// refused as it passes the decoding budget, before the tree is built whole.
TEST_F(ScenePackageTest, ASmallFileThatReadsAsAHugeTreeIsRefusedWithinTheDecodingBudget) {
    const fs::path url = package("Expanding");
    // 150,000 by 60 gives the nine million nodes; the file is under 1 MiB, as asserted next, so
    // the refusal comes from the decoded size, not the file's.
    const auto bytes = testing::expandingBinaryPlist("groups", 150'000, 60);
    ASSERT_LT(bytes.size(), std::size_t(1) << 20);
    writeBytes(url / "Scene.plist", bytes);
    try {
        open(url);
        ADD_FAILURE() << "opened";
    } catch (const DocumentError& error) {
        EXPECT_EQ(error.code, DocumentError::Code::damaged);
        // The message names the decoding bound rather than the size of the file.
        EXPECT_NE(std::string(error.what()).find("decodes to more than"), std::string::npos) << error.what();
    }
}

// Dictionaries shared over and over, in a file of the size that allows the most nodes: each
// expansion is charged what it takes, so the file is refused as it passes the bound.
TEST_F(ScenePackageTest, AFileOfSharedDictionariesIsRefusedWithinTheDecodingBudget) {
    // 40^4 is 2,560,000 and 145^3 is 3,048,625; both shapes must be refused.
    struct Shape {
        std::size_t fanout, levels;
    };
    for (const Shape shape : {Shape{40, 4}, Shape{145, 3}}) {
        // Labels failures with the shape, since both run in one loop.
        SCOPED_TRACE(std::to_string(shape.fanout) + "^" + std::to_string(shape.levels));
        const fs::path url = package("Shared" + std::to_string(shape.fanout));
        writeBytes(url / "Scene.plist",
                   testing::sharedDictionariesBinaryPlist("groups", shape.fanout, shape.levels, 170'000));
        try {
            open(url);
            ADD_FAILURE() << "opened";
        } catch (const DocumentError& error) {
            const std::string what = error.what();
            // Either bound may stop the file first, the decoded-node budget or the expansion
            // limit, so both messages are accepted.
            EXPECT_TRUE(what.find("decodes to more than") != std::string::npos ||
                        what.find("expand past the size limit") != std::string::npos)
                << what;
        }
    }
}

// Media names that climb out of the folder, name the parent, reach into a subfolder or are
// absolute must cause no file to be written; only the imported file the show names lands in Media.
TEST_F(ScenePackageTest, OnlySafeMediaNamesAreWritten) {
    auto document = SceneDocument::make();
    MediaName used = document->mediaContainer()->importFile(makeFile("a.png"));
    auto record = show(1, 0, 1, used.rawValue);
    for (const char* name : {"../outside/a.png", "..", "sub/a.png", "/etc/passwd"}) {
        // Each bad name goes into the first slide of the first group, in the bases set and as an
        // imageFile layer in base, under a key starting with X.
        auto& slide = record.groups->at(0).group.compstate->slide->begin().value();
        slide.bases->insert(std::string("X") + name);
        LayerState layer;
        layer.kind = LayerKind::imageFile;
        layer.media = name;
        slide.base->emplace(std::string("X") + name, layer);
    }
    loadSceneCodingData(document->scene(), record);
    document->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
    EXPECT_EQ(entries(package("Show") / "Media"), std::vector<std::string>{used.rawValue});
}

// A Media folder swapped for a link to another folder must be neither listed nor copied on save.
TEST_F(ScenePackageTest, AMediaFolderThatIsASymbolicLinkIsNeverRead) {
    auto document = SceneDocument::make();
    MediaName used = document->mediaContainer()->importFile(makeFile("a.png", "pixels"));
    loadSceneCodingData(document->scene(), show(1, 1, 1, used.rawValue));
    document->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
    // The package's "Media" replaced by a link to a private folder holding a file of that name.
    const fs::path privateFolder = root.path() / "private";
    fs::create_directory(privateFolder);
    std::ofstream(privateFolder / used.rawValue) << "private";
    fs::remove_all(package("Show") / "Media");
    fs::create_directory_symlink(privateFolder, package("Show") / "Media");

    auto opened = open(package("Show"));
    // Named as set (the window does not look), read nowhere.
    EXPECT_EQ(opened->mediaContainer()->mediaDirectoryURL(), package("Show") / "Media");
    EXPECT_EQ(opened->mediaContainer()->mediaDirectoryNames(), std::vector<MediaName>{});
    auto media = opened->mediaContainer()->url(used);
    ASSERT_TRUE(media);
    // The used media resolves to a folder other than the linked one.
    EXPECT_NE(media->parent_path(), package("Show") / "Media");
    // Saving as Copy copies nothing through the link, and the private file keeps its text.
    opened->save(package("Copy"), DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
    EXPECT_TRUE(entries(package("Copy") / "Media").empty());
    EXPECT_EQ(contents(privateFolder)[used.rawValue], "private");
}

// /dev/shm is a separate tmpfs, so the move cannot be a single rename; the test is skipped where
// it is missing or has no permissions.
TEST_F(ScenePackageTest, MoveToAnotherFileSystemCopiesThenRemovesTheSource) {
    if (!fs::is_directory("/dev/shm") || fs::status("/dev/shm").permissions() == fs::perms::none)
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    TemporaryFolder other("/dev/shm");
    auto document = SceneDocument::make();
    MediaName media = document->mediaContainer()->importFile(makeFile("a.png", "pixels"));
    loadSceneCodingData(document->scene(), show(1, 1, 1, media.rawValue));
    document->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
    const auto saved = contents(package("Show"));

    const fs::path moved = other.path() / "Moved.tandrelscene";
    // The source is removed after the copy, the file and media URLs follow the new place, and the
    // destination folder holds the package alone, with no leftover copy.
    document->move(moved);
    EXPECT_FALSE(fs::exists(package("Show")));
    EXPECT_EQ(document->fileURL(), moved);
    EXPECT_EQ(contents(moved), saved);
    EXPECT_EQ(entries(other.path()), std::vector<std::string>{"Moved.tandrelscene"});
    EXPECT_EQ(document->mediaContainer()->url(media), moved / "Media" / media.rawValue);

    // A destination that exists is never replaced.
    document->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::saveTo);
    // A second document opened from a copy saved at Show tries to move onto moved, which exists;
    // the move must throw and keep Show.
    auto second = open(package("Show"));
    EXPECT_THROW(second->move(moved), DocumentError);
    EXPECT_TRUE(fs::exists(package("Show")));
}

TEST_F(ScenePackageTest, ASaveStoppedBetweenItsRenamesIsMendedOnOpenAndBeforeTheNextSave) {
    // What the two-rename fallback leaves when killed between its renames: the old version moved
    // aside, the complete new one still under its hidden name, nothing at the package's place.
    auto leaveStoppedSave = [&](bool newVersionWritten) {
        documentWith(show(1, 1, 1))
            ->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
        // The saved package is put aside under the hidden replaced name, as the fallback's first
        // rename does.
        fs::rename(package("Show"), root.path() / ".Show.tandrelscene.replaced-abc1234");
        if (newVersionWritten) {
            // The new two-group version under the hidden saving name, with the same suffix as the
            // replaced one.
            documentWith(show(2, 1, 1))
                ->save(package("Next"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
            fs::rename(package("Next"), root.path() / ".Show.tandrelscene.saving-abc1234");
        }
        // And a killed save's unfinished staging from some other time.
        fs::create_directory(root.path() / ".Show.tandrelscene.saving-old0000");
    };
    // Lists the root's entries that begin with a dot, the hidden names a save uses.
    auto hiddenEntries = [&] {
        std::vector<std::string> hidden;
        for (const std::string& name : entries(root.path()))
            if (name.starts_with("."))
                hidden.push_back(name);
        return hidden;
    };
    struct Case {
        bool newVersionWritten;
        std::size_t groups;
    };
    // With the new version complete, open takes its two groups; without it, open puts back the
    // one-group package; either way no hidden entry remains.
    for (const auto& c : {Case{true, 2}, Case{false, 1}}) {
        SCOPED_TRACE(c.newVersionWritten ? "new version complete" : "old version only");
        leaveStoppedSave(c.newVersionWritten);
        EXPECT_EQ(snapshot(*open(package("Show"))).groups->size(), c.groups);
        EXPECT_TRUE(hiddenEntries().empty());
        // Removed so the next case starts with nothing at the package's place.
        fs::remove_all(package("Show"));
    }

    // A save over the same leftovers must also clear them and end with the three-group show.
    leaveStoppedSave(true);
    documentWith(show(3, 1, 1))
        ->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
    EXPECT_TRUE(hiddenEntries().empty());
    EXPECT_EQ(snapshot(*open(package("Show"))).groups->size(), 3u);
}

// Unlike repeated cue identifiers, repeated group and player identifiers do not refuse the
// package: the second of each gets a new identifier and the clash is logged.
TEST_F(ScenePackageTest, GroupsAndPlayersThatShareAnIdentifierOpenWithANewOne) {
    const std::string gamma = R"("gamma":[1,0,1,1,0,1,1,0,1,1,0,1,1])";
    const std::string record = R"({"formatVersion":4,"groups":[)"
                               R"({"group":{"identifier":"G",)" +
                               gamma + R"(,"name":"First"},"screens":[{"identifier":"P",)" + gamma +
                               R"(,"name":"Left"}]},)"
                               R"({"group":{"identifier":"G",)" +
                               gamma + R"(,"name":"Second"},"screens":[{"identifier":"P",)" + gamma +
                               R"(,"name":"Right"}]}]})";
    fs::create_directories(package("Show") / "Media");
    writeBytes(package("Show") / "Scene.plist", plistBytes(parseJsonText(record), PlistFormat::binary));

    std::vector<std::string> log;
    // setLogSink returns the sink it replaces; putting it back right after open captures only the
    // open's lines.
    auto previous = setLogSink([&](std::string_view line) { log.emplace_back(line); });
    auto document = open(package("Show"));
    setLogSink(previous);
    const Scene& scene = *document->scene();
    ASSERT_EQ(scene.groups().size(), 2u);
    EXPECT_EQ(scene.groups()[0]->identifier(), "G");
    // The first group and player keep G and P; the second keep their names, Second and Right, but
    // get new identifiers.
    EXPECT_NE(scene.groups()[1]->identifier(), "G");
    EXPECT_EQ(scene.groups()[1]->name(), "Second");
    ASSERT_EQ(scene.groups()[1]->players().size(), 1u);
    EXPECT_EQ(scene.groups()[0]->players()[0]->identifier(), "P");
    EXPECT_NE(scene.groups()[1]->players()[0]->identifier(), "P");
    EXPECT_EQ(scene.groups()[1]->players()[0]->name(), "Right");
    auto mentions = [&](std::string_view text) {
        return std::ranges::count_if(
            log, [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    // Each clash is logged exactly once.
    EXPECT_EQ(mentions("Two groups have the identifier \"G\""), 1);
    EXPECT_EQ(mentions("Two players have the identifier \"P\""), 1);
}

} // namespace
} // namespace tandrel

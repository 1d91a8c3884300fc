// The slide list without widgets: its rows follow the composition the preview plays, the selection
// travels both ways, new slides and cue marks go where the selection says in one named undo step,
// a delete names its step after the topmost item and moves the preview, deferred reloads wait
// 200 ms, files are imported as slides all together or not at all, and a source chosen in the media
// explorer becomes a slide, its file copied into the store.
#include "SlideListFixture.h"

#include "media/MediaContainer.h"
#include "media/MediaContainerResolver.h"
#include "media/MediaNaming.h"
#include "model/Layer.h"
#include "model/records/SlideData_v1.h"
#include "support/PngPicture.h"
#include "ui/media/MediaChoice.h"

#include <QSignalSpy>

namespace tandrel::test {
namespace {

TEST_F(SlideListTest, RowsFollowThePlayedCompositionAndWithoutCompositorNothingCanBeAdded) {
    addSceneCue("C1", "Cue 1");
    // The mark for C1 sits at item index 1, so the cue row appears between One and Two and shifts
    // Two to row 2.
    addMark("C1", 1);
    EXPECT_EQ(rowNames(), (Names{"One", "Cue 1", "Two", "Three"}));
    EXPECT_EQ(model.index(1, 0).data(SlideListModel::kindRole).toString(), "Cue");
    EXPECT_EQ(model.item(model.index(2, 0)), item("S2"));

    // Without a compositor the list has no rows, the add and delete commands are disabled, and
    // insertSlide gives null instead of inserting.
    controller.setCompositor(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    for (auto command : {SlideListCommand::addBlank, SlideListCommand::addCue, SlideListCommand::deleteItems})
        EXPECT_FALSE(controller.validate(command, {}).enabled) << int(command);
    EXPECT_EQ(controller.insertSlide(SlideListController::blankRecord(), 0), nullptr);
}

TEST_F(SlideListTest, WithoutPlayerTheAddCommandsEditTheCompositionThePreviewShows) {
    // The compositor gets no player, only a composition of its own holding one slide, so inserts
    // go into that composition.
    auto standAlone = Composition::make(std::make_shared<MediaContainerResolver>(MediaContainer::shared()));
    controller.setCompositor(std::make_shared<FakeListCompositor>(nullptr, standAlone));
    ASSERT_EQ(model.rowCount(), 1);
    auto slide = controller.insertSlide(SlideListController::blankRecord(), 1);
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(standAlone->items().size(), 2u);
    EXPECT_EQ(model.rowCount(), 2) << "the new slide shows in the list";
    EXPECT_FALSE(controller.validate(SlideListCommand::addCue, {}).enabled) << "no scene to hold a cue";
}

TEST_F(SlideListTest, SelectionTravelsBothWaysButNotWhileReloading) {
    int selectCalls = 0;
    // The callback runs inside reload. selectionDidChange answering false there, and the
    // compositor's selection staying empty afterwards, show that the reload's own reselection is
    // not sent back.
    controller.selectCompositorRows = [&] {
        ++selectCalls;
        // A view reselecting rows while the reload runs must not send them back.
        EXPECT_FALSE(controller.selectionDidChange({item("S3")}));
    };
    controller.reload();
    EXPECT_EQ(selectCalls, 1);
    EXPECT_TRUE(compositor->selectedItems().empty());
    controller.selectCompositorRows = nullptr;

    EXPECT_TRUE(controller.selectionDidChange({item("S2"), item("S3")}));
    EXPECT_EQ(compositor->selectedItems(), (SlideListItems{item("S2"), item("S3")}));
    // Setting the compositor's selection directly stands for a change made elsewhere, and it must
    // call the view's callback once more.
    controller.selectCompositorRows = [&] { ++selectCalls; };
    compositor->setSelectedItems({item("S3")});
    EXPECT_EQ(selectCalls, 2) << "a selection made elsewhere reaches the view";
}

TEST_F(SlideListTest, NewSlidesAndCueMarksGoWhereTheSelectionSays) {
    addSceneCue("C1", "Cue 1");
    auto mark = addMark("C1", 1); // One, Cue 1, Two, Three
    struct Case {
        std::shared_ptr<Item> selected;
        std::size_t slideIndex;
        std::size_t markIndex;
    };
    // Worked through the rows One, Cue 1, Two, Three. With Two (index 2) selected, a slide goes to
    // 3, just below it, and a mark to 2, taking Two's place above it. With the mark at 1 selected,
    // a slide goes to 0 and a mark to 2, below it. With nothing selected, both go to 0.
    const Case cases[] = {
        {nullptr, 0, 0},    // nothing selected: the top
        {item("S2"), 3, 2}, // a slide: a slide below it, a mark above it
        {mark, 0, 2},       // a cue mark: a slide at the top, a mark below it
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(controller.insertionIndex(entry.selected), entry.slideIndex);
        EXPECT_EQ(controller.cueMarkIndex(entry.selected), entry.markIndex);
    }

    // A capture record inserted at 3 lands below Two, is named Camera, becomes the only selected
    // item and is undone under its own step name.
    auto slide = controller.insertSlide(SlideListController::captureRecord(), 3);
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(composition()->indexOfItem(*slide), 3u);
    EXPECT_EQ(slide->name(), "Camera");
    EXPECT_EQ(compositor->selectedItems(), (SlideListItems{slide})) << "the new slide is selected";
    EXPECT_EQ(undo().undoActionName(), "Add Slide");
}

TEST_F(SlideListTest, AddCueTakesTheFirstFreeNameAndMarksItAboveTheSelectedSlideInOneStep) {
    addSceneCue("C1", "Cue 1");
    addSceneCue("C3", "Cue 3");
    // With Cue 1 and Cue 3 taken, the new cue is named Cue 4, and its mark goes above the selected
    // slide Two, at row 1.
    nextTurn();
    auto mark = controller.addCue(item("S2"));
    ASSERT_NE(mark, nullptr);
    auto& scene = *document->scene();
    ASSERT_EQ(scene.cues().size(), 3u);
    EXPECT_EQ(scene.cues().back()->name(), "Cue 4");
    EXPECT_EQ(mark->identifier(), scene.cues().back()->identifier());
    EXPECT_EQ(rowNames(), (Names{"One", "Cue 4", "Two", "Three"}));
    EXPECT_EQ(compositor->selectedItems(), (SlideListItems{mark}));
    EXPECT_EQ(undo().undoActionName(), "Add Cue");

    nextTurn();
    undo().undo();
    EXPECT_EQ(scene.cues().size(), 2u) << "one undo removes the cue and its mark";
    EXPECT_EQ(itemNames(), (Names{"One", "Two", "Three"}));
}

TEST_F(SlideListTest, AnExistingCueCanBeMarkedOnlyOnce) {
    addSceneCue("C1", "Cue 1");
    // Before the cue is marked, its command state is the default one; afterwards the command is
    // disabled and hidden. A second mark, or a mark for an unknown cue identifier, comes back
    // null.
    EXPECT_EQ(controller.validate(SlideListCommand::addExistingCue, {}, "C1"), (CommandState{}));
    ASSERT_NE(controller.addCueMark("C1", nullptr), nullptr);
    EXPECT_EQ(controller.validate(SlideListCommand::addExistingCue, {}, "C1"),
              (CommandState{.enabled = false, .visible = false}));
    EXPECT_EQ(controller.addCueMark("C1", nullptr), nullptr);
    EXPECT_EQ(controller.addCueMark("unknown", nullptr), nullptr);
    // A mark added with no selected item goes to the top of the list.
    EXPECT_EQ(itemNames(), (Names{"Cue 1", "One", "Two", "Three"}));
}

// Only the slide that plays going away moves the show (to the first slide from the topmost removed
// place); undo and redo restore the list (where they take the screens is the document's undo's, which
// LiveSlideUndoTests walk).
TEST_F(SlideListTest, DeleteNamesTheStepAfterTheTopmostItemAndMovesTheShowOnlyWhenItsSlideGoes) {
    addSceneCue("C1", "Cue 1");
    auto mark = addMark("C1", 1); // One, Cue 1, Two, Three
    compositor->goTo(std::static_pointer_cast<Slide>(item("S2")));
    nextTurn();
    // The mark at row 1 is the topmost item removed, so the step is named after a cue mark. With
    // Two gone from row 2, the first slide from row 1 on is Three.
    controller.deleteItems({mark, item("S2")});
    EXPECT_EQ(itemNames(), (Names{"One", "Three"}));
    EXPECT_EQ(rowNames(), (Names{"One", "Three"})) << "rows are removed one by one";
    EXPECT_EQ(undo().undoActionName(), "Delete Cue Mark");
    EXPECT_EQ(compositor->shown, item("S3")) << "the first slide from the topmost removed place";

    // Undo and redo run twice over, checking that neither moves the show away from Three.
    for (int turn = 0; turn < 2; ++turn) {
        nextTurn();
        undo().undo();
        EXPECT_EQ(itemNames(), (Names{"One", "Cue 1", "Two", "Three"}));
        EXPECT_NE(document->scene()->cue("C1"), nullptr);
        EXPECT_EQ(compositor->shown, item("S3")) << "undo took the show back to the deleted slide";
        nextTurn();
        undo().redo();
        EXPECT_EQ(itemNames(), (Names{"One", "Three"}));
        EXPECT_EQ(compositor->shown, item("S3"));
    }
    // This last undo puts Cue 1 and Two back for the deletes that follow.
    undo().undo();

    nextTurn();
    controller.deleteItems({item("S2")}); // as a context click on a row that does not play
    EXPECT_EQ(compositor->shown, item("S3"));
    auto last = item("S3");
    // The slide that plays is deleted while it is the last one, so no slide follows it and the
    // show moves to the first remaining slide, One.
    controller.deleteItems({last});
    EXPECT_EQ(undo().undoActionName(), "Delete Slide");
    EXPECT_EQ(compositor->shown, composition()->slides().front())
        << "nothing after the last: the last remaining slide";
    // The slide held in last is no longer in the composition, so deleting it again removes
    // nothing.
    controller.deleteItems({last}); // already gone: nothing else is removed
    EXPECT_EQ(itemNames(), (Names{"One", "Cue 1"}));
}

TEST_F(SlideListTest, ReloadsWaitWhileSuspendedAndFollowOnce200MillisecondsAfterTheLastResume) {
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    controller.setSuspendedReloads(true);
    composition()->insertSlide("S4", SlideState{.name = "Four"}, 3, nullptr);
    EXPECT_EQ(rowNames(), (Names{"One", "Two", "Three"}));
    // Timeline: resume at 0 ms, then suspend and resume again at 100 ms, which restarts the wait.
    // There is no reset at 250 ms, 150 ms after the second resume, and one at 300 ms, exactly 200
    // ms after it.
    controller.setSuspendedReloads(false);
    mainThread.clock.advance(Seconds(0.1));
    controller.setSuspendedReloads(true);
    controller.setSuspendedReloads(false);
    mainThread.clock.advance(Seconds(0.15));
    EXPECT_EQ(resets.count(), 0) << "the second resume put the reload off";
    mainThread.clock.advance(Seconds(0.05));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(rowNames(), (Names{"One", "Two", "Three", "Four"}));
}

TEST_F(SlideListTest, FilesBecomeSlidesInOrderInOneStepOrNothingIsAdded) {
    const std::vector<std::filesystem::path> files{makeFile("Opening.mov"), makeFile("Stream.m3u8"),
                                                   desktopPicture("Logo.png")};
    nextTurn();
    // The three files are inserted in order from index 1, just after One. Each becomes a slide
    // named after its file without the extension, with a base layer whose kind follows the file: a
    // .mov file, a .m3u8 stream and a .png still.
    const SlideImportResult result = settled(controller, controller.importFiles(files, 1));
    ASSERT_FALSE(result.error) << *result.error;
    ASSERT_EQ(result.added.size(), 3u);
    EXPECT_EQ(itemNames(), (Names{"One", "Opening", "Stream", "Logo", "Two", "Three"}));
    const LayerKind kinds[] = {LayerKind::videoFile, LayerKind::videoStream, LayerKind::imageFile};
    for (std::size_t index = 0; index < 3; ++index) {
        auto base = result.added[index]->baseLayerForPlayer(std::nullopt);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->state().kind, kinds[index]) << index;
        // Each base layer's media names a file that the store can resolve and that exists on disk.
        auto stored = controller.mediaContainer()->url(MediaName{*base->state().media});
        EXPECT_TRUE(stored && std::filesystem::exists(*stored)) << index;
    }
    EXPECT_EQ(undo().undoActionName(), "Add Slide");
    nextTurn();
    undo().undo();
    EXPECT_EQ(itemNames(), (Names{"One", "Two", "Three"})) << "one undo step for the whole import";

    // The first file is valid but the second is missing. The error names the missing file and
    // neither file is added, so an import is all or nothing.
    const SlideImportResult failed = controller.importFiles({files[0], root.path() / "missing.mov"}, 0);
    ASSERT_TRUE(failed.error);
    EXPECT_NE(failed.error->find("missing.mov"), std::string::npos);
    EXPECT_TRUE(failed.added.empty());
    EXPECT_EQ(itemNames(), (Names{"One", "Two", "Three"}));

    // A still that does not decode would go live as a black screen: refused with its reason, dropped
    // or chosen, and nothing of it is kept. The logo's thumbnail, written after its import ended, is
    // there before the store is counted.
    const auto logo = result.added[2]->baseLayerForPlayer(std::nullopt);
    ASSERT_NE(logo, nullptr);
    // The thumbnail's file name is derived from the logo's media name and placed in the staging
    // directory.
    const auto thumbnail = controller.mediaContainer()->stagingDirectoryURL() /
                           derivedFileName(logo->state().media.value_or(""), "thumb.png");
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(thumbnail); })) << thumbnail;
    const auto staged = controller.mediaContainer()->stagedMediaNames().size();
    const struct {
        std::string name, bytes, reason;
    } damaged[] = {
        {"Noise.png", "\x13\x9b\xe2\x07 random bytes \xff\x00\x81", "it is of no kind a decoder takes"},
        {"Cut.png", testing::pngPicture(Qt::red, 64, 64).substr(0, 60), "its data is damaged"}};
    for (const auto& still : damaged) {
        const auto file = makeFile(still.name, still.bytes);
        // Each damaged still is refused both when imported alongside a valid file and when chosen
        // on its own. Both paths give the same message, naming the file and the decoder's reason,
        // and add nothing.
        for (const auto& refused :
             {settled(controller, controller.importFiles({files[0], file}, 0)),
              settled(controller, controller.insertChosenSource(
                                      MediaChoice::fileRecord(QString::fromStdString(file.string())), 0))}) {
            ASSERT_TRUE(refused.error) << still.name;
            EXPECT_EQ(*refused.error, "The file \"" + still.name +
                                          "\" was not added: the picture cannot be decoded: " + still.reason +
                                          ".");
            EXPECT_TRUE(refused.added.empty());
        }
    }
    EXPECT_EQ(itemNames(), (Names{"One", "Two", "Three"}));
    // The staged media count, taken once the thumbnail existed, must not grow from any refused
    // still.
    EXPECT_EQ(controller.mediaContainer()->stagedMediaNames().size(), staged)
        << "no damaged still was copied";
}

TEST_F(SlideListTest, AChosenSourceBecomesOneSlideAndAChosenFileIsCopiedIntoTheStore) {
    const std::string url = "rtsp://camera.local/live";
    // Inserted at the insertion index for Two, which is 3, the stream's slide lands just below Two
    // and is named after the last segment of the URL's path. Its media keeps the URL itself, not a
    // stored copy.
    auto streamed = controller.insertChosenSource(MediaChoice::urlRecord(QUrl(QString::fromStdString(url))),
                                                  controller.insertionIndex(item("S2")));
    ASSERT_EQ(streamed.added.size(), 1u);
    EXPECT_EQ(itemNames(), (Names{"One", "Two", "live", "Three"}));
    auto base = streamed.added.front()->baseLayerForPlayer(std::nullopt);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->kind(), LayerKind::videoStream);
    EXPECT_EQ(base->state().media, url);
    EXPECT_EQ(compositor->selectedItems(), (SlideListItems{streamed.added.front()}));
    EXPECT_EQ(undo().undoActionName(), "Add Slide");
    nextTurn();

    const auto file = desktopPicture("Logo.png");
    auto copied = settled(controller, controller.insertChosenSource(
                                          MediaChoice::fileRecord(QString::fromStdString(file.string())), 0));
    ASSERT_EQ(copied.added.size(), 1u);
    auto picture = copied.added.front()->baseLayerForPlayer(std::nullopt);
    ASSERT_TRUE(picture && picture->state().media);
    EXPECT_EQ(picture->kind(), LayerKind::imageFile);
    auto stored = controller.mediaContainer()->url(MediaName{*picture->state().media});
    // The stored copy must exist and sit at a path other than the chosen file's.
    EXPECT_TRUE(stored && std::filesystem::exists(*stored) && *stored != file) << *picture->state().media;
    nextTurn();
    // Undo removes only the copied picture's slide, and the stream's slide from the earlier step
    // stays.
    undo().undo();
    EXPECT_EQ(itemNames(), (Names{"One", "Two", "live", "Three"}));

    auto missing = controller.insertChosenSource(
        MediaChoice::fileRecord(QString::fromStdString((root.path() / "missing.mov").string())), 0);
    ASSERT_TRUE(missing.error);
    EXPECT_TRUE(missing.added.empty());
    EXPECT_EQ(itemNames(), (Names{"One", "Two", "live", "Three"})) << "no slide names a file it lacks";
}

} // namespace
} // namespace tandrel::test

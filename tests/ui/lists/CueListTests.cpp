// The cue list popover's behaviour without widgets: the list's height and digit keys follow the
// number of cues, renames and deletes edit only the selected cue of the scene, and dragged cues move
// to the gap or are copied as "<name> copy" in one named step.
#include "document/SceneDocument.h"
#include "model/Cue.h"
#include "model/Scene.h"
#include "model/foundation/UndoManager.h"
#include "support/StagingAreaFixture.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/lists/CueListController.h"

namespace tandrel::test {
namespace {

// Each test gets its own document and a controller bound to that document's scene and undo
// manager; the destructor drains the main queue so work a test left queued runs before the
// document goes away.
class CueListTest : public StagingAreaFixture {
protected:
    CueListTest() {
        widgetTestApplication();
        // Binding comes first, because every controller query below reads cues through this scene
        // and records its edits with this undo manager.
        controller.setScene(document->scene(), document->undoManager());
    }
    ~CueListTest() override { mainThread.queue.drain(); }

    Scene& scene() const { return *document->scene(); }
    UndoManager& undo() const { return *document->undoManager(); }
    // Cues are appended at the end and numbered from the current count, so two calls of addCues(1)
    // on an empty scene give "C1"/"Cue 1" and then "C2"/"Cue 2", as one call of addCues(2) does.
    void addCues(std::size_t count) {
        for (std::size_t index = 0; index < count; ++index) {
            const std::string number = std::to_string(scene().cues().size() + 1);
            scene().insertCue("C" + number, "Cue " + number, scene().cues().size(), true, nullptr);
        }
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& cue : scene().cues())
            result.push_back(cue->name());
        return result;
    }
    // Snapshots of the cues at the given positions, in the form that dropOperation and drop take
    // as the dragged payload.
    std::vector<CueData> records(std::initializer_list<std::size_t> positions) const {
        std::vector<CueData> result;
        for (std::size_t position : positions)
            result.push_back(scene().cues().at(position)->data());
        return result;
    }
    void nextTurn() { mainThread.queue.drain(); }

    std::shared_ptr<SceneDocument> document = SceneDocument::make();
    CueListController controller;
};

using Names = std::vector<std::string>;

// The cases run on one growing scene: addCues adds only the difference, which never goes negative
// because the counts ascend. The heights give 49 for zero or one row and 29 more for each further
// row (49 + 6 × 29 = 223 for seven), capped from eight rows on, so eight and eleven cues both give
// 252.
TEST_F(CueListTest, HeightEmptyNoteAndDigitKeysFollowTheNumberOfCues) {
    struct Case {
        std::size_t cues;
        double height;
    };
    const Case cases[] = {{0, 49.0}, {1, 49.0}, {7, 223.0}, {8, 252.0}, {11, 252.0}};
    for (const Case& entry : cases) {
        addCues(entry.cues - scene().cues().size());
        EXPECT_EQ(controller.outlineHeight(), entry.height) << entry.cues;
        EXPECT_EQ(controller.showsEmptyNote(), entry.cues == 0) << entry.cues;
        EXPECT_EQ(controller.rowCount(), int(entry.cues));
    }
    const auto& cues = scene().cues();
    // The first nine cues get the digits "1" to "9", the tenth gets "0", and any later cue gets no
    // key.
    EXPECT_EQ(controller.quickKey(*cues[0]), "1");
    EXPECT_EQ(controller.quickKey(*cues[8]), "9");
    EXPECT_EQ(controller.quickKey(*cues[9]), "0");
    EXPECT_EQ(controller.quickKey(*cues[10]), std::nullopt);
    // The model exposes the same key through its role, so a view reads "0" from row 9 without
    // calling quickKey.
    EXPECT_EQ(controller.index(9, 0).data(CueListController::quickKeyRole).toString(), "0");

    // With no scene the height stays at its minimum, yet the empty note is off, unlike a scene
    // that has no cues.
    controller.setScene(nullptr, nullptr);
    EXPECT_EQ(controller.outlineHeight(), 49.0);
    EXPECT_FALSE(controller.showsEmptyNote());
    EXPECT_EQ(controller.rowCount(), 0);
}

// renameSelectedCue returns the name the field should show: "--" while nothing is selected, and
// the old name when the new one is empty. Neither case, nor a rename to the same name, adds an
// undo step.
TEST_F(CueListTest, RenamingEditsOnlyTheSelectedCueAndNeverToAnEmptyName) {
    addCues(2);
    EXPECT_EQ(controller.renameSelectedCue(""), "--");
    controller.setSelectedCue(scene().cues()[1]);
    nextTurn();
    EXPECT_EQ(controller.renameSelectedCue(""), "Cue 2");
    EXPECT_EQ(controller.renameSelectedCue("Cue 2"), "Cue 2");
    EXPECT_FALSE(undo().canUndo()) << "the same name adds no undo step";
    EXPECT_EQ(controller.renameSelectedCue("Finale"), "Finale");
    EXPECT_EQ(names(), (Names{"Cue 1", "Finale"}));
    // The turn ends first so that the undo below reverts only the rename to "Finale".
    nextTurn();
    undo().undo();
    EXPECT_EQ(names(), (Names{"Cue 1", "Cue 2"}));
}

// Deleting the selected cue also clears the selection. A rename afterwards returns the text it was
// given but touches no cue, and perform has nothing to act on.
TEST_F(CueListTest, ADeletedCueIsNoLongerSelectedNorRenamed) {
    addCues(3);
    auto second = scene().cues()[1];
    controller.setSelectedCue(second);
    nextTurn();
    controller.deleteSelectedCue();
    EXPECT_EQ(names(), (Names{"Cue 1", "Cue 3"}));
    EXPECT_EQ(controller.rowCount(), 2);
    EXPECT_EQ(undo().undoActionName(), "Delete Cue");
    EXPECT_EQ(controller.selectedCue(), nullptr);
    EXPECT_EQ(controller.renameSelectedCue("Ghost"), "Ghost");
    EXPECT_EQ(second->name(), "Cue 2");
    EXPECT_FALSE(controller.performSelectedCue()) << "nothing selected, nothing to perform";
    nextTurn();
    undo().undo();
    EXPECT_EQ(names(), (Names{"Cue 1", "Cue 2", "Cue 3"}));
}

// The drop index is a gap before a row. Dragging row 0 to gap 0 or gap 1 would leave it at row 0,
// so both are refused. Gap 2 puts Cue 1 after Cue 2.
TEST_F(CueListTest, DraggedCuesMoveToTheGapUnlessTheyWouldStayPut) {
    addCues(5);
    const auto one = records({0});
    EXPECT_EQ(controller.dropOperation(one, 1, DragSource::thisList, {}), DropOperation::none);
    EXPECT_EQ(controller.dropOperation(one, 0, DragSource::thisList, {}), DropOperation::none);
    ASSERT_TRUE(controller.drop(one, 2, DragSource::thisList, {}));
    EXPECT_EQ(names(), (Names{"Cue 2", "Cue 1", "Cue 3", "Cue 4", "Cue 5"}));
    EXPECT_EQ(undo().undoActionName(), "Move Cue");

    nextTurn();
    // After the first move, rows 0, 2 and 4 are Cue 2, Cue 3 and Cue 5. Gap -1 gathers them at the
    // end in their list order, which leaves Cue 1 and Cue 4 in front.
    ASSERT_TRUE(controller.drop(records({0, 2, 4}), -1, DragSource::thisList, {}));
    EXPECT_EQ(names(), (Names{"Cue 1", "Cue 4", "Cue 2", "Cue 3", "Cue 5"}));
    EXPECT_EQ(undo().undoActionName(), "Move Cues");
    nextTurn();
    // Because of the turn at 281, the undo reverts only the three-cue move and keeps the first
    // move.
    undo().undo();
    EXPECT_EQ(names(), (Names{"Cue 2", "Cue 1", "Cue 3", "Cue 4", "Cue 5"}));
}

// Alt turns a drag within this list into a copy. Gap 3 is the end of three cues, so the two copies
// are appended with " copy" added to their names. Each copy gets a fresh seven-character
// identifier rather than its source's "C1", and the last copy becomes the selection.
TEST_F(CueListTest, ACopyDragAddsNamedCopiesInOneStepAndSelectsTheLast) {
    addCues(3);
    const auto dragged = records({0, 1});
    EXPECT_EQ(controller.dropOperation(dragged, 3, DragSource::thisList, Qt::AltModifier),
              DropOperation::copy);
    ASSERT_TRUE(controller.drop(dragged, 3, DragSource::thisList, Qt::AltModifier));
    EXPECT_EQ(names(), (Names{"Cue 1", "Cue 2", "Cue 3", "Cue 1 copy", "Cue 2 copy"}));
    EXPECT_EQ(undo().undoActionName(), "Add Cues");
    EXPECT_EQ(controller.selectedCue(), scene().cues().back());
    EXPECT_NE(scene().cues()[3]->identifier(), "C1");
    EXPECT_EQ(scene().cues()[3]->identifier().size(), 7u);
    nextTurn();
    undo().undo();
    EXPECT_EQ(names(), (Names{"Cue 1", "Cue 2", "Cue 3"}));

    // Cues of another document's list are not this scene's: nothing happens.
    const std::vector<CueData> foreign{{.identifier = "elsewhere", .name = "Other"}};
    // A payload from another document whose identifier matches no cue here is refused: drop
    // returns false and the scene is unchanged.
    EXPECT_FALSE(controller.drop(foreign, 0, DragSource::otherDocument, {}));
    EXPECT_EQ(names(), (Names{"Cue 1", "Cue 2", "Cue 3"}));
}

} // namespace
} // namespace tandrel::test

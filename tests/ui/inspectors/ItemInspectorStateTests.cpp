// What the item inspector shows of a slide, a cue mark or nothing (the cue's quick key by its
// place in the show), and the rename: one undo step for a new name, none for the same name or an
// emptied field.

#include "ui/inspectors/ItemInspectorState.h"

#include "model/CueMark.h"
#include "model/SceneFixture.h"
#include "model/Slide.h"
#include "ui/editing/ItemRelatedViewController.h"

namespace tandrel {
namespace {

class ItemInspectorStateTest : public SceneFixture {
protected:
    // Fixture: slide "S" renamed "Opening", then eleven cues C1 to C11 named "Cue 1" to "Cue 11".
    // Each cue gets a cue mark with the same identifier, placed after the slide at positions 1 to
    // 11.
    ItemInspectorStateTest() {
        composition = mainGroup()->composition();
        slide = composition->insertSlide("S", {}, 0, nullptr);
        slide->setName("Opening");
        for (int index = 0; index < 11; ++index) {
            const std::string identifier = "C" + std::to_string(index + 1);
            const std::string name = "Cue " + std::to_string(index + 1);
            scene->insertCue(identifier, name, 0, true, nullptr);
            marks.push_back(composition->insertCueMark(identifier, CueMarkState{.name = name},
                                                       std::size_t(index + 1), nullptr));
        }
        main.queue.drain();
        undo().removeAllActions();
    }

    // The mark number is 1-based, so mark 3 is marks[2]. Its cue is looked up through cueOfMark.
    ItemInspectorState stateOfMark(int number) const {
        const auto& mark = marks[std::size_t(number - 1)];
        return itemInspectorState(mark.get(), cueOfMark(*mark).get());
    }

    std::shared_ptr<Composition> composition;
    std::shared_ptr<Slide> slide;
    std::vector<std::shared_ptr<CueMark>> marks;
};

// The quick key follows the cue's place: the third cue shows "3" and the tenth shows "0". The
// eleventh gets no key, and neither does a mark whose cue is missing.
TEST_F(ItemInspectorStateTest, ACueMarkShowsTheQuickKeyOfItsCuesPlaceInTheShow) {
    const auto third = stateOfMark(3);
    EXPECT_EQ(third.icon, ItemInspectorState::Icon::cueMark);
    EXPECT_EQ(third.header, "CUE INFO");
    EXPECT_EQ(third.quickKeyRowShown, true);
    EXPECT_EQ(third.quickKey, "3");
    EXPECT_EQ(third.name, "Cue 3");
    EXPECT_EQ(third.details, "C3");
    EXPECT_EQ(stateOfMark(10).quickKey, "0");
    EXPECT_EQ(stateOfMark(11).quickKey, "");
    EXPECT_EQ(itemInspectorState(marks[0].get(), nullptr).quickKey, ""); // its cue is missing
}

// A slide shows its identifier as details and hides the quick key row. With nothing selected the
// inspector shows "--" under "INFO" with the name field disabled.
TEST_F(ItemInspectorStateTest, ASlideAndNoSelection) {
    const auto shown = itemInspectorState(slide.get(), nullptr);
    EXPECT_EQ(shown.icon, ItemInspectorState::Icon::slide);
    EXPECT_EQ(shown.header, "SLIDE INFO");
    EXPECT_EQ(shown.quickKeyRowShown, false);
    EXPECT_EQ(shown.details, "S");
    EXPECT_EQ(shown.name, "Opening");
    EXPECT_TRUE(shown.showsItem && shown.nameEnabled);

    const auto none = itemInspectorState(nullptr, nullptr);
    EXPECT_FALSE(none.showsItem);
    EXPECT_FALSE(none.nameEnabled);
    EXPECT_EQ(none.name, "--");
    EXPECT_EQ(none.header, "INFO");
    EXPECT_EQ(none.icon, ItemInspectorState::Icon::none);
}

TEST_F(ItemInspectorStateTest, ARenameIsOneUndoStepAndTheSameOrAnEmptyNameNone) {
    // An emptied field or an unchanged name returns the current name and records no step.
    EXPECT_EQ(takeItemName(slide.get(), ""), "Opening");
    EXPECT_EQ(takeItemName(slide.get(), "Opening"), "Opening");
    EXPECT_FALSE(undo().canUndo());

    EXPECT_EQ(takeItemName(slide.get(), "Finale"), "Finale");
    // Draining closes the rename step, so a single undo returns "Opening" and leaves nothing more
    // to undo.
    main.queue.drain();
    undo().undo();
    EXPECT_EQ(slide->name(), "Opening");
    EXPECT_FALSE(undo().canUndo());

    // Renaming a cue mark renames its cue, as the cueOfMark check shows.
    takeItemName(marks[1].get(), "Blackout");
    EXPECT_EQ(cueOfMark(*marks[1])->name(), "Blackout");
    EXPECT_EQ(takeItemName(nullptr, ""), "--");
}

} // namespace
} // namespace tandrel

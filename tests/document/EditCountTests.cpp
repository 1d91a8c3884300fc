// A compound edit (a scene change, an undo, a redo) reaches the screens and the group's record a
// main-queue turn later, yet the document is edited from the moment the edit is made: a save or a
// close asked for in that same turn finds it edited. The record that follows is that same edit, not
// another: a save made in between leaves the show unedited once it follows. A list announced
// unchanged is no edit.
#include "DocumentFixture.h"
#include "document/ScenePackage.h"

#include "model/Composition.h"
#include "model/PlayerGroup.h"
#include "model/records/LayerState.h"
#include "model/records/SlideState.h"

#include <functional>
#include <utility>

namespace tandrel {
namespace {

class EditCountTest : public DocumentFixture {};

TEST_F(EditCountTest, ACompoundEditCountsTheMomentItIsMadeAndOnlyThen) {
    auto document = documentWith(show(1, 1, 3));
    const auto file = package("Show");
    document->save(file, DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
    mainThread.queue.drain();
    ASSERT_FALSE(document->isDocumentEdited());
    auto composition = document->scene()->groups().front()->composition();
    UndoManager& undo = *document->undoManager();
    auto change = [&](const std::function<void()>& edit) {
        return [&, edit] { performSceneChange(*composition, edit); };
    };
    const std::pair<const char*, std::function<void()>> edits[] = {
        {"a blank slide", change([&] { composition->insertSlide("Blank", SlideState{}, 0, &undo); })},
        {"a slide removed", change([&] { composition->removeItem(1, &undo); })},
        {"a layer added",
         change([&] { composition->insertOverlayLayer("Overlay", LayerState{}, 0, &undo); })},
        {"a layer removed", change([&] { composition->removeOverlayLayer(0, &undo); })},
        {"an undo", [&] { undo.undo(); }},
        {"a redo", [&] { undo.redo(); }},
    };
    for (const auto& [what, edit] : edits) {
        const auto before = composition->state();
        edit();
        ASSERT_NE(composition->state(), before) << what << " changed nothing";
        EXPECT_TRUE(document->isDocumentEdited()) << what << " was not counted as it was made";
        // Saved in the edit's turn, before its record follows.
        document->save(file, DocumentType::scenePackage, SceneDocument::SaveOperation::save);
        mainThread.queue.drain();
        EXPECT_FALSE(document->isDocumentEdited())
            << what << ": the show stayed edited once saved in its turn";
        EXPECT_EQ(readScenePackage(file).groups->front().group.compstate, composition->state())
            << what << " was not saved";
    }

    change([&] { composition->reconcileCueMarks(&undo); })();
    mainThread.queue.drain();
    EXPECT_FALSE(document->isDocumentEdited()) << "a list announced unchanged was counted as an edit";
}

} // namespace
} // namespace tandrel

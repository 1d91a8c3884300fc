// Cue marks: renaming a mark renames its cue through the scene with the document's undo manager;
// without a scene only the mark changes.

#include "ModelFakes.h"

#include "model/CueMark.h"
#include "support/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

CompositionState withMark(const std::string& identifier) {
    CompositionState state;
    state.items = OrderedSet<ItemID>{ItemID{.cue = identifier}};
    state.cueMark = IdentifierMap<CueMarkState>{{identifier, CueMarkState{std::string("Old")}}};
    return state;
}

TEST(CueMarkTest, RenamingAMarkRenamesItsCue) {
    FakeMainThread main;
    auto scene = std::make_shared<FakeScene>();
    scene->undoManager = std::make_shared<UndoManager>();
    scene->cues = {{"q", "Old"}};
    auto composition = Composition::make(nullptr, scene, withMark("q"));
    auto mark = composition->cueMark("q");
    EXPECT_EQ(mark->kindDisplayName(), "Cue");

    mark->setName("");
    EXPECT_EQ(mark->state().name, ""); // present, not absent
    EXPECT_EQ(composition->state().cueMark->at("q").name, "");
    ASSERT_EQ(scene->renames.size(), 1u);
    EXPECT_EQ(scene->renames[0].name, "");
    EXPECT_EQ(scene->renames[0].undoManager, scene->undoManager.get());
}

TEST(CueMarkTest, WithoutASceneOnlyTheMarkIsRenamed) {
    auto composition = Composition::make(nullptr, {}, withMark("q"));
    auto mark = composition->cueMark("q");
    mark->setName("New");
    EXPECT_EQ(mark->name(), "New");
    EXPECT_EQ(composition->state().cueMark->at("q").name, "New");
    // A stand-alone composition keeps its marks when asked to refresh them.
    composition->reconcileCueMarks(nullptr);
    EXPECT_EQ(composition->cueMark("q"), mark);
}

} // namespace
} // namespace tandrel

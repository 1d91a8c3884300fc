// The slide: which base layer each player shows, how base-layer edits reach the slide's and the
// composition's records, and the base-layer list edits, name and selection with undo.

#include "ModelFakes.h"

#include "model/Layer.h"
#include "model/Slide.h"
#include "support/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

using Selection = Slide::BaseSelection;
using Player = std::optional<std::string>;

// The fixture builds a composition from one record: a single slide "S" named "Intro" with base
// layers A, B and C in that order, of which only B has a record of its own (named "b"). Edits
// given no manager go to the scene's documentUndo; the list edits below are passed the separate
// undo.
class SlideTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SelectionAndNameUndoThroughTheDocument undoes selectBaseLayer and setName, which are
        // given no manager, through this one.
        scene->undoManager = documentUndo;
        CompositionState initial;
        initial.items = OrderedSet<ItemID>{ItemID{.slide = std::string("S")}};
        // A and C get no entry in the base map, so their layers start from an empty LayerState, as
        // BaseLayerListEditsUndoAndRedo checks for A.
        initial.slide = IdentifierMap<SlideState>{
            {"S",
             SlideState{.name = std::string("Intro"),
                        .bases = OrderedSet<std::string>{"A", "B", "C"},
                        .base = IdentifierMap<LayerState>{{"B", LayerState{.name = std::string("b")}}}}}};
        composition = Composition::make(nullptr, scene, initial);
        slide = composition->slide("S");
    }

    // Keys in the order baseLayers iterates, which is the base list's order the tests compare
    // against.
    std::vector<std::string> baseKeys() const {
        std::vector<std::string> keys;
        for (const auto& [key, layer] : slide->baseLayers())
            keys.push_back(key);
        return keys;
    }
    // Dereferences without a check, so use it only where the slide still has a base layer. The
    // empty case is asked of baseLayerForPlayer directly.
    std::string shownOn(const Player& player) const {
        return slide->baseLayerForPlayer(player)->identifier();
    }
    const Layer& layer(const std::string& identifier) const { return *slide->baseLayer(identifier); }

    // Its queue runs only when a test turns it. The undo tests turn it between edits that each
    // undo on its own.
    FakeMainThread main;
    std::shared_ptr<FakeScene> scene = std::make_shared<FakeScene>();
    std::shared_ptr<UndoManager> documentUndo = std::make_shared<UndoManager>();
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    std::shared_ptr<Composition> composition;
    std::shared_ptr<Slide> slide;
};

// Lookup goes to the player's own entry, then the entry keyed by no player, then the first base
// layer. In "default entry", P1 has none, P2's C is ignored and the default's B is shown. An own
// entry that names no layer is still taken over the default and falls back to A.
TEST_F(SlideTest, SelectionPerPlayerWithADefaultEntry) {
    struct Case {
        const char* what;
        Selection selection;
        Player player;
        std::string shown;
    };
    const Player p1 = std::string("P1");
    const Player none;
    const Case cases[] = {
        {"no selection", {}, p1, "A"},
        {"own entry", {{{p1, std::string("C")}, {none, std::string("B")}}}, p1, "C"},
        {"default entry", {{{std::string("P2"), std::string("C")}, {none, std::string("B")}}}, p1, "B"},
        {"default entry asked directly", {{{none, std::string("B")}}}, none, "B"},
        {"own entry naming no layer wins over the default",
         {{{p1, std::nullopt}, {none, std::string("B")}}},
         p1,
         "A"},
        {"entry naming a layer that is not there", {{{p1, std::string("gone")}}}, p1, "A"},
    };
    for (const auto& test : cases) {
        // Each case replaces the whole selection, so no entry carries over from the case before.
        slide->setBaseSelection(test.selection);
        EXPECT_EQ(shownOn(test.player), test.shown) << test.what;
    }
}

TEST_F(SlideTest, ARemovedLayerFallsBackToTheFirstBaseLayer) {
    slide->selectBaseLayer(layer("C"), std::string("P1"));
    EXPECT_EQ(shownOn(std::string("P1")), "C");
    // Index 2 is C, so P1's choice names a layer that is no longer there and shows A, the first
    // left.
    slide->removeBaseLayer(2, nullptr);
    EXPECT_EQ(shownOn(std::string("P1")), "A");
    // The selection still names the removed layer.
    EXPECT_EQ(slide->baseSelection().values.at(std::string("P1")), "C");

    // A then B, each at index 0, leaving no base layer: both a player and the default then get a
    // null layer.
    slide->removeBaseLayer(0, nullptr);
    slide->removeBaseLayer(0, nullptr);
    EXPECT_FALSE(slide->baseLayerForPlayer(std::string("P1")));
    EXPECT_FALSE(slide->baseLayerForPlayer(std::nullopt));
}

TEST_F(SlideTest, SelectingForEveryPlayerDiscardsPerPlayerChoices) {
    slide->selectBaseLayer(layer("B"), std::string("P1"));
    slide->selectBaseLayer(layer("C"), std::string("P2"));
    // P1 on B and P2 on C disagree, which gives nullopt. When all the asked players agree, the
    // answer is true or false.
    EXPECT_EQ(slide->isSelectedBaseLayer(layer("B"), {std::string("P1"), std::string("P2")}), std::nullopt);
    EXPECT_EQ(slide->isSelectedBaseLayer(layer("B"), {std::string("P1")}), true);
    EXPECT_EQ(slide->isSelectedBaseLayer(layer("A"), {std::string("P1"), std::string("P2")}), false);
    // An empty player list answers for the case with no entry, the first layer A.
    EXPECT_EQ(slide->isSelectedBaseLayer(layer("A"), {}), true);

    // Choosing for no player leaves a single default entry and drops P1's and P2's.
    slide->selectBaseLayer(layer("C"), std::nullopt);
    EXPECT_EQ(slide->baseSelection(), (Selection{{{std::nullopt, std::string("C")}}}));
    EXPECT_EQ(slide->isSelectedBaseLayer(layer("C"), {std::string("P1"), std::string("P2")}), true);
}

TEST_F(SlideTest, SelectionAndNameUndoThroughTheDocument) {
    slide->selectBaseLayer(layer("B"), std::string("P1"));
    // Ends the turn, so the rename is a separate undo step: the first undo restores the name and
    // the second clears the selection.
    main.queue.runOneTurn();
    slide->setName("Renamed");
    // The rename is in the composition's record at once, without a turn of the queue.
    EXPECT_EQ(composition->state().slide->at("S").name, "Renamed");

    documentUndo->undo();
    EXPECT_EQ(slide->name(), "Intro");
    documentUndo->undo();
    EXPECT_EQ(slide->baseSelection(), Selection{});
    documentUndo->redo();
    EXPECT_EQ(shownOn(std::string("P1")), "B");
}

TEST_F(SlideTest, ABaseLayerEditReachesBothRecordsAndTheLayerOnce) {
    NotificationLog log;
    log.watch(Layer::dataDidChangeNotification);
    log.label(slide->baseLayer("B").get(), "B");
    log.label(slide->baseLayer("A").get(), "A");

    // The change merges into B's record, keeping its name "b".
    slide->baseLayer("B")->modifyNew([](LayerState& change) { change.alpha = 0.4; });
    EXPECT_EQ(slide->state().base->at("B"), (LayerState{.name = std::string("b"), .alpha = 0.4}));
    EXPECT_EQ(composition->state().slide->at("S").base->at("B").alpha, 0.4);
    // Its own handling, then the relay of its slide's announcement; the slide's "stateDidChange"
    // reaches every base layer's observers.
    EXPECT_EQ(log.count("layerDataDidChange B"), 2u);
    // A hears only the relay of the slide's announcement.
    EXPECT_EQ(log.count("layerDataDidChange A"), 1u);
}

TEST_F(SlideTest, RecordsTakenInReachTheBaseLayers) {
    auto a = slide->baseLayer("A");
    CompositionState change;
    // The incoming list drops B, keeps A with a new alpha and adds D as an image file.
    change.slide = IdentifierMap<SlideState>{
        {"S",
         SlideState{.bases = OrderedSet<std::string>{"C", "A", "D"},
                    .base = IdentifierMap<LayerState>{{"A", LayerState{.alpha = 0.1}},
                                                      {"D", LayerState{.kind = LayerKind::imageFile}}}}}};
    NotificationLog log;
    log.watch(Slide::layerListDidChangeNotification);
    composition->readState(change);

    EXPECT_EQ(baseKeys(), (std::vector<std::string>{"C", "A", "D"}));
    // The same object: a layer still listed is updated in place, not made anew.
    EXPECT_EQ(slide->baseLayer("A"), a);
    EXPECT_EQ(a->alpha(), 0.1);
    EXPECT_EQ(slide->baseLayer("D")->kind(), LayerKind::imageFile);
    EXPECT_EQ(log.entries.size(), 1u);
    // The slide cleans its own record when it announces; the composition leaves it as merged.
    EXPECT_FALSE(slide->state().base->contains("B"));
}

TEST_F(SlideTest, BaseLayerListEditsUndoAndRedo) {
    // With no identifier given, one of seven characters is made; position 1 puts it after A.
    auto inserted = slide->insertBaseLayer(std::nullopt, LayerState{.alpha = 0.2}, 1, undo.get());
    ASSERT_TRUE(inserted);
    const std::string identifier = inserted->identifier();
    EXPECT_EQ(identifier.size(), 7u);
    EXPECT_EQ(baseKeys(), (std::vector<std::string>{"A", identifier, "B", "C"}));
    undo->undo();
    EXPECT_EQ(baseKeys(), (std::vector<std::string>{"A", "B", "C"}));
    undo->redo();
    EXPECT_EQ(baseKeys(), (std::vector<std::string>{"A", identifier, "B", "C"}));
    EXPECT_EQ(slide->baseLayer(identifier)->alpha(), 0.2);
    main.queue.runOneTurn();

    // The list is A, the new layer, B, C, so index 2 removes B.
    slide->removeBaseLayer(2, undo.get());
    main.queue.runOneTurn();
    // A is taken out of A, the new layer, C and put back at 2, the end of the two left.
    slide->moveBaseLayer(0, 2, undo.get());
    EXPECT_EQ(baseKeys(), (std::vector<std::string>{identifier, "C", "A"}));
    undo->undo();
    EXPECT_EQ(baseKeys(), (std::vector<std::string>{"A", identifier, "C"}));
    // Undoing the removal brings B back with its own record, name "b" included.
    undo->undo();
    EXPECT_EQ(baseKeys(), (std::vector<std::string>{"A", identifier, "B", "C"}));
    EXPECT_EQ(slide->baseLayer("B")->state(), (LayerState{.name = std::string("b")}));

    // An identifier already in the list gives no layer and leaves A's record as it was.
    EXPECT_FALSE(slide->insertBaseLayer(std::string("A"), LayerState{.alpha = 0.9}, 0, undo.get()));
    EXPECT_EQ(slide->baseLayer("A")->state(), LayerState{});
}

TEST_F(SlideTest, BaseLayerUndoReachesASlideRestoredByUndo) {
    slide->insertBaseLayer(std::string("N"), {}, 0, undo.get());
    main.queue.runOneTurn();
    // Removes item 0, the slide itself, after the insertion has ended its turn.
    composition->removeItem(0, undo.get());
    main.queue.runOneTurn();

    undo->undo(); // the slide comes back as a new object
    auto restored = composition->slide("S");
    ASSERT_TRUE(restored);
    EXPECT_NE(restored, slide);
    // The insertion's undo has to reach the restored object; the removed one is no longer in the
    // composition.
    undo->undo(); // the insertion is undone on the slide that is there now
    std::vector<std::string> keys;
    for (const auto& [key, layer] : restored->baseLayers())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "B", "C"}));
}

// Moving a base layer with no manager posts the composition's change twice, not once.
TEST_F(SlideTest, EditsPostTheCompositionsContentChange) {
    NotificationLog log;
    log.watch(Composition::contentDidChangeNotification);
    slide->moveBaseLayer(0, 1, nullptr);
    // The composition's own, at the end of handling, and the slide's edit's.
    EXPECT_EQ(log.entries.size(), 2u);
}

} // namespace
} // namespace tandrel

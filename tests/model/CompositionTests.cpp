// The composition: its first slide per edition, how a child's change climbs into its record and is
// announced, how its objects follow its record, its list edits with undo, the refresh of its cue
// marks from the scene's cues, and its reaction to the cleaning of the media staging area.

#include "ModelFakes.h"
#include "model/foundation/coding/Coding.h"

#include "model/CueMark.h"
#include "model/Layer.h"
#include "model/Slide.h"
#include "support/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <thread>

namespace tandrel {
namespace {

// Builds a state with only the item order set, so every slide, cue mark and overlay record stays
// as CompositionState default-constructs it and the composition must make its objects from the
// order alone.
CompositionState itemsState(std::initializer_list<ItemID> items) {
    CompositionState state;
    state.items.emplace(items.begin(), items.end());
    return state;
}

// An ItemID naming a slide; the cue field is left empty. An ItemID with neither field set is
// dropped when the list is built.
ItemID slideID(std::string identifier) {
    return ItemID{.slide = std::move(identifier)};
}

ItemID cueID(std::string identifier) {
    return ItemID{.cue = std::move(identifier)};
}

// Keys in the order items() yields them, which the tests compare against expected item orders; a
// map that iterated in sorted order would break these checks.
std::vector<std::string> itemKeys(const Composition& composition) {
    std::vector<std::string> keys;
    for (const auto& [key, item] : composition.items())
        keys.push_back(key);
    return keys;
}

std::vector<std::string> overlayKeys(const Composition& composition) {
    std::vector<std::string> keys;
    for (const auto& [key, layer] : composition.overlayLayers())
        keys.push_back(key);
    return keys;
}

// Each test runs in the controller edition through the edition member. It has a fake main queue to
// drain posted work and a log that collects the notifications a test chooses to watch.
class CompositionTest : public ::testing::Test {
protected:
    // Passes the fixture's media resolver and fake scene. With no state given, the edition decides
    // what the new composition starts with.
    std::shared_ptr<Composition> make(std::optional<CompositionState> state = std::nullopt) {
        return Composition::make(media, scene, std::move(state));
    }

    FakeMainThread main;
    EditionScope edition{Edition::Kind::controller};
    std::shared_ptr<FakeMediaResolver> media = std::make_shared<FakeMediaResolver>();
    std::shared_ptr<FakeScene> scene = std::make_shared<FakeScene>();
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    NotificationLog log;
};

TEST_F(CompositionTest, ControllerEditionGivesANewCompositionOneSlide) {
    struct Case {
        Edition::Kind edition;
        std::size_t slides;
        std::vector<std::string> posted;
    };
    // Only the controller edition adds a first slide, and only then are list and content
    // notifications posted; both player editions start with no items and post nothing.
    for (const auto& test :
         {Case{
              Edition::Kind::controller, 1, {"compositionSlideListDidChange", "compositionContentDidChange"}},
          Case{Edition::Kind::player, 0, {}}, Case{Edition::Kind::playerBeta, 0, {}}}) {
        // This nested scope sets the edition for this case only; the fixture's controller scope
        // applies again once the loop body ends.
        EditionScope scope(test.edition);
        NotificationLog lists;
        lists.watch(Composition::slideListDidChangeNotification);
        lists.watch(Composition::layerListDidChangeNotification);
        lists.watch(Composition::contentDidChangeNotification);
        NotificationLog completed;
        completed.watch(Composition::dataDidChangeNotification);

        // Made with no scene and no state, so any slide comes from the edition alone.
        auto composition = Composition::make(media);
        ASSERT_EQ(composition->slides().size(), test.slides);
        // The edition's own posts follow the handled change's own notifications.
        if (test.slides) {
            const auto& slide = *composition->slides().front();
            // The new slide gets a generated seven-character identifier and a record whose base
            // layer order is present but empty.
            EXPECT_EQ(slide.identifier().size(), 7u);
            EXPECT_EQ(slide.state(), (SlideState{.bases = OrderedSet<std::string>{}}));
            ASSERT_GE(lists.entries.size(), 2u);
            // Only the last two list entries are compared, because posts made while the change is
            // handled may come before the edition's own.
            EXPECT_EQ(std::vector(lists.entries.end() - 2, lists.entries.end()), test.posted);
            EXPECT_EQ(completed.entries.size(), 1u);
        } else {
            EXPECT_TRUE(lists.entries.empty());
            EXPECT_TRUE(composition->items().empty());
        }
    }
}

// An edit to a slide's base layer must reach the composition's record, and each owner must
// announce it, from the composition down to the layer.
TEST_F(CompositionTest, BaseLayerEditClimbsToTheCompositionRecord) {
    auto composition = make(itemsState({slideID("S")}));
    auto slide = composition->slide("S");
    auto layer = slide->insertBaseLayer(std::string("L"), LayerState{.alpha = 1.0}, 0, nullptr);
    ASSERT_TRUE(layer);

    log.watch(stateDidChangeNotification);
    log.watch(Composition::dataDidChangeNotification);
    log.watch(Composition::contentDidChangeNotification);
    log.watch(Layer::dataDidChangeNotification);
    log.label(composition.get(), "composition");
    log.label(slide.get(), "slide");
    log.label(layer.get(), "layer");

    // modifyNew applies the closure to a change record holding only the new alpha. Traced here,
    // 1.0 becomes 0.25.
    layer->modifyNew([](LayerState& change) { change.alpha = 0.25; });

    std::vector<std::string> announced;
    // Keeps only the state announcements. The expected order runs from the composition down to the
    // layer.
    std::copy_if(log.entries.begin(), log.entries.end(), std::back_inserter(announced),
                 [](const std::string& entry) { return entry.starts_with("stateDidChange"); });
    EXPECT_EQ(announced, (std::vector<std::string>{"stateDidChange composition", "stateDidChange slide",
                                                   "stateDidChange layer"}));
    // The composition's own notifications come while it handles the change, before announcing.
    EXPECT_EQ(
        std::vector(log.entries.begin(), log.entries.begin() + 3),
        (std::vector<std::string>{"compositionDataDidChange composition",
                                  "compositionContentDidChange composition", "stateDidChange composition"}));
    // Once from the layer's handling, once relayed from its slide's announcement; the slide did
    // not hand the change back to the layer.
    EXPECT_EQ(log.count("layerDataDidChange layer"), 2u);
    EXPECT_EQ(log.count("compositionDataDidChange composition"), 1u);
    EXPECT_EQ(log.count("compositionContentDidChange composition"), 1u);

    // The composition's record holds the edit under slide, then S, then base, then L, so a
    // serialized record carries the new alpha without asking the layer.
    const Json record = toTree(composition->state());
    EXPECT_EQ(record["slide"]["S"]["base"]["L"]["alpha"], 0.25);
    EXPECT_EQ(slide->state().base->at("L").alpha, 0.25);
    EXPECT_EQ(layer->alpha(), 0.25);
}

// Between beginChanges and endChanges the composition posts its data notification once per edit,
// two here, but announces its state only once, at endChanges.
TEST_F(CompositionTest, SuspendedChangesAnnounceTheCompositionOnceAtTheEnd) {
    auto composition = make(itemsState({slideID("S")}));
    auto layer = composition->slide("S")->insertBaseLayer(std::string("L"), {}, 0, nullptr);
    log.watch(stateDidChangeNotification);
    log.watch(Composition::dataDidChangeNotification);
    log.label(composition.get(), "composition");

    StateChange::beginChanges();
    layer->modifyNew([](LayerState& change) { change.alpha = 0.5; });
    layer->modifyNew([](LayerState& change) { change.alpha = 0.6; });
    EXPECT_EQ(log.entries, (std::vector<std::string>{"compositionDataDidChange composition",
                                                     "compositionDataDidChange composition"}));
    StateChange::endChanges();
    EXPECT_EQ(log.count("stateDidChange composition"), 1u);
}

// Reading a record that reorders the overlays keeps the existing layer objects, makes one for the
// new identifier, and merges partial layer records into the old ones.
TEST_F(CompositionTest, ObjectsFollowTheOverlayOrderAndAreReused) {
    CompositionState initial;
    initial.overlays = OrderedSet<std::string>{"A", "B"};
    initial.overlay = IdentifierMap<LayerState>{{"A", LayerState{.name = std::string("a")}}};
    auto composition = make(initial);
    auto a = composition->overlayLayers().at("A");
    auto b = composition->overlayLayers().at("B");

    log.watch(Composition::layerListDidChangeNotification);
    log.watch(Composition::dataDidChangeNotification);
    log.watch(Composition::contentDidChangeNotification);
    CompositionState change;
    change.overlays = OrderedSet<std::string>{"B", "C", "A"};
    // The change carries records only for C and A; B has none, so B keeps its object and state
    // untouched.
    change.overlay =
        IdentifierMap<LayerState>{{"C", LayerState{.alpha = 0.3}}, {"A", LayerState{.alpha = 0.7}}};
    composition->readState(change);

    EXPECT_EQ(overlayKeys(*composition), (std::vector<std::string>{"B", "C", "A"}));
    // Same pointers: reordering moves the objects and does not rebuild them.
    EXPECT_EQ(composition->overlayLayers().at("A"), a);
    EXPECT_EQ(composition->overlayLayers().at("B"), b);
    EXPECT_EQ(composition->overlayLayers().at("C")->alpha(), 0.3);
    // A keeps its name "a" from the first record and takes alpha 0.7 from the change, so the two
    // records merge rather than replace.
    EXPECT_EQ(a->state(), (LayerState{.name = std::string("a"), .alpha = 0.7}));
    // The list change and its content notice come first, then the data change and a second content
    // notice.
    EXPECT_EQ(log.entries,
              (std::vector<std::string>{"compositionLayerListDidChange", "compositionContentDidChange",
                                        "compositionDataDidChange", "compositionContentDidChange"}));

    // An order naming only C drops A and B. A's record is then removed from the composition state.
    change = CompositionState{};
    change.overlays = OrderedSet<std::string>{"C"};
    composition->readState(change);
    EXPECT_EQ(overlayKeys(*composition), (std::vector<std::string>{"C"}));
    EXPECT_FALSE(composition->state().overlay->contains("A")); // cleaned when announced
}

// A slide record for X, which is not in the item order, makes no object and is dropped from the
// state. The record for S still renames the existing slide object.
TEST_F(CompositionTest, RecordsWithoutObjectsChangeNoObjectAndAreCleaned) {
    auto composition = make(itemsState({slideID("S")}));
    auto slide = composition->slide("S");
    CompositionState change;
    change.slide = IdentifierMap<SlideState>{{"X", SlideState{.name = std::string("stray")}},
                                             {"S", SlideState{.name = std::string("kept")}}};
    composition->readState(change);
    EXPECT_EQ(itemKeys(*composition), (std::vector<std::string>{"S"}));
    EXPECT_EQ(composition->slide("S"), slide);
    EXPECT_EQ(slide->name(), "kept");
    EXPECT_FALSE(composition->state().slide->contains("X"));
}

// "X" is named first as a slide, so the later cue X is dropped, as is the ItemID with no field
// set; the result is X then C.
TEST_F(CompositionTest, AnItemOrderNamingOneTextTwiceKeepsTheFirstItem) {
    auto composition = make(itemsState({slideID("X"), cueID("X"), ItemID{}, cueID("C")}));
    EXPECT_EQ(itemKeys(*composition), (std::vector<std::string>{"X", "C"}));
    EXPECT_TRUE(composition->slide("X"));
    EXPECT_FALSE(composition->cueMark("X"));
    EXPECT_TRUE(composition->cueMark("C"));
    EXPECT_FALSE(composition->cueMark(std::nullopt));
}

// moveItem(0, 2) takes a out of a, b, c, d, leaving b, c, d, then inserts it at index 2, giving b,
// c, a, d.
TEST_F(CompositionTest, MovingAnItemUndoesAndRedoes) {
    auto composition = make(itemsState({slideID("a"), slideID("b"), cueID("c"), slideID("d")}));
    auto a = composition->slide("a");
    const std::vector<std::string> original{"a", "b", "c", "d"};
    const std::vector<std::string> moved{"b", "c", "a", "d"};

    composition->moveItem(0, 2, undo.get());
    EXPECT_EQ(itemKeys(*composition), moved);
    EXPECT_EQ(composition->slide("a"), a); // moved, not rebuilt
    undo->undo();
    EXPECT_EQ(itemKeys(*composition), original);
    undo->redo();
    EXPECT_EQ(itemKeys(*composition), moved);
    undo->undo();
    EXPECT_EQ(itemKeys(*composition), original);
}

// The record includes a base selection mapping player P to layer L2, so undo must restore that
// mapping along with the names and layers.
TEST_F(CompositionTest, RemovingASlideAndUndoingRestoresItsWholeRecord) {
    SlideState record{.name = std::string("Intro"),
                      .bases = OrderedSet<std::string>{"L1", "L2"},
                      .base = IdentifierMap<LayerState>{{"L1", LayerState{.media = std::string("m.mov")}},
                                                        {"L2", LayerState{.alpha = 0.5}}},
                      .baseSelection = SlideState::BaseSelection{{{std::string("P"), std::string("L2")}}}};
    CompositionState initial = itemsState({slideID("a"), slideID("b"), slideID("c")});
    initial.slide = IdentifierMap<SlideState>{{"b", record}};
    auto composition = make(initial);
    auto old = composition->slide("b");

    composition->removeItem(1, undo.get());
    EXPECT_EQ(itemKeys(*composition), (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(composition->state().slide->contains("b"));

    undo->undo();
    EXPECT_EQ(itemKeys(*composition), (std::vector<std::string>{"a", "b", "c"}));
    auto restored = composition->slide("b");
    // Undo builds a new slide object, but its state equals the removed record and its base
    // selection still resolves P to L2.
    EXPECT_NE(restored, old);
    EXPECT_EQ(restored->state(), record);
    EXPECT_EQ(restored->baseLayerForPlayer(std::string("P"))->identifier(), "L2");

    undo->redo();
    EXPECT_EQ(itemKeys(*composition), (std::vector<std::string>{"a", "c"}));
}

// With an undo manager in the controller, removing the last slide inserts a fresh seven-character
// slide, so the list is never empty.
TEST_F(CompositionTest, DeletingTheOnlySlideLeavesANewEmptySlideInTheController) {
    auto composition = make(itemsState({slideID("only")}));
    composition->removeItem(0, undo.get());
    ASSERT_EQ(composition->slides().size(), 1u);
    const auto& replacement = *composition->slides().front();
    EXPECT_NE(replacement.identifier(), "only");
    EXPECT_EQ(replacement.identifier().size(), 7u);
    EXPECT_EQ(replacement.state(), (SlideState{.bases = OrderedSet<std::string>{}}));

    // One step: the new slide goes and the old one comes back.
    undo->undo();
    EXPECT_EQ(itemKeys(*composition), (std::vector<std::string>{"only"}));
    // Removing the old slide and inserting the replacement form a single undo step, so one undo
    // empties the stack.
    EXPECT_FALSE(undo->canUndo());
    undo->redo();
    EXPECT_EQ(composition->slides().size(), 1u);
}

TEST_F(CompositionTest, DeletingTheOnlySlideWithoutUndoOrInAPlayerLeavesNone) {
    make(itemsState({slideID("first")}))->removeItem(0, nullptr);
    auto composition = make(itemsState({slideID("only")}));
    composition->removeItem(0, nullptr);
    EXPECT_TRUE(composition->items().empty());

    // From here on, the player edition overrides the fixture's controller edition; even with an
    // undo manager, no replacement slide is made.
    EditionScope player(Edition::Kind::player);
    composition = make(itemsState({slideID("only")}));
    composition->removeItem(0, undo.get());
    EXPECT_TRUE(composition->items().empty());
}

// One identifier space covers items and overlays. "c" is refused as a slide because a cue mark has
// it, and a refused insert changes nothing and registers no undo.
TEST_F(CompositionTest, InsertingAListedIdentifierIsRefused) {
    CompositionState initial = itemsState({slideID("a"), cueID("c")});
    initial.overlays = OrderedSet<std::string>{"O"};
    auto composition = make(initial);
    const CompositionState before = composition->state();

    EXPECT_FALSE(composition->insertSlide("a", SlideState{.name = std::string("other")}, 0, undo.get()));
    EXPECT_FALSE(composition->insertSlide("c", SlideState{}, 0, undo.get()));
    EXPECT_FALSE(composition->insertCueMark("a", CueMarkState{}, 2, undo.get()));
    EXPECT_FALSE(composition->insertOverlayLayer("O", LayerState{.alpha = 0.1}, 0, undo.get()));
    EXPECT_EQ(composition->state(), before);
    EXPECT_FALSE(undo->canUndo());

    ASSERT_TRUE(composition->insertSlide("n", SlideState{}, 0, undo.get()));
    EXPECT_EQ(itemKeys(*composition), (std::vector<std::string>{"n", "a", "c"}));
    undo->undo();
    EXPECT_EQ(itemKeys(*composition), (std::vector<std::string>{"a", "c"}));
    undo->redo();
    EXPECT_EQ(itemKeys(*composition), (std::vector<std::string>{"n", "a", "c"}));
}

TEST_F(CompositionTest, RunsOfInsertionsInsideTheListUndoInOneStepToTheOriginalItems) {
    // As an import of many files after the first slide does: each insertion shifts the items after
    // it, and the undo removes by position, so an entry the list can no longer find by identifier
    // makes a removal take the wrong item.
    for (const std::string prefix : {"a", "b", "c", "d"}) {
        SCOPED_TRACE(prefix);
        auto composition = make(itemsState({slideID("first"), cueID("mark"), slideID("last")}));
        const std::vector<std::string> original = itemKeys(*composition);
        std::vector<std::string> inserted = original;
        // Each insert at 1 + count goes just after the one before it. For prefix "a" the list
        // becomes first, a0 through a39, mark, last, and the cue mark inserted at 1 then comes
        // before a0.
        for (std::size_t count = 0; count < 40; ++count) {
            const std::string identifier = prefix + std::to_string(count);
            ASSERT_TRUE(composition->insertSlide(identifier, SlideState{}, 1 + count, undo.get()));
            inserted.insert(inserted.begin() + std::ptrdiff_t(1 + count), identifier);
        }
        ASSERT_TRUE(composition->insertCueMark(prefix + "mark", CueMarkState{}, 1, undo.get()));
        inserted.insert(inserted.begin() + 1, prefix + "mark");
        EXPECT_EQ(itemKeys(*composition), inserted);

        // All 41 insertions undo as one step, back to first, mark, last; redo brings all of them
        // back in the same places.
        undo->undo();
        EXPECT_EQ(itemKeys(*composition), original);
        undo->redo();
        EXPECT_EQ(itemKeys(*composition), inserted);
        undo->undo();
        EXPECT_EQ(itemKeys(*composition), original);
    }
}

// Removing an overlay and undoing it restores B's whole record, name and alpha, not just its place
// in the order.
TEST_F(CompositionTest, OverlayLayerEditsUndo) {
    CompositionState initial;
    initial.overlays = OrderedSet<std::string>{"A", "B", "C"};
    initial.overlay = IdentifierMap<LayerState>{{"B", LayerState{.name = std::string("b"), .alpha = 0.4}}};
    auto composition = make(initial);

    composition->removeOverlayLayer(1, undo.get());
    EXPECT_EQ(overlayKeys(*composition), (std::vector<std::string>{"A", "C"}));
    undo->undo();
    EXPECT_EQ(overlayKeys(*composition), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(composition->overlayLayers().at("B")->state(),
              (LayerState{.name = std::string("b"), .alpha = 0.4}));
    main.queue.runOneTurn();

    // moveOverlayLayer(2, 0) takes C out of A, B, C and inserts it at 0, giving C, A, B.
    composition->moveOverlayLayer(2, 0, undo.get());
    EXPECT_EQ(overlayKeys(*composition), (std::vector<std::string>{"C", "A", "B"}));
    undo->undo();
    EXPECT_EQ(overlayKeys(*composition), (std::vector<std::string>{"A", "B", "C"}));
}

// Removing a cue mark asks the scene to remove the cue of the same identifier under the same undo
// manager. A redo does not ask again; as the comment below says, the cue's removal is left to the
// cue's own undo action.
TEST_F(CompositionTest, RemovingACueMarkRemovesItsCueUnlessUndoing) {
    auto composition = make(itemsState({slideID("s"), cueID("q")}));
    scene->cues = {{"q", "Cue Q"}};
    composition->removeItem(1, undo.get());
    ASSERT_EQ(scene->removals.size(), 1u);
    EXPECT_EQ(scene->removals[0].identifier, "q");
    EXPECT_EQ(scene->removals[0].undoManager, undo.get());

    undo->undo(); // re-inserts the mark
    undo->redo(); // removes it again, leaving the cue to its own undo action
    EXPECT_EQ(scene->removals.size(), 1u);
    EXPECT_EQ(itemKeys(*composition), (std::vector<std::string>{"s"}));
}

// c2 has no cue in the scene, so its mark goes. c1's mark takes the cue's name "One" in place of
// "old", and c3 already matches.
TEST_F(CompositionTest, RefreshingCueMarksFromCues) {
    CompositionState initial = itemsState({cueID("c1"), slideID("s"), cueID("c2"), cueID("c3")});
    initial.cueMark = IdentifierMap<CueMarkState>{{"c1", CueMarkState{std::string("old")}},
                                                  {"c3", CueMarkState{std::string("Three")}}};
    auto composition = make(initial);
    scene->cues = {{"c1", "One"}, {"c3", "Three"}};
    scene->undoManager = std::make_shared<UndoManager>();
    log.watch(Composition::slideListDidChangeNotification);

    // Passing no undo manager records nothing, and the scene's own undo manager stays empty as
    // well.
    composition->reconcileCueMarks(nullptr);
    EXPECT_EQ(itemKeys(*composition), (std::vector<std::string>{"c1", "s", "c3"}));
    EXPECT_EQ(composition->cueMark("c1")->name(), "One");
    EXPECT_EQ(composition->state().cueMark->at("c1").name, "One");
    EXPECT_EQ(composition->cueMark("c3")->name(), "Three");
    // Opening a document refreshes the marks: its undo stack stays empty, the cues keep their names.
    EXPECT_FALSE(scene->undoManager->canUndo());
    EXPECT_TRUE(scene->renames.empty());
    // The rebuilt list's, the removal's and the refresh's own.
    EXPECT_EQ(log.count("compositionSlideListDidChange"), 3u);

    // A second refresh with nothing left to change still posts exactly one slide list
    // notification.
    log.entries.clear();
    composition->reconcileCueMarks(nullptr);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"compositionSlideListDidChange"}));
    EXPECT_FALSE(scene->undoManager->canUndo());
}

// Only video and image file layers that name media count. The NDI layer, the default-kind layer
// and the image overlay without media are left out, and a.mov, used twice, appears once in the
// set.
TEST_F(CompositionTest, MediaFileNamesCountFileLayersWithMedia) {
    CompositionState initial = itemsState({slideID("s")});
    initial.slide = IdentifierMap<SlideState>{
        {"s", SlideState{.bases = OrderedSet<std::string>{"v", "i", "n", "k"},
                         .base = IdentifierMap<LayerState>{
                             {"v", LayerState{.kind = LayerKind::videoFile, .media = std::string("a.mov")}},
                             {"i", LayerState{.kind = LayerKind::imageFile, .media = std::string("b.png")}},
                             {"n", LayerState{.kind = LayerKind::videoNDI, .media = std::string("ndi")}},
                             {"k", LayerState{.media = std::string("blank.mov")}}}}}};
    initial.overlays = OrderedSet<std::string>{"o", "p"};
    initial.overlay = IdentifierMap<LayerState>{
        {"o", LayerState{.kind = LayerKind::videoFile, .media = std::string("a.mov")}},
        {"p", LayerState{.kind = LayerKind::imageFile}}};
    EXPECT_EQ(make(initial)->mediaFileNames(), (std::set<std::string>{"a.mov", "b.png"}));
}

// indexOfSlide counts slides only, so b is 1 past the cue mark q, while indexOfItem counts every
// item, giving 2. After b is removed, the lookup by identity finds nothing.
TEST_F(CompositionTest, LookupsByIdentityAndIdentifier) {
    auto composition = make(itemsState({cueID("q"), slideID("a"), slideID("b")}));
    auto b = composition->slide("b");
    EXPECT_EQ(composition->indexOfSlide(*b), 1u);
    EXPECT_EQ(composition->indexOfItem(*b), 2u);
    EXPECT_EQ(composition->indexOfItem(*composition->cueMark("q")), 0u);
    composition->removeItem(2, nullptr);
    EXPECT_FALSE(composition->indexOfSlide(*b));
}

// Posts a notification by name, with no object, on the default center that compositions observe.
class StagingAreaTest : public CompositionTest {
protected:
    void post(std::string_view name) { NotificationCenter::defaultCenter().post(name); }
};

// The will-clean notice cancels the container's downloads once. The did-clean notice swaps in a
// new container with the same persistent cache policy.
TEST_F(StagingAreaTest, CleaningReplacesTheContainerWithOneOfTheSamePolicy) {
    auto persistent = std::make_shared<FakeMediaResolver>(MediaResolver::CachePolicy::persistent);
    auto composition = Composition::make(persistent);
    post(MediaResolver::willCleanStagingAreaNotification);
    EXPECT_EQ(persistent->cancelledDownloads, 1);
    post(MediaResolver::didCleanStagingAreaNotification);
    ASSERT_NE(composition->mediaContainer(), persistent);
    EXPECT_EQ(composition->mediaContainer()->cachePolicy(), MediaResolver::CachePolicy::persistent);
}

// Notices posted on another thread are not handled on that thread: the downloads and the container
// stay unchanged until the main queue is drained.
TEST_F(StagingAreaTest, CleaningOnAnotherThreadReachesTheCompositionOnTheMainQueue) {
    auto composition = make();
    std::thread([&] {
        post(MediaResolver::willCleanStagingAreaNotification);
        post(MediaResolver::didCleanStagingAreaNotification);
    }).join();
    EXPECT_EQ(media->cancelledDownloads, 0);
    EXPECT_EQ(composition->mediaContainer(), media);

    main.queue.drain();
    EXPECT_EQ(media->cancelledDownloads, 1);
    EXPECT_NE(composition->mediaContainer(), media);

    // A composition gone before its turn is not brought back.
    std::thread([&] { post(MediaResolver::didCleanStagingAreaNotification); }).join();
    // The composition is released before the queued work runs; draining afterwards must neither
    // revive it nor touch it.
    composition.reset();
    main.queue.drain();
}

} // namespace
} // namespace tandrel

// The controllers every pane derives from: each hook runs once for a real change of what the pane
// follows and never for the same selection again, observations move with the followed objects, and
// a new compositor's selection is read afresh; a name being typed holds them on what they show.

#include "WindowFixture.h"

#include "model/CueMark.h"
#include "model/Layer.h"
#include "model/foundation/NotificationCenter.h"
#include "ui/editing/ItemRelatedViewController.h"
#include "ui/editing/LayerRelatedViewController.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tandrel::test {
namespace {

// Records the hooks in the order they run.
template <class Controller> class HookRecorder : public Controller {
public:
    // Hands back the hooks recorded since the last call and empties the list with std::exchange,
    // so each expectation sees only what the step before it caused; tests also call it just to
    // drop the hooks run during setup.
    std::vector<std::string> takeCalls() { return std::exchange(calls_, {}); }

protected:
    // The player hooks are recorded here so that both the layer and the item recorder log them in
    // one list, in the order the base controller runs them; the tests expect "playerState" before
    // "playerData".
    void udpateForPlayerState() override { calls_.emplace_back("playerState"); }
    void udpateForPlayerData() override { calls_.emplace_back("playerData"); }
    // Lets the derived recorders add the hooks of their own base controller to the same list, so
    // the order between player hooks and pane hooks stays visible.
    void record(std::string call) { calls_.push_back(std::move(call)); }

private:
    std::vector<std::string> calls_;
};

// Adds the layer and slide hooks to the player ones; "slideData" is only expected after a change
// of the slide the selection leads to.
class RecordingLayerController final : public HookRecorder<LayerRelatedViewController> {
    void udpateForLayerData() override { record("layerData"); }
    void udpateForSlideData() override { record("slideData"); }
};

// Adds only the item hook; the item may be a slide or a cue mark, as the cue mark test shows.
class RecordingItemController final : public HookRecorder<ItemRelatedViewController> {
    void udpateForItemData() override { record("itemData"); }
};

using HookCalls = std::vector<std::string>;

// Posts on the default center with the object as sender, as if that object had changed, so a test
// can check which senders a controller listens to without changing the model.
void announce(std::string_view name, ObjectIdentity object) {
    NotificationCenter::defaultCenter().post(name, object);
}

class FollowingTest : public WindowTest {
protected:
    // Builds S1 with base layer B1, S2 with base layer B2, and overlays O1 and O2 on the
    // composition, so selections can mix base layers, which lead to a slide, with overlays, which
    // the slide tests expect to lead to none.
    FollowingTest() {
        composition = document->scene()->groups()[0]->composition();
        first = composition->insertSlide("S1", {}, 0, nullptr);
        second = composition->insertSlide("S2", {}, 1, nullptr);
        base1 = first->insertBaseLayer(std::string("B1"), {}, 0, nullptr);
        base2 = second->insertBaseLayer(std::string("B2"), {}, 0, nullptr);
        composition->insertOverlayLayer("O1", {}, 0, nullptr);
        composition->insertOverlayLayer("O2", {}, 1, nullptr);
        // The overlays are looked up by name because the results of insertOverlayLayer are not
        // kept.
        overlay1 = composition->overlayLayers().at("O1");
        overlay2 = composition->overlayLayers().at("O2");
    }

    // Each call makes a separate compositor on the first group, so a test can hand over a fresh
    // one and check the old one is no longer heard.
    std::shared_ptr<RecordingCompositor> makeCompositor() {
        return std::make_shared<RecordingCompositor>(document->scene()->groups()[0]);
    }

    // The tests use two of its groups and its first cue.
    std::shared_ptr<SceneDocument> document = makeDocument(2, 1, 1);
    std::shared_ptr<Composition> composition;
    std::shared_ptr<Slide> first, second;
    std::shared_ptr<Layer> base1, base2, overlay1, overlay2;
};

TEST_F(FollowingTest, ThePlayerHooksRunOnceForEachOtherPlayerAndNeverForTheSameOne) {
    RecordingItemController controller;
    const auto& groups = document->scene()->groups();
    document->setSelectedPlayer(groups[0]);
    // Handing over the document reads its current selection, so the hooks run here even though the
    // player was selected beforehand.
    controller.sceneDocumentDidChange(document);
    EXPECT_EQ(controller.player(), groups[0]);
    EXPECT_EQ(controller.takeCalls(), (HookCalls{"playerState", "playerData"}));

    controller.setPlayer(groups[0]);
    EXPECT_EQ(controller.takeCalls(), HookCalls{});

    // No call on the controller: the document's selection change reaches it by itself.
    document->setSelectedPlayer(groups[1]);
    EXPECT_EQ(controller.player(), groups[1]);
    EXPECT_EQ(controller.takeCalls(), (HookCalls{"playerState", "playerData"}));

    // Only the followed player's notifications reach the pane.
    announce(PlayerItem::dataDidChangeNotification, groups[0].get());
    announce(PlayerItem::stateDidChangeNotification, groups[0].get());
    EXPECT_EQ(controller.takeCalls(), HookCalls{});
    // Each notice runs only its own hook; posting state before data gives the calls in that order.
    announce(PlayerItem::stateDidChangeNotification, groups[1].get());
    announce(PlayerItem::dataDidChangeNotification, groups[1].get());
    EXPECT_EQ(controller.takeCalls(), (HookCalls{"playerState", "playerData"}));

    // Going to no player is a change too and runs both hooks once.
    document->setSelectedPlayer(nullptr);
    EXPECT_EQ(controller.player(), nullptr);
    EXPECT_EQ(controller.takeCalls(), (HookCalls{"playerState", "playerData"}));

    // Another document: the old one's selection is no longer followed.
    auto other = makeDocument(1);
    // The controller follows only the new document now, so selecting in the old one below changes
    // nothing and runs no hook.
    controller.sceneDocumentDidChange(other);
    EXPECT_EQ(controller.player(), nullptr); // nothing selected there yet
    document->setSelectedPlayer(groups[0]);
    EXPECT_EQ(controller.player(), nullptr);
    EXPECT_EQ(controller.takeCalls(), HookCalls{});
}

TEST_F(FollowingTest, TheLayerHookRunsOnlyWhenTheSelectionDiffersInObjectsOrOrder) {
    RecordingLayerController controller;
    auto compositor = makeCompositor();
    compositor->layers = {base1, overlay1};
    // The current layer is the first of the compositor's selected layers, read when the compositor
    // is handed over.
    controller.compositorDidChange(compositor);
    EXPECT_EQ(controller.layer(), base1);
    EXPECT_EQ(controller.takeCalls(), HookCalls{"layerData"});

    // Announcing with the same layers in the same order runs no hook.
    announce(WindowCompositor::currentLayerDidChangeNotification, compositor.get());
    EXPECT_EQ(controller.takeCalls(), HookCalls{});

    // The same objects in another order count as a change: the first layer becomes overlay1 and
    // the hook runs once.
    compositor->layers = {overlay1, base1};
    announce(WindowCompositor::currentLayerDidChangeNotification, compositor.get());
    EXPECT_EQ(controller.layer(), overlay1);
    EXPECT_EQ(controller.takeCalls(), HookCalls{"layerData"});

    // Each selected layer is observed, so a change of base1 and one of overlay1 give two calls.
    announce(Layer::dataDidChangeNotification, base1.get());
    announce(Layer::dataDidChangeNotification, overlay1.get());
    announce(Layer::dataDidChangeNotification, overlay2.get()); // not selected
    EXPECT_EQ(controller.takeCalls(), (HookCalls{"layerData", "layerData"}));

    // An empty selection clears both the layer and the slide and still runs the hook once; base1
    // is no longer observed afterwards.
    compositor->layers = {};
    announce(WindowCompositor::currentLayerDidChangeNotification, compositor.get());
    EXPECT_EQ(controller.layer(), nullptr);
    EXPECT_EQ(controller.slide(), nullptr);
    EXPECT_EQ(controller.takeCalls(), HookCalls{"layerData"});
    announce(Layer::dataDidChangeNotification, base1.get());
    EXPECT_EQ(controller.takeCalls(), HookCalls{});
}

TEST_F(FollowingTest, TheSlideIsTheFirstSelectedLayerThatHasOne) {
    struct Case {
        const char* selection;
        std::vector<std::shared_ptr<Layer>> layers;
        std::shared_ptr<Slide> slide;
    };
    const Case cases[] = {
        {"overlays only", {overlay1, overlay2}, nullptr},
        {"an overlay, then base layers", {overlay2, base2, base1}, second},
        {"a base layer first", {base1, overlay1, base2}, first},
        {"nothing", {}, nullptr},
    };
    // A new controller for each case, so no earlier selection counts as the previous one. For
    // {overlay2, base2, base1}, overlay2 leads to no slide, so base2's slide, second, is taken
    // before base1's.
    for (const auto& c : cases) {
        RecordingLayerController controller;
        controller.setLayers(c.layers);
        EXPECT_EQ(controller.slide(), c.slide) << c.selection;
    }
}

TEST_F(FollowingTest, TheSlideHookFollowsTheSlideOfTheSelectionWithoutRunningWhenItIsTaken) {
    RecordingLayerController controller;
    // setLayers sets the selection directly, with no compositor involved.
    controller.setLayers({base1});
    EXPECT_EQ(controller.takeCalls(), HookCalls{"layerData"});
    // A slide's change reaches its base layers too.
    first->setName("Intro");
    // A slide's change runs the layer hook first, then the slide hook.
    EXPECT_EQ(controller.takeCalls(), (HookCalls{"layerData", "slideData"}));

    controller.setLayers({base2});
    // Taking the new slide runs only the layer hook; the slide hook waits for a change of the
    // slide itself.
    EXPECT_EQ(controller.takeCalls(), HookCalls{"layerData"});
    // The slide left behind is no longer observed.
    first->setName("Opening");
    EXPECT_EQ(controller.takeCalls(), HookCalls{});
    second->setName("Finale");
    EXPECT_EQ(controller.takeCalls(), (HookCalls{"layerData", "slideData"}));
}

TEST_F(FollowingTest, ANewCompositorIsReadAfreshAndTheOldOneNoLongerHeard) {
    RecordingLayerController layers;
    RecordingItemController items;
    auto old = makeCompositor();
    old->layers = {base1};
    old->selected = {first};
    layers.compositorDidChange(old);
    items.compositorDidChange(old);
    // Drops the hooks run while the old compositor was taken.
    layers.takeCalls();
    items.takeCalls();

    auto fresh = makeCompositor();
    fresh->layers = {overlay1};
    fresh->selected = {second};
    // Handing over a compositor reads its selections at once, without waiting for a notification.
    layers.compositorDidChange(fresh);
    items.compositorDidChange(fresh);
    EXPECT_EQ(layers.layers(), std::vector<std::shared_ptr<Layer>>{overlay1});
    EXPECT_EQ(items.slide(), second);
    EXPECT_EQ(layers.takeCalls(), HookCalls{"layerData"});
    EXPECT_EQ(items.takeCalls(), HookCalls{"itemData"});

    old->layers = {base2};
    old->selected = {first};
    // Notifications from the old compositor no longer move either controller.
    announce(WindowCompositor::currentLayerDidChangeNotification, old.get());
    announce(WindowCompositor::currentItemDidChangeNotification, old.get());
    EXPECT_EQ(layers.layer(), overlay1);
    EXPECT_EQ(items.item(), second);

    fresh->layers = {base2};
    // An empty item selection clears the item and the later check expects no item.
    fresh->selected = {};
    announce(WindowCompositor::currentLayerDidChangeNotification, fresh.get());
    announce(WindowCompositor::currentItemDidChangeNotification, fresh.get());
    EXPECT_EQ(layers.layer(), base2);
    EXPECT_EQ(items.item(), nullptr);

    // Handing over no compositor clears both the layers and the item.
    layers.compositorDidChange(nullptr);
    items.compositorDidChange(nullptr);
    EXPECT_TRUE(layers.layers().empty());
    EXPECT_EQ(items.item(), nullptr);
}

TEST_F(FollowingTest, ACueMarkSetsItsCueAndASlideClearsThem) {
    const auto& cue = document->scene()->cues().front();
    auto mark = composition->insertCueMark(cue->identifier(), CueMarkState{.name = cue->name()}, 2, nullptr);
    // The identifier of this mark matches no cue of the scene; it is checked further down.
    auto unmatched = composition->insertCueMark("gone", CueMarkState{.name = "Gone"}, 3, nullptr);
    RecordingItemController controller;
    auto compositor = makeCompositor();
    // Nothing is selected in the compositor, so handing it over runs no hook.
    controller.compositorDidChange(compositor);
    EXPECT_EQ(controller.takeCalls(), HookCalls{}); // still no item

    // The item is the first selected object, the mark, so no slide is followed even though first
    // is selected too.
    compositor->selected = {mark, first};
    announce(WindowCompositor::currentItemDidChangeNotification, compositor.get());
    EXPECT_EQ(controller.cueMark(), mark);
    EXPECT_EQ(controller.cue(), cue);
    EXPECT_EQ(controller.slide(), nullptr);
    EXPECT_EQ(controller.takeCalls(), HookCalls{"itemData"});

    announce(WindowCompositor::currentItemDidChangeNotification, compositor.get()); // the same item
    EXPECT_EQ(controller.takeCalls(), HookCalls{});

    compositor->selected = {first};
    // Selecting a slide clears the cue mark and its cue.
    announce(WindowCompositor::currentItemDidChangeNotification, compositor.get());
    EXPECT_EQ(controller.slide(), first);
    EXPECT_EQ(controller.cueMark(), nullptr);
    EXPECT_EQ(controller.cue(), nullptr);
    EXPECT_EQ(controller.takeCalls(), HookCalls{"itemData"});
    // Only the followed slide's rename runs the hook, once.
    first->setName("Intro");
    mark->setName("Blackout"); // no longer followed
    EXPECT_EQ(controller.takeCalls(), HookCalls{"itemData"});

    ASSERT_NE(unmatched, nullptr);
    compositor->selected = {unmatched}; // a mark whose cue is not in the show
    announce(WindowCompositor::currentItemDidChangeNotification, compositor.get());
    EXPECT_EQ(controller.cueMark(), unmatched);
    EXPECT_EQ(controller.cue(), nullptr);
}

// While a name is typed the controllers stay on what they show, whatever moves the selections (a cue
// moves the slide, its layer and the selected player's compositor); once it is committed or left they
// take the selections as they are then, and never while nothing moved.
TEST_F(FollowingTest, ANameBeingTypedHoldsEveryControllerOnWhatItShowsUntilTheTypingEnds) {
    RecordingLayerController layers;
    RecordingItemController items;
    const auto& groups = document->scene()->groups();
    document->setSelectedPlayer(groups[0]);
    auto compositor = makeCompositor();
    compositor->layers = {base1};
    compositor->selected = {first};
    // Both are handled through their common base, so the document hand-over and the start of
    // typing work the same for both kinds.
    for (PlayerRelatedViewController* controller : {static_cast<PlayerRelatedViewController*>(&layers),
                                                    static_cast<PlayerRelatedViewController*>(&items)}) {
        controller->sceneDocumentDidChange(document);
        controller->beginTyping();
    }
    // The compositor is handed over while typing, so its selections wait for the typing to end.
    layers.compositorDidChange(compositor);
    items.compositorDidChange(compositor);
    layers.takeCalls();
    items.takeCalls();
    EXPECT_EQ(layers.layer(), nullptr) << "a compositor handed over mid-word waits too";
    // Ending the typing takes the selections as they are then, running one pane hook each.
    layers.endTyping();
    items.endTyping();
    EXPECT_EQ(layers.layer(), base1);
    EXPECT_EQ(items.item(), first);
    EXPECT_EQ(layers.takeCalls(), HookCalls{"layerData"});
    EXPECT_EQ(items.takeCalls(), HookCalls{"itemData"});

    layers.beginTyping();
    items.beginTyping();
    compositor->layers = {base2};
    compositor->selected = {second};
    announce(WindowCompositor::currentLayerDidChangeNotification, compositor.get());
    announce(WindowCompositor::currentItemDidChangeNotification, compositor.get());
    // A change of player during typing is held as well.
    document->setSelectedPlayer(groups[1]);
    EXPECT_EQ(layers.layer(), base1);
    EXPECT_EQ(items.item(), first);
    EXPECT_EQ(layers.player(), groups[0]);
    EXPECT_EQ(items.player(), groups[0]);
    // What the controllers stay on is still followed.
    layers.takeCalls();
    items.takeCalls();
    // The check only asks that the layer hook ran, not how often.
    base1->modifyNew([](LayerState& state) { state.name = "Backdrop"; });
    const HookCalls heard = layers.takeCalls();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "layerData"), heard.end());
    items.takeCalls();

    // All held changes land at once: the player hooks, then the pane hook, once each.
    layers.endTyping();
    items.endTyping();
    EXPECT_EQ(layers.layer(), base2);
    EXPECT_EQ(layers.slide(), second);
    EXPECT_EQ(items.item(), second);
    EXPECT_EQ(layers.player(), groups[1]);
    EXPECT_EQ(items.player(), groups[1]);
    EXPECT_EQ(layers.takeCalls(), (HookCalls{"playerState", "playerData", "layerData"}));
    EXPECT_EQ(items.takeCalls(), (HookCalls{"playerState", "playerData", "itemData"}));
    EXPECT_FALSE(layers.isTyping());

    // A commit with no typing begun, or a second one, changes nothing.
    compositor->layers = {overlay1};
    // No typing was begun, so the compositor's new layers are not read and no hook runs.
    layers.endTyping();
    EXPECT_EQ(layers.layer(), base2);
    EXPECT_EQ(layers.takeCalls(), HookCalls{});
}

TEST_F(FollowingTest, BuildingThePaneRunsEveryHookOnceWithNothingFollowed) {
    RecordingLayerController layers;
    // With nothing followed, building the pane still runs each hook once, player hooks first.
    layers.viewDidLoad();
    EXPECT_EQ(layers.takeCalls(), (HookCalls{"playerState", "playerData", "layerData"}));
    RecordingItemController items;
    items.viewDidLoad();
    EXPECT_EQ(items.takeCalls(), (HookCalls{"playerState", "playerData", "itemData"}));
}

} // namespace
} // namespace tandrel::test

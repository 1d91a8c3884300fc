// Editing the scene's lists with undo: default group names, group removal with the cues only it
// marked, player removal put back where it was with its link, duplicate identifiers on insertion,
// and moves.

#include "SceneFixture.h"

#include "model/CueMark.h"
#include "model/Layer.h"
#include "model/Slide.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/ScopedObserver.h"

#include <gmock/gmock.h>

namespace tandrel {
namespace {

using ::testing::ElementsAre;

// These helpers read lists in their current order, so the tests can compare that order before and
// after an edit and its undo.
class SceneEditingTest : public SceneFixture {
protected:
    std::vector<std::string> identifiers(const PlayerGroup& group) const {
        std::vector<std::string> result;
        for (const auto& player : group.players())
            result.push_back(player->identifier());
        return result;
    }
    std::vector<std::string> cueIdentifiers() const {
        std::vector<std::string> result;
        for (const auto& cue : scene->cues())
            result.push_back(cue->identifier());
        return result;
    }
    // A record linked to network identifier networkIdentifier and to the remote screen "screen".
    PlayerData linked(const std::string& networkIdentifier) const {
        PlayerData record;
        record.networkIdentifier = networkIdentifier;
        record.remoteIdentifier = "screen";
        return record;
    }
};

// The name number starts at the group count plus one, and taken numbers are skipped. With one
// group, the next name is "Group 2". After adding it, the next is "Group 3". Renaming the second
// group to "Group 3" makes the next name "Group 4".
TEST_F(SceneEditingTest, TheNextDefaultGroupNameIsTheFirstFreeNumberFromTheCountPlusOne) {
    EXPECT_EQ(scene->nextDefaultGroupName(), "Group 2");
    auto second = scene->groups()[scene->addGroup(std::nullopt, 0, true, nullptr)];
    EXPECT_EQ(second->name(), "Group 2");
    EXPECT_EQ(scene->nextDefaultGroupName(), "Group 3");
    second->modifyData([](PlayerData& record) { record.name = "Group 3"; });
    EXPECT_EQ(scene->nextDefaultGroupName(), "Group 4");
}

// "only" is marked by group Two alone, so removing Two removes that cue. "shared" is also marked
// by the main group, so it stays.
TEST_F(SceneEditingTest, RemovingAGroupRemovesTheCuesOnlyItMarkedAndOneUndoRestoresEverything) {
    auto two = addGroup("Two");
    scene->insertCue("only", "Only in two", 0, true, nullptr);
    scene->insertCue("shared", "Shared", 0, true, nullptr);
    two->composition()->insertCueMark("only", CueMarkState{}, 1, nullptr);
    two->composition()->insertCueMark("shared", CueMarkState{}, 2, nullptr);
    mainGroup()->composition()->insertCueMark("shared", CueMarkState{}, 1, nullptr);
    addPlayer("P1", two, linked("s1@n"));
    addPlayer("P2", two);
    const auto players = identifiers(*two);
    const std::string groupIdentifier = two->identifier();
    settle();

    // Passing &undo() makes the removal one undo step, covering the group, its players and the
    // cue.
    scene->removeGroup(1, &undo());
    EXPECT_EQ(scene->groups().size(), 1u);
    EXPECT_THAT(cueIdentifiers(), ElementsAre("shared"));

    // Undo brings the group back at index 1 with the same identifier, name and player order. It
    // also restores the first player's link and its pointer back to the restored group, the cue at
    // its old position with its name, and the group's mark.
    undo().undo();
    ASSERT_EQ(scene->groups().size(), 2u);
    auto restored = scene->groups()[1];
    EXPECT_EQ(restored->identifier(), groupIdentifier);
    EXPECT_EQ(restored->name(), "Two");
    EXPECT_EQ(identifiers(*restored), players);
    EXPECT_EQ(restored->players().front()->data().networkIdentifier, "s1@n");
    EXPECT_EQ(restored->players().front()->group(), restored);
    EXPECT_THAT(cueIdentifiers(), ElementsAre("only", "shared"));
    EXPECT_EQ(scene->cue("only")->name(), "Only in two");
    EXPECT_TRUE(restored->composition()->cueMark("only"));

    // Redoing and then undoing again shows the step can repeat.
    undo().redo();
    EXPECT_EQ(scene->groups().size(), 1u);
    EXPECT_THAT(cueIdentifiers(), ElementsAre("shared"));
    undo().undo();
    EXPECT_EQ(scene->groups().size(), 2u);
    EXPECT_THAT(cueIdentifiers(), ElementsAre("only", "shared"));
}

// The restored group has a new composition: each undo action finds its slide or layer again
// through the group.
TEST_F(SceneEditingTest, EditsMadeBeforeAGroupWasRemovedUndoOnTheRestoredGroup) {
    using Selection = SlideState::BaseSelection;
    // Each case makes one edit on a slide and reads it back as a string. This lets one loop check
    // that the value before and after the edit survive the group's removal and restoration.
    struct Case {
        const char* edit;
        std::function<void(Slide&)> change;
        std::function<std::string(Slide&)> read;
    };
    const Case cases[] = {
        {"slide name", [](Slide& slide) { slide.setName("After"); },
         [](Slide& slide) { return slide.name(); }},
        {"base selection",
         [](Slide& slide) {
             slide.setBaseSelection(Selection{{{std::string("P"), std::string("L")}}});
         },
         [](Slide& slide) { return slide.baseSelection() == Selection{} ? "none" : "L"; }},
        {"layer visibility", [](Slide& slide) { slide.baseLayer("L")->setVisible(true, "P"); },
         [](Slide& slide) { return slide.baseLayer("L")->isVisible("P") ? "shown" : "hidden"; }},
    };
    // Each case builds its own group "Two" with slide S, named "Before", holding base layer L. The
    // case then edits it, removes the group, and works through undo and redo.
    for (const auto& test : cases) {
        auto group = addGroup("Two");
        const std::string groupIdentifier = group->identifier();
        auto slide = group->composition()->insertSlide("S", SlideState{.name = "Before"}, 0, nullptr);
        slide->insertBaseLayer(std::string("L"), LayerState{}, 0, nullptr);
        // The slide is looked up through the scene each time, because undo restores new group and
        // slide objects.
        auto slideIn = [&] { return scene->group(groupIdentifier)->composition()->slide("S"); };
        const std::string before = test.read(*slide);
        // Each drain closes an undo step, keeping the edit and the removal separate.
        main.queue.drain();

        test.change(*slide);
        const std::string after = test.read(*slide);
        ASSERT_NE(after, before) << test.edit;
        main.queue.drain();
        scene->removeGroup(*scene->indexOfGroup(*group), &undo());
        main.queue.drain();
        // Dropping the old pointers leaves only the restored objects in play.
        group.reset();
        slide.reset();

        // The first undo restores the group, still with the edited value. The second undo restores
        // the value from before the edit, and redo brings the edit back.
        undo().undo();
        ASSERT_TRUE(scene->group(groupIdentifier)) << test.edit;
        EXPECT_EQ(test.read(*slideIn()), after) << test.edit;
        undo().undo();
        EXPECT_EQ(test.read(*slideIn()), before) << test.edit;
        undo().redo();
        EXPECT_EQ(test.read(*slideIn()), after) << test.edit;

        // Cleanup removes the group without undo and clears all actions, so the next case starts
        // with an empty undo stack.
        scene->removeGroup(*scene->indexOfGroup(*scene->group(groupIdentifier)), nullptr);
        undo().removeAllActions();
    }
}

TEST_F(SceneEditingTest, UndoingAPlayerRemovalPutsItBackAtItsIndexWithItsLink) {
    // Entering s@n in the directory table gives B a server to link to.
    directory->table["s@n"] = Server{{1}, "n", "Stage"};
    addPlayer("A");
    auto b = addPlayer("B", nullptr, linked("s@n"));
    addPlayer("C");
    const auto order = identifiers(*mainGroup());
    main.queue.drain();

    // Removing B at index 1 and draining closes the step, so adding D is separate from the
    // removal.
    scene->removePlayer(1, mainGroup(), &undo());
    main.queue.drain();
    // Meanwhile another player took the screen.
    auto d = addPlayer("D", nullptr, linked("s@n"));
    ASSERT_EQ(d->data().networkIdentifier, "s@n");

    // Undo puts B back at index 1 with its link and server. D, which took the screen meanwhile,
    // gives it up and loses its server. B's grid position is again 1.
    undo().undo();
    auto restored = mainGroup()->players()[1];
    EXPECT_EQ(restored->identifier(), b->identifier());
    EXPECT_EQ(restored->name(), "B");
    EXPECT_EQ(restored->networkLink(), (Player::NetworkLink{"s@n", "screen"}));
    EXPECT_TRUE(restored->server().has_value());
    EXPECT_FALSE(d->data().networkIdentifier.has_value());
    EXPECT_FALSE(d->server().has_value());
    EXPECT_EQ(restored->nextPlayerState().gridPos, 1);
    // Redo removes B again, leaving A, C and D.
    undo().redo();
    EXPECT_EQ(mainGroup()->players().size(), 3u);
    EXPECT_EQ(scene->player(b->identifier()), nullptr);
}

// The copy keeps A's identifier and A's link.
TEST_F(SceneEditingTest, InsertingAPlayerResolvesTakenIdentifiers) {
    auto a = addPlayer("A", nullptr, linked("s@n"));
    PlayerData copy = a->data();
    copy.name = "Copy";
    // The same identifier and screen, without unlinking: a fresh identifier and no link.
    auto index = scene->insertPlayer(copy, mainGroup(), false, &undo());
    auto b = mainGroup()->players()[index];
    // The taken identifier is replaced with a fresh seven-character one, written into the record
    // too. The copy is left unlinked, while A keeps s@n.
    EXPECT_NE(b->identifier(), a->identifier());
    EXPECT_EQ(b->identifier().size(), 7u);
    EXPECT_EQ(b->data().identifier, b->identifier());
    EXPECT_FALSE(b->data().networkIdentifier.has_value());
    EXPECT_EQ(a->data().networkIdentifier, "s@n");
    main.queue.drain();
    // With unlinking, the older player gives up the screen, undoably.
    index = scene->insertPlayer(copy, mainGroup(), true, &undo());
    auto c = mainGroup()->players()[index];
    EXPECT_EQ(c->data().networkIdentifier, "s@n");
    EXPECT_FALSE(a->data().networkIdentifier.has_value());
    EXPECT_FALSE(a->data().remoteIdentifier.has_value());
    undo().undo();
    EXPECT_EQ(mainGroup()->players().size(), 2u);
    EXPECT_EQ(a->networkLink(), (Player::NetworkLink{"s@n", "screen"}));
}

// Moving a group onto its own place posts nothing and registers no undo. Moving a cue onto its own
// place still notifies and registers undo.
TEST_F(SceneEditingTest, MovesOntoTheirOwnPlaceDifferForGroupsAndCues) {
    addGroup("Two");
    scene->insertCue("c1", "One", 0, true, nullptr);
    int playerLists = 0;
    int cueLists = 0;
    ScopedObserver players(std::string(Scene::playerListDidChangeNotification), scene.get(),
                           [&](const Notification&) { ++playerLists; });
    ScopedObserver cues(std::string(Scene::cueListDidChangeNotification), scene.get(),
                        [&](const Notification&) { ++cueLists; });
    scene->moveGroup(1, 1, &undo());
    EXPECT_EQ(playerLists, 0);
    EXPECT_FALSE(undo().canUndo());
    scene->moveCue(0, 0, &undo());
    EXPECT_EQ(cueLists, 1);
    EXPECT_TRUE(undo().canUndo());

    // A real move puts the second group first, and undo moves it back.
    auto second = scene->groups()[1];
    scene->moveGroup(1, 0, &undo());
    EXPECT_EQ(scene->groups()[0], second);
    undo().undo();
    EXPECT_EQ(scene->groups()[1], second);
}

// Moving within a group reorders the players and updates their grid positions (A to 1, B to 0),
// but posts no group-change notification for A.
TEST_F(SceneEditingTest, MovingAPlayerWithinItsGroupKeepsTheGroup) {
    auto a = addPlayer("A");
    auto b = addPlayer("B");
    int groupChanges = 0;
    ScopedObserver observer(std::string(Player::groupDidChangeNotification), a.get(),
                            [&](const Notification&) { ++groupChanges; });
    scene->movePlayer(0, mainGroup(), 1, mainGroup(), &undo());
    EXPECT_THAT(identifiers(*mainGroup()), ElementsAre(b->identifier(), a->identifier()));
    EXPECT_EQ(groupChanges, 0);
    EXPECT_EQ(a->nextPlayerState().gridPos, 1);
    EXPECT_EQ(b->nextPlayerState().gridPos, 0);
    undo().undo();
    EXPECT_THAT(identifiers(*mainGroup()), ElementsAre(a->identifier(), b->identifier()));
}

// Removing a cue that a group still marks keeps the cue. Removing its last mark, item 1, takes the
// cue with it. Undo restores both the cue and the mark.
TEST_F(SceneEditingTest, ACueGoesOnlyWithItsLastMark) {
    scene->insertCue("c1", "One", 0, true, nullptr);
    auto composition = mainGroup()->composition();
    composition->insertCueMark("c1", CueMarkState{}, 1, nullptr);
    scene->removeCue("c1", &undo());
    EXPECT_TRUE(scene->cue("c1"));
    composition->removeItem(1, &undo());
    EXPECT_FALSE(scene->cue("c1"));
    undo().undo();
    EXPECT_TRUE(scene->cue("c1"));
    EXPECT_TRUE(composition->cueMark("c1"));
}

} // namespace
} // namespace tandrel

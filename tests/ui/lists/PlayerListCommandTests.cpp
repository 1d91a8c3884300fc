// The player list's commands over a real document: their undo steps and names, the delete alert,
// adding networked players, sorting by name, attaching and detaching, and what each command's
// validation makes of the targeted rows. The rows follow each edit one by one, without a reset.
#include "PlayerListFixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tandrel::test {
namespace {

// Builds a picked screen whose network and remote identifiers both equal key.
GScreenData screen(const std::string& key, const std::string& name) {
    GScreenData data;
    data.networkIdentifier = key;
    data.remoteIdentifier = key;
    data.name = name;
    return data;
}

// Links each player to its networked screen and the node announcing it. A link change relinks the
// whole scene (dropping nodes without a directory), so the nodes come after every link.
void link(std::initializer_list<std::pair<std::shared_ptr<Player>, std::string>> links) {
    for (const auto& [player, key] : links)
        player->applyNetworkLink(key, key);
    // Each server's host name and display name come from the key, so the player linked to "s2"
    // reports the node "Node s2", as the reveal test expects.
    for (const auto& [player, key] : links)
        player->setServer(Server{{127, 0, 0, 1}, "node-" + key, "Node " + key});
}

// Targeting both groups would leave the scene without a group, so the controller shows one alert
// with a single OK button and changes nothing.
TEST_F(PlayerListTest, DeletingEveryGroupIsRefused) {
    open({{"Stage", "A"}, {"Hall", "B"}});
    controller.remove({group(0), player(0, 0), group(1)});
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_EQ(host.alerts[0].message, "Cannot remove last group");
    EXPECT_EQ(host.alerts[0].informativeText, "Scene document must contain at least one group.");
    EXPECT_EQ(host.alerts[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"Stage", "A"}, {"Hall", "B"}})) << "nothing is deleted";
    endTurn();
    // The turn made no edit, so closing it leaves nothing to undo.
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(PlayerListTest, DeletingIsOneNamedStepThatUndoRestores) {
    const SceneTree before{{"Stage", "A", "B"}, {"Hall", "C", "D", "E", "F"}};
    open(before);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Targets Stage with its players, and C, E and F of Hall; only Hall with D remains, and the
    // step's name counts one group and several players.
    controller.remove({group(0), player(1, 0), player(1, 2), player(1, 3)});
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"Hall", "D"}}));
    EXPECT_EQ(rows(), sceneTree(scene()));
    // The spy counts model resets; zero means the rows went by per-row removals, and rows() still
    // equals the scene without a reload.
    EXPECT_EQ(resets.count(), 0) << "rows are removed one by one";
    endTurn();
    EXPECT_EQ(undo().undoActionName(), "Delete Group and Players");
    undo().undo();
    endTurn();
    EXPECT_EQ(sceneTree(scene()), before);
    EXPECT_EQ(rows(), before) << "undo reloads the list";

    // A group with one of its own players: the player goes first, then the group, in one step.
    controller.remove({group(1), player(1, 1)});
    endTurn();
    // Hall and D are one group and one player, so both words are singular, and Hall's other
    // players go with their group.
    EXPECT_EQ(undo().undoActionName(), "Delete Group and Player");
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"Stage", "A", "B"}}));
    undo().undo();
    endTurn();
    EXPECT_EQ(sceneTree(scene()), before);
}

// The name counts each kind, singular for one and plural for more, and joins them with "and" when
// both groups and players are targeted.
TEST_F(PlayerListTest, DeleteNamesCountGroupsAndPlayers) {
    struct Case {
        std::vector<std::pair<int, int>> targets; // (group, player), player -1: the group
        std::string name;
    };
    const Case cases[] = {
        {{{0, 0}}, "Delete Player"},
        {{{0, 0}, {0, 1}}, "Delete Players"},
        {{{0, -1}}, "Delete Group"},
        {{{0, -1}, {1, -1}}, "Delete Groups"},
        {{{0, -1}, {1, -1}, {2, 0}}, "Delete Groups and Player"},
        {{{0, -1}, {1, -1}, {2, 0}, {2, 1}}, "Delete Groups and Players"},
    };
    // Each case opens a fresh document, so removals from the previous case cannot shift the
    // indices the targets use.
    for (const Case& c : cases) {
        open({{"A", "1", "2"}, {"B", "3"}, {"C", "4", "5"}});
        PlayerItems targets;
        for (auto [g, p] : c.targets)
            targets.push_back(p < 0 ? std::shared_ptr<PlayerItem>(group(std::size_t(g)))
                                    : player(std::size_t(g), std::size_t(p)));
        controller.remove(targets);
        endTurn();
        EXPECT_EQ(undo().undoActionName(), c.name);
        // matchesScene compares the model's rows with the scene after each removal.
        EXPECT_TRUE(model.matchesScene()) << c.name;
    }
}

TEST_F(PlayerListTest, AddingScreensIntoANewGroupIsOneStep) {
    open({{"Stage", "A"}});
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // With player A given, the picker request names A's group as the selected group; nothing is
    // added until the recorded addAction runs.
    controller.addPlayer(player(0, 0));
    ASSERT_TRUE(host.picker.addRequest);
    EXPECT_EQ(host.picker.addRequest->selectedGroup, group(0)) << "the selected player's group";
    // A null group makes the action create a new group, here "Group 2" after Stage, holding the
    // three screens in the order given, and it selects the first new player.
    host.picker.addAction(nullptr, {screen("s1", "Left"), screen("s2", "Centre"), screen("s3", "Right")});
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"Stage", "A"}, {"Group 2", "Left", "Centre", "Right"}}));
    EXPECT_EQ(rows(), sceneTree(scene()));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(host.document->selectedPlayer(), player(1, 0)) << "the first new player is selected";
    endTurn();
    EXPECT_EQ(undo().undoActionName(), "Add Players");
    undo().undo();
    endTurn();
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"Stage", "A"}})) << "group and players go in one step";

    // After the undo no player carries a network identifier, so the in-use set is empty; once "s4"
    // is added into Stage, the next request lists it.
    controller.addPlayer(nullptr);
    EXPECT_EQ(host.picker.addRequest->inUseNetworkIdentifiers, std::set<std::string>{});
    host.picker.addAction(group(0), {screen("s4", "Side")});
    endTurn();
    EXPECT_EQ(undo().undoActionName(), "Add Player");
    controller.addPlayer(nullptr);
    EXPECT_EQ(host.picker.addRequest->inUseNetworkIdentifiers, std::set<std::string>{"s4"});
}

// addGroup returns the group it appends at the end, named "Group 2" after "Group 1".
TEST_F(PlayerListTest, AddGroupAppendsTheNextDefaultName) {
    open({{"Group 1"}});
    auto added = controller.addGroup();
    endTurn();
    EXPECT_EQ(added, group(1));
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"Group 1"}, {"Group 2"}}));
    EXPECT_EQ(rows(), sceneTree(scene()));
    EXPECT_EQ(undo().undoActionName(), "Add Group");
}

// Digit runs compare by value and letter case does not split the names: "Screen 1", "screen 2",
// "Screen 10", whereas plain character order would put "Screen 10" before "screen 2".
TEST_F(PlayerListTest, SortingComparesNumbersByValueAndUndoes) {
    const SceneTree before{{"A", "Screen 10", "screen 2", "Screen 1"}, {"B", "z", "y"}};
    open(before);
    // Only the targeted group A is sorted; B keeps z before y.
    controller.sortPlayers({group(0)});
    endTurn();
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"A", "Screen 1", "screen 2", "Screen 10"}, {"B", "z", "y"}}));
    EXPECT_EQ(rows(), sceneTree(scene()));
    // The player now third, "Screen 10", gets gridPos 2, its zero-based place in the group.
    EXPECT_EQ(player(0, 2)->nextPlayerState().gridPos, 2) << "the screens learn their new places";
    undo().undo();
    endTurn();
    EXPECT_EQ(sceneTree(scene()), before);
    undo().redo();
    endTurn();
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"A", "Screen 1", "screen 2", "Screen 10"}, {"B", "z", "y"}}));

    // sortAllPlayers sorts every group; A is already in order, so only B changes, and one undo
    // puts B back as z, y.
    controller.sortAllPlayers();
    endTurn();
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"A", "Screen 1", "screen 2", "Screen 10"}, {"B", "y", "z"}}));
    undo().undo();
    endTurn();
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"A", "Screen 1", "screen 2", "Screen 10"}, {"B", "z", "y"}}));
}

TEST_F(PlayerListTest, ValidationFollowsTheTargets) {
    open({{"Stage", "A", "B"}, {"Hall", "C"}});
    // C gets a network identifier with no server, while link gives A and B both an identifier and
    // a node.
    player(1, 0)->applyNetworkLink("s3", "s3");
    link({{player(0, 0), "s1"}, {player(0, 1), "s2"}});
    auto state = [&](PlayerListCommand command, const PlayerItems& targets) {
        return controller.validate(command, targets);
    };
    // A context click on the empty area targets nothing.
    EXPECT_FALSE(state(PlayerListCommand::remove, {}).enabled);
    EXPECT_FALSE(state(PlayerListCommand::choosePlayerToAttach, {}).enabled);
    EXPECT_FALSE(state(PlayerListCommand::detachPlayer, {}).enabled);
    EXPECT_FALSE(state(PlayerListCommand::retryLoading, {}).enabled);
    // Sorting and revealing in the player manager stay enabled with no targets, and the reveal
    // title is then plural.
    EXPECT_TRUE(state(PlayerListCommand::sortPlayers, {}).enabled);
    EXPECT_TRUE(state(PlayerListCommand::sortAllPlayers, {}).enabled);
    EXPECT_TRUE(state(PlayerListCommand::revealInPlayerManager, {}).enabled);
    EXPECT_EQ(state(PlayerListCommand::revealInPlayerManager, {}).title,
              std::optional<std::string>("Manage Players…"));

    // One linked player gives the singular title; a group of two linked players, or C, which has
    // an identifier but no node, gives the plural one.
    EXPECT_EQ(state(PlayerListCommand::revealInPlayerManager, {player(0, 0)}).title,
              std::optional<std::string>("Manage Player…"));
    EXPECT_EQ(state(PlayerListCommand::revealInPlayerManager, {group(0)}).title,
              std::optional<std::string>("Manage Players…"))
        << "a group of two linked players";
    EXPECT_EQ(state(PlayerListCommand::revealInPlayerManager, {player(1, 0)}).title,
              std::optional<std::string>("Manage Players…"))
        << "a network identifier without a node is not linked";
    // Attaching is enabled for a single player row but not for a group.
    EXPECT_FALSE(state(PlayerListCommand::choosePlayerToAttach, {group(0)}).enabled);
    EXPECT_TRUE(state(PlayerListCommand::choosePlayerToAttach, {player(0, 1)}).enabled);
    // A mix of a group and a player disables sorting.
    EXPECT_FALSE(state(PlayerListCommand::sortPlayers, {group(0), player(1, 0)}).enabled);
    // Detaching needs only a network identifier, so C qualifies without a node.
    EXPECT_TRUE(state(PlayerListCommand::detachPlayer, {player(1, 0)}).enabled);
    EXPECT_FALSE(state(PlayerListCommand::retryLoading, {group(0)}).enabled);
}

// Targeting group Stage together with its own player A detaches both A and B in one step named in
// the plural; undo brings back s1 and s2, and redo clears them again.
TEST_F(PlayerListTest, DetachIsANamedStepThatUndoesAndRedoes) {
    open({{"Stage", "A", "B"}});
    link({{player(0, 0), "s1"}, {player(0, 1), "s2"}});
    controller.detachPlayers({group(0), player(0, 0)});
    endTurn();
    EXPECT_EQ(undo().undoActionName(), "Detach Players");
    EXPECT_FALSE(player(0, 0)->data().networkIdentifier);
    EXPECT_FALSE(player(0, 1)->isLinked());
    undo().undo();
    endTurn();
    EXPECT_EQ(player(0, 0)->data().networkIdentifier, "s1");
    EXPECT_EQ(player(0, 1)->data().networkIdentifier, "s2");
    EXPECT_EQ(undo().redoActionName(), "Detach Players");
    undo().redo();
    endTurn();
    EXPECT_FALSE(player(0, 0)->data().networkIdentifier);
    EXPECT_FALSE(player(0, 1)->data().networkIdentifier);
}

TEST_F(PlayerListTest, AttachPairsPlayersWithScreensAndRevealNamesTheirNodes) {
    open({{"Stage", "A", "B"}});
    // For a group target the picker opens with multiple selection; the chosen screens pair with
    // the group's players in order, so one screen links only A.
    controller.choosePlayerToAttach({group(0)});
    EXPECT_EQ(host.picker.multipleSelection, true);
    host.picker.attachAction({screen("s1", "One")});
    EXPECT_EQ(player(0, 0)->data().networkIdentifier, "s1");
    EXPECT_FALSE(player(0, 1)->data().networkIdentifier) << "as many pairs as the shorter list";

    link({{player(0, 0), "s1"}, {player(0, 1), "s2"}});
    // reveal receives one list of servers, one per linked player in order, so the second entry is
    // B's node, "Node s2".
    controller.revealInPlayerManager({group(0)});
    ASSERT_EQ(host.manager.revealed.size(), 1u);
    ASSERT_EQ(host.manager.revealed[0].size(), 2u);
    EXPECT_EQ(host.manager.revealed[0][1].name, "Node s2");
}

} // namespace
} // namespace tandrel::test

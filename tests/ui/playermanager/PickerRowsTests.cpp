// The network player picker's rows: every screen of every node in the file manager's order, the
// screens in use last and never chosen, and the selection kept by network identifier across
// rescans.
#include "PlayerTargets.h"
#include "ui/playermanager/PickerRows.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// Lists each row's screen name with " (used)" added for rows in use, so order and use are checked
// in one comparison.
std::vector<std::string> screenNames(const std::vector<NetworkPlayerRow>& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows)
        names.push_back(row.player.name + (row.inUse ? " (used)" : ""));
    return names;
}

// Nodes come in natural order, Player 2 before Player 10, and screens too. The two "Side" screens
// are ordered by their keys, "1" before "2". The screen keyed "4" is in use, so it comes last of
// all, after Player 10's Main.
TEST(PickerRows, NodesAndScreensInNaturalOrderWithScreensInUseLast) {
    PlayerServerManager::Servers servers;
    servers["n10"] = pickerNode("Player 10", {{"1", "Main"}});
    servers["n2"] = pickerNode("Player 2", {{"2", "Side"}, {"1", "Side"}, {"3", "Back 10"}, {"4", "back 9"}});
    const auto rows = PickerRows::rowsOf(servers, {"4"});
    EXPECT_EQ(screenNames(rows),
              (std::vector<std::string>{"Back 10", "Side", "Side", "Main", "back 9 (used)"}));
    EXPECT_EQ(rows[1].player.remoteIdentifier, "1") << "equal names by their key on the node";
    EXPECT_EQ(rows[3].server.name, "Player 10");

    // A used row's cell is dimmed and carries its key as network identifier.
    const auto used = NetworkPlayerCell::of(rows.back());
    EXPECT_TRUE(used.dimmed);
    EXPECT_EQ(used.networkIdentifier, "4");
    EXPECT_EQ(used.image.name, "display");
    EXPECT_FALSE(used.kind.empty());
    EXPECT_FALSE(NetworkPlayerCell::of(rows.front()).dimmed);
}

// B2 is in use, so of the requested rows {0, 1, 7} only row 0 (B1) stays selected. Row 1 is the
// used B2, and row 7 is past the end. Adding node A puts A1 first, and the selection follows B1 to
// row 1. Removing B clears the selection and disables Add.
TEST(PickerRows, TheSelectionFollowsItsScreensAcrossRescansAndSkipsUsedRows) {
    PlayerServerManager::Servers servers;
    servers["b"] = pickerNode("B", {{"b1", "B1"}, {"b2", "B2"}});
    PickerRows rows({"b2"});
    rows.update(servers);
    rows.setSelectedRows({0, 1, 7});
    EXPECT_EQ(rows.selectedRows(), std::vector<std::size_t>{0}) << "the used row and a row past the end";
    EXPECT_TRUE(rows.canAdd());

    servers["a"] = pickerNode("A", {{"a1", "A1"}});
    rows.update(servers);
    EXPECT_EQ(rows.selectedRows(), std::vector<std::size_t>{1}) << "B1 moved down a row";
    EXPECT_EQ(rows.selectedScreens().front().networkIdentifier, "b1");

    servers.erase("b");
    rows.update(servers);
    EXPECT_TRUE(rows.selectedRows().empty());
    EXPECT_FALSE(rows.canAdd());
}

// The selected screens come in row order whatever order the rows were given in. With single
// selection, only the lower of the requested rows is kept, so {2, 1} leaves 1.
TEST(PickerRows, ASingleChoiceKeepsTheFirstRowAndSeveralComeInRowOrder) {
    PlayerServerManager::Servers servers;
    servers["a"] = pickerNode("A", {{"1", "One"}, {"2", "Two"}, {"3", "Three"}});
    PickerRows rows;
    rows.update(servers);
    rows.setSelectedRows({2, 0});
    ASSERT_EQ(rows.selectedScreens().size(), 2u);
    EXPECT_EQ(rows.selectedScreens()[0].name, "One");
    EXPECT_EQ(rows.selectedScreens()[1].name, "Two");
    rows.setAllowsMultipleSelection(false);
    rows.setSelectedRows({2, 1});
    EXPECT_EQ(rows.selectedRows(), std::vector<std::size_t>{1});
}

} // namespace
} // namespace tandrel

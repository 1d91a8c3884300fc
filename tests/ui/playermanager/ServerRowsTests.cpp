// The player manager's rows over a directory: their order, when they reload, and the selection
// kept by server identifier.
#include "PlayerTargets.h"
#include "ui/playermanager/ServerRows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace tandrel {
namespace {

// Tests ServerRows, which turns the directory's server map into sorted rows and keeps a selection
// across updates, and ServerRowCell, which reads one row's display fields. node builds a directory
// entry with HTTP port 8080 and one screen under key "1", so cells have a screen to show; names
// reduces rows to their server names. update reports whether the rows were rebuilt, and the
// selection is held by server identifier, so it follows a server to its new row or drops it when
// the server leaves.
ServerNode node(const std::string& name, const std::string& identifier) {
    auto player = playerTarget(name, 8080);
    player.server.identifier = identifier;
    GScreenInfo screen;
    screen.profile = "macPlayer";
    player.nodeInfo.screens["1"] = screen;
    return {player.server, player.nodeInfo};
}

std::vector<std::string> names(const std::vector<PlayerServerInfo>& rows) {
    std::vector<std::string> texts;
    for (const auto& row : rows)
        texts.push_back(row.server.name);
    return texts;
}

TEST(ServerRows, ListByNameWithNumbersByValueAndCaseIgnored) {
    PlayerServerManager::Servers servers;
    for (auto [name, identifier] :
         {std::pair{"Player 10", "a"}, {"player 2", "b"}, {"Player 1", "c"}, {"Stage", "d"}, {"stage", "e"}})
        servers[identifier] = node(name, identifier);
    auto rows = ServerRows::rowsOf(servers);
    EXPECT_EQ(names(rows), (std::vector<std::string>{"Player 1", "player 2", "Player 10", "Stage", "stage"}));
    EXPECT_EQ(rows[3].server.identifier, "d") << "equal names keep the directory's order";
}

TEST(ServerRows, PlaybackOnlyChangesKeepTheRowsAndOtherChangesKeepTheSelectionByIdentifier) {
    PlayerServerManager::Servers servers;
    servers["b"] = node("B", "b");
    servers["c"] = node("C", "c");
    ServerRows rows;
    ASSERT_TRUE(rows.update(servers));
    // Row 1 is C.
    rows.setSelectedRows({1});

    auto& screen = servers["c"].nodeInfo.screens["1"];
    // Playing and seek position count as playback state.
    screen.playing = true;
    screen.seek = 12.5;
    EXPECT_FALSE(rows.update(servers)) << "playback state alone reloads nothing";
    EXPECT_EQ(rows.selectedRows(), std::vector<std::size_t>{1});

    // A battery change is not playback; with A added the rows reload and C moves from row 1 to row
    // 2.
    screen.battery = GBatteryState{40, GBatteryState::State::unplugged};
    servers["a"] = node("A", "a");
    EXPECT_TRUE(rows.update(servers));
    EXPECT_EQ(rows.selectedRows(), std::vector<std::size_t>{2}) << "C moved down a row and stays selected";
    // The cell reads the new battery, so the reload carried the changed screen into the rows.
    EXPECT_EQ(ServerRowCell::of(rows.rows()[2]).battery, screen.battery);

    servers.erase("c");
    EXPECT_TRUE(rows.update(servers));
    // Removing the only selected server leaves no selection, and selectedServers then returns
    // every row.
    EXPECT_TRUE(rows.selectedRows().empty());
    EXPECT_EQ(names(rows.selectedServers()), (std::vector<std::string>{"A", "B"}))
        << "without selection every row counts as selected";
}

TEST(ServerRows, AVanishedServerLeavesTheOthersSelected) {
    PlayerServerManager::Servers servers;
    for (auto identifier : {"a", "b", "c"})
        servers[identifier] = node(std::string(1, char(std::toupper(identifier[0]))), identifier);
    ServerRows rows;
    rows.update(servers);
    // Selecting by identifier; after a is erased only c remains selected.
    rows.selectServers({"a", "c"});
    servers.erase("a");
    rows.update(servers);
    EXPECT_EQ(rows.selectedServerIdentifiers(), std::vector<std::string>{"c"});
    EXPECT_EQ(names(rows.selectedServers()), std::vector<std::string>{"C"});
}

TEST(ServerRowCell, ShowsTheFirstScreensIconBatteryAndThermalStateAndNothingWithoutScreen) {
    auto withScreen = node("Stage", "s");
    withScreen.nodeInfo.screens["1"].temp = 2;
    auto cell = ServerRowCell::of(PlayerServerInfo::rowFor(withScreen.nodeInfo, withScreen.server));
    EXPECT_EQ(cell.name, "Stage");
    EXPECT_TRUE(cell.icon);
    // The thermal field comes from the first screen's temp through thermalState.
    EXPECT_EQ(cell.thermal, thermalState(2));

    // playerTarget adds no screens, so the cell has no icon, battery or thermal state.
    auto bare = playerTarget("Bare", 8080);
    auto empty = ServerRowCell::of(bare);
    EXPECT_EQ(empty.name, "Bare");
    EXPECT_FALSE(empty.icon);
    EXPECT_FALSE(empty.battery);
    EXPECT_FALSE(empty.thermal);
}

} // namespace
} // namespace tandrel

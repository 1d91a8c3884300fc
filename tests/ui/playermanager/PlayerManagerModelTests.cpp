// The player manager window's behaviour: the reset button while a task runs, the collapsed list,
// the scan's spinner, the rows a reset applies to, a whole reset from the confirmation to its
// report.
#include "PlayerTargets.h"
#include "support/ManualMainQueue.h"
#include "ui/playermanager/PlayerManagerModel.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// The changed callback counts only the calls with report set, so reports counts how often the
// error report opens. transport holds each request until the test answers it.
class PlayerManagerModelTest : public ::testing::Test {
protected:
    PlayerManagerModelTest() {
        model.changed = [this](bool report) { reports += report ? 1 : 0; };
    }
    // Loads the players into the rows as a scan would, keyed by server identifier.
    void list(const std::vector<PlayerServerInfo>& players) {
        PlayerServerManager::Servers servers;
        for (const auto& player : players)
            servers[player.server.identifier] = ServerNode{player.server, player.nodeInfo};
        model.rows().update(servers);
    }

    FakeMainThread main;
    HeldRequests transport;
    PlayerManagerModel model{{&transport, nullptr, [](const std::string&) {
                                  return std::optional<std::string>("http://ctl:48184/");
                              }}};
    int reports = 0;
};

// With no servers the list is collapsed and reset is disabled. One server opens the list and
// enables reset.
TEST_F(PlayerManagerModelTest, WithoutServersTheListCollapsesAndResetIsDisabled) {
    auto state = model.state();
    EXPECT_TRUE(state.listCollapsed);
    EXPECT_FALSE(state.resetEnabled);
    list({playerTarget("A", 8080)});
    EXPECT_FALSE(model.state().listCollapsed);
    EXPECT_TRUE(model.state().resetEnabled);
}

TEST_F(PlayerManagerModelTest, AResetRunsWithResetDisabledAndEndsWithItsReport) {
    list({playerTarget("A", 8080, std::nullopt, "10.0.0.1"),
          playerTarget("B", 8080, std::nullopt, "10.0.0.2"), playerTarget("C", std::nullopt)});
    // Rows 0 and 1 are A and B, so C is left out.
    model.rows().setSelectedRows({0, 1});
    auto confirmation = model.resetConfirmation();
    EXPECT_EQ(confirmation.message, "Do you want to reset the selected players?");

    model.reset(confirmation);
    ASSERT_EQ(transport.held.size(), 2u) << "only the selected players are asked";
    auto running = model.state();
    EXPECT_FALSE(running.resetEnabled);
    EXPECT_EQ(running.taskDescription, "Resetting…");
    // A second reset while the first runs sends nothing.
    model.reset(confirmation);
    EXPECT_EQ(transport.held.size(), 2u) << "no second task while one runs";

    // A gets HTTP 200 with an error body, and B a connection error. Both count as failures, so the
    // button shows "2" and the summary lists "name: message" per player in row order.
    transport.held[0].second({std::nullopt, 200, R"({"error":"disk full"})"});
    transport.held[1].second({"Connection refused", 0, ""});
    // The task ends only once the clock passes endDelay after the last answer.
    main.clock.advance(PlayerRequestTask::endDelay);
    auto ended = model.state();
    EXPECT_TRUE(ended.resetEnabled);
    EXPECT_FALSE(ended.taskDescription);
    EXPECT_EQ(ended.errorButtonTitle, "2");
    EXPECT_EQ(ended.errorSummary, "A: disk full\nB: Connection refused");
    EXPECT_EQ(reports, 1) << "the report opens once, at the end";
}

// With nothing selected, the confirmation states the count and resets every listed player. Answers
// without errors leave an empty error title and open no report.
TEST_F(PlayerManagerModelTest, WithNothingSelectedTheWholeListIsResetAfterSayingHowMany) {
    list({playerTarget("A", 8080, std::nullopt, "10.0.0.1"),
          playerTarget("B", 8080, std::nullopt, "10.0.0.2")});
    auto confirmation = model.resetConfirmation();
    EXPECT_EQ(confirmation.message, "Do you want to reset all 2 players?");
    model.reset(confirmation);
    EXPECT_EQ(transport.held.size(), 2u);
    for (auto& [url, done] : transport.held)
        done({std::nullopt, 200, ""});
    main.clock.advance(PlayerRequestTask::endDelay);
    EXPECT_EQ(model.state().errorButtonTitle, "");
    EXPECT_EQ(reports, 0);
}

// A click on row 1, inside selection {0, 1}, covers both selected players. A click on row 2,
// outside it, covers C alone. The confirmation keeps its players, so narrowing the selection
// afterwards still sends only C's request.
TEST_F(PlayerManagerModelTest, AClickedRowOutsideTheSelectionIsResetAloneAndTheAnswerActsOnWhatWasAsked) {
    list({playerTarget("A", 8080, std::nullopt, "10.0.0.1"),
          playerTarget("B", 8080, std::nullopt, "10.0.0.2"),
          playerTarget("C", 8080, std::nullopt, "10.0.0.3")});
    model.rows().setSelectedRows({0, 1});
    EXPECT_EQ(model.resetConfirmation(1).supported.size(), 2u) << "a click inside the selection";
    auto clicked = model.resetConfirmation(2);
    EXPECT_EQ(clicked.message, "Do you want to reset the selected players?");
    model.rows().setSelectedRows({0});
    model.reset(clicked);
    ASSERT_EQ(transport.held.size(), 1u);
    // The request URL is built from the player's address and port, followed by "/api/emptycache".
    EXPECT_EQ(transport.held[0].first, "http://10.0.0.3:8080/api/emptycache");
}

// The spinner stays on for exactly refreshDuration: it is still on one millisecond before the end
// and off once the time passes. changed fires once at each edge.
TEST_F(PlayerManagerModelTest, ARefreshShowsTheSpinnerFor350Milliseconds) {
    int changes = 0;
    model.changed = [&](bool) { ++changes; };
    model.refresh();
    EXPECT_TRUE(model.state().refreshing);
    main.clock.advance(PlayerManagerModel::refreshDuration - std::chrono::milliseconds(1));
    EXPECT_TRUE(model.state().refreshing);
    main.clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(model.state().refreshing);
    EXPECT_EQ(changes, 2) << "at the start and at the end";
}

} // namespace
} // namespace tandrel

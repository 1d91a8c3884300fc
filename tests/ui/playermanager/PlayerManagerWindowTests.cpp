// The player manager window on Qt's offscreen platform: it lists the directory's servers when the
// directory announces a change and collapses its list without them, its inspector follows the
// selection, Reset asks first and then shows the task and its failures (the report opening by
// itself), the refresh button turns the spinner for a moment, the document's player list reveals
// servers in it, and its frame and open state are kept in the settings.
#include "PlayerTargets.h"
#include "model/PlayerDirectory.h"
#include "model/foundation/UserDefaults.h"
#include "support/ManualMainQueue.h"
#include "support/QtEventsEventually.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/controls/ListOutlineView.h"
#include "ui/controls/ProgressView.h"
#include "ui/playermanager/NoPlayersView.h"
#include "ui/playermanager/PlayerManagerController.h"
#include "ui/playermanager/PlayerManagerInspectorView.h"
#include "ui/playermanager/PlayerManagerListView.h"
#include "ui/playermanager/ServerListModel.h"
#include "ui/playermanager/TaskErrorReport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// Drives a real PlayerManagerController on the offscreen platform, built from services the fixture
// controls: a server map the tests fill, a gateway that is always null, one source URL for every
// player, and a transport that holds each request until a test answers it. Tests change the
// directory through announce, then read the window back through its list model, inspector labels,
// actions and confirmation box. Time moves only when a test advances the fake main thread's clock,
// so task ends and the refresh spinner are checked at exact delays. Every window the fixture makes
// shares the fixture's UserDefaults, so a second window reads what the first saved.
class PlayerManagerWindowTest : public WidgetTestCase {
protected:
    // Building the window here means each test starts with a window over an empty directory, which
    // is why the first checks see a collapsed list and a disabled Reset.
    PlayerManagerWindowTest() { window = makeWindow(); }

    // The servers lambda returns the fixture's map by reference, so the window always reads the
    // map as announce last left it; a null gateway keeps every player reachable only over HTTP.
    std::unique_ptr<PlayerManagerController> makeWindow() {
        PlayerManagerController::Services services;
        services.defaults = &defaults;
        services.servers = [this]() -> const PlayerServerManager::Servers& { return servers; };
        services.directory = &servers;
        services.gateway = [] { return nullptr; };
        services.source = [](const std::string&) {
            return std::optional<std::string>("http://controller:48184/");
        };
        // The raw pointer is taken before ownership moves into the services; the window owns the
        // holder, and calling makeWindow again points transport at the new window's holder.
        auto held = std::make_unique<HeldRequests>();
        transport = held.get();
        services.transport = std::move(held);
        return std::make_unique<PlayerManagerController>(std::move(services));
    }
    // The directory now knows `players` and says so.
    void announce(const std::vector<PlayerServerInfo>& players) {
        // Clearing first makes each announcement the whole directory, so players left out vanish,
        // which announce({}) relies on.
        servers = {};
        for (const auto& player : players)
            servers[player.server.identifier] = ServerNode{player.server, player.nodeInfo};
        // The checks after announce read the new rows without running the event loop, so the
        // window must update while this post runs.
        NotificationCenter::defaultCenter().post(PlayerDirectory::serversDidChangeNotification, &servers);
    }
    // Reads DisplayRole row by row from the list view's model, so the names come in the order
    // shown, not in the map's key order.
    std::vector<std::string> listedNames() const {
        std::vector<std::string> names;
        auto& model = window->listView().model();
        for (int row = 0; row < model.rowCount(); ++row)
            names.push_back(model.data(model.index(row), Qt::DisplayRole).toString().toStdString());
        return names;
    }
    // Returns null both when no confirmation box is open and when no button carries that title, so
    // an ASSERT_TRUE on the result checks both.
    QAbstractButton* confirmationButton(const QString& title) const {
        auto* box = window->confirmation();
        if (!box)
            return nullptr;
        for (auto* button : box->buttons())
            if (button->text() == title)
                return button;
        return nullptr;
    }

    // The fake main thread's clock is what advance moves; the task's end delay and the refresh
    // duration run only on it.
    FakeMainThread main;
    // Outlives every window the fixture makes; the frame test depends on a second window reading
    // what the first one saved here.
    UserDefaults defaults;
    PlayerServerManager::Servers servers;
    // Not owning: it points into the transport held by the current window.
    HeldRequests* transport = nullptr;
    // Declared last so it is destroyed first, while the servers, defaults and fake main thread it
    // uses still exist.
    std::unique_ptr<PlayerManagerController> window;
};

TEST_F(PlayerManagerWindowTest, ListsTheDirectoryInNaturalOrderKeepsTheSelectionAndCollapsesWhenEmpty) {
    EXPECT_TRUE(window->listView().isHidden()) << "no servers: the list pane is collapsed";
    EXPECT_FALSE(window->resetAction().isEnabled());

    auto ten = playerTarget("Player 10", 8080, std::nullopt, "10.0.0.10");
    auto two = playerTarget("player 2", 8080, std::nullopt, "10.0.0.2");
    auto one = playerTarget("Player 1", 8080, std::nullopt, "10.0.0.1");
    announce({ten, two, one});
    // Names compare without case and digit runs by value, so "player 2" sorts between "Player 1"
    // and "Player 10".
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Player 1", "player 2", "Player 10"}));
    EXPECT_FALSE(window->listView().isHidden());
    EXPECT_TRUE(window->resetAction().isEnabled());
    // With nothing selected the inspector speaks for every row, so its name reads as a count.
    EXPECT_EQ(window->inspector().nameLabel().text(), QStringLiteral("3 players")) << "none selected: all";

    auto& outline = window->listView().outlineView();
    // Row 2 in this order is "Player 10", which the next two checks confirm through the inspector.
    outline.selectionModel()->select(outline.model()->index(2, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(window->inspector().nameLabel().text(), QStringLiteral("Player 10"));
    EXPECT_EQ(window->inspector().ipAddressLabel().text(), QStringLiteral("10.0.0.10"));

    auto eleven = playerTarget("Player 11", 8080, std::nullopt, "10.0.0.11");
    // "Player 11" sorts after "Player 10", so the selected server keeps index 2 and the inspector
    // still shows it after the reload.
    announce({ten, two, one, eleven});
    EXPECT_EQ(window->listView().selectedRows(), std::vector<std::size_t>{2}) << "kept by identifier";
    EXPECT_EQ(window->inspector().nameLabel().text(), QStringLiteral("Player 10"));

    // An empty directory hides the list, disables Reset and hides the inspector's content
    // together.
    announce({});
    EXPECT_TRUE(window->listView().isHidden());
    EXPECT_FALSE(window->resetAction().isEnabled());
    EXPECT_TRUE(window->inspector().content().isHidden());
}

TEST_F(PlayerManagerWindowTest, TheInspectorResetsItsPlaceholdersOnEveryRefresh) {
    auto unnamed = playerTarget("", 8080, std::nullopt, "10.0.0.7");
    unnamed.server.identifier = "unnamed";
    // Three players with differing information leave the all-rows inspector showing the "Multiple
    // Profiles" placeholder, which the later check expects to be gone.
    announce({playerTarget("A", 8080, std::nullopt, "10.0.0.1"), playerTarget("B", 8080), unnamed});
    EXPECT_EQ(window->inspector().infoLabel().placeholderText(), QStringLiteral("Multiple Profiles"));
    // Revealing selects the unnamed server, whose empty name leaves the name label blank with its
    // address as the placeholder.
    window->reveal({unnamed.server});
    auto& inspector = window->inspector();
    EXPECT_EQ(inspector.nameLabel().text(), QString());
    EXPECT_EQ(inspector.nameLabel().placeholderText(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(inspector.ipAddressLabel().text(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(inspector.infoLabel().placeholderText(), QString()) << "nothing of the earlier selection";
    EXPECT_TRUE(window->isVisible());
    // The focus can only be checked when the platform reports an active window; the alternative
    // accepts the case where there is none.
    EXPECT_TRUE(window->listView().outlineView().hasFocus() || !QApplication::activeWindow());
}

TEST_F(PlayerManagerWindowTest, ResetAsksThenShowsTheTaskAndOpensTheReportOfItsFailures) {
    announce({playerTarget("Stage", 8080, std::nullopt, "10.0.0.1"),
              playerTarget("Wall", 8081, std::nullopt, "10.0.0.2"), playerTarget("Lobby", std::nullopt)});
    window->showWindow();
    window->resetAction().trigger();
    ASSERT_TRUE(window->confirmation());
    // Nothing is selected, so every listed player counts and the message names the total.
    EXPECT_EQ(window->confirmation()->text(), QStringLiteral("Do you want to reset all 3 players?"));
    EXPECT_NE(window->confirmation()->informativeText().indexOf(
                  QStringLiteral("Note: resetting is not supported for Lobby.")),
              -1);
    ASSERT_TRUE(confirmationButton(QStringLiteral("Cancel")));
    confirmationButton(QStringLiteral("Reset"))->click();
    // Only Stage and Wall have HTTP ports, so two requests are held; Lobby gets none and is only
    // named in the note.
    ASSERT_EQ(transport->held.size(), 2u);
    EXPECT_TRUE(window->taskStatusItem().isVisible());
    EXPECT_EQ(window->taskStatusLabel().text(), QStringLiteral("Resetting…"));
    EXPECT_FALSE(window->resetAction().isEnabled()) << "no second task while one runs";

    // Each held entry's second member is the completion; a 200 whose JSON carries a string error
    // still fails with that string.
    transport->held[0].second({std::nullopt, 200, R"({"error":"disk full"})"});
    // A 500 with a body that is not JSON fails with the status sentence.
    transport->held[1].second({std::nullopt, 500, "<html>oops</html>"});
    EXPECT_TRUE(window->taskStatusItem().isVisible()) << "the end comes 300 ms later";
    // The end comes endDelay after the last answer; only then does the status item hide and Reset
    // come back.
    main.clock.advance(PlayerRequestTask::endDelay);
    EXPECT_FALSE(window->taskStatusItem().isVisible());
    EXPECT_TRUE(window->resetAction().isEnabled());
    EXPECT_TRUE(window->taskErrorItem().isVisible());
    // The error button shows how many players failed.
    EXPECT_EQ(window->taskErrorButton().text(), QStringLiteral("2"));
    // The report opens through queued Qt events, so the check runs the event loop until it
    // appears.
    ASSERT_TRUE(eventuallyInQtEvents([&] { return window->errorReport() != nullptr; }))
        << "the report opens by itself";
    EXPECT_EQ(window->errorReport()->errorLabel().text(),
              QStringLiteral("Stage: disk full\nWall: The player answered with HTTP status 500."));
}

// When no player can be reset the box offers a single button, and clicking it neither sends a
// request nor starts a task.
TEST_F(PlayerManagerWindowTest, OnlyUnsupportedPlayersGetASingleOKAndNothingIsSent) {
    announce({playerTarget("Lobby", std::nullopt), playerTarget("Bar", std::nullopt)});
    window->resetAction().trigger();
    ASSERT_TRUE(window->confirmation());
    EXPECT_EQ(window->confirmation()->text(),
              QStringLiteral("Resetting is not supported for selected players."));
    ASSERT_EQ(window->confirmation()->buttons().size(), 1);
    window->confirmation()->buttons()[0]->click();
    EXPECT_TRUE(transport->held.empty());
    EXPECT_FALSE(window->taskStatusItem().isVisible());
}

TEST_F(PlayerManagerWindowTest, RefreshTurnsTheSpinnerFor350MillisecondsThenFadesTheNoPlayerViewIn) {
    auto& list = window->listView();
    // A click disables the button and shows the spinner, while the no-players view stays at
    // opacity 0 for as long as the refresh runs.
    list.refreshButton().click();
    EXPECT_FALSE(list.refreshButton().isEnabled());
    EXPECT_FALSE(list.refreshSpinner().isHidden());
    EXPECT_EQ(list.noPlayersView().opacity(), 0.0);
    // After refreshDuration on the fake clock the button and spinner return; the fade of the
    // no-players view then runs through Qt events, so its opacity is polled.
    main.clock.advance(PlayerManagerModel::refreshDuration);
    EXPECT_TRUE(list.refreshButton().isEnabled());
    EXPECT_TRUE(list.refreshSpinner().isHidden());
    EXPECT_TRUE(eventuallyInQtEvents([&] { return list.noPlayersView().opacity() == 1.0; }));
}

TEST_F(PlayerManagerWindowTest, KeepsItsFrameAndWhetherItIsOpenInTheSettings) {
    window->showWindow();
    // Showing the window writes the open key as true.
    EXPECT_TRUE(defaults.boolForKey(PlayerManagerController::openKey));
    // The geometry is set before close so the frame written on close is this one.
    window->setGeometry(QRect(40, 50, 700, 420));
    window->close();
    EXPECT_FALSE(defaults.boolForKey(PlayerManagerController::openKey));
    // A new window made over the same defaults takes the saved size; only the size is checked, not
    // the position.
    auto next = makeWindow();
    EXPECT_EQ(next->size(), QSize(700, 420));
}

} // namespace
} // namespace tandrel

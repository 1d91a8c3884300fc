// The player manager as an operator meets it: the real controller on a virtual display and a real
// headless player with media in its cache, both on loopback. The operator opens the player manager
// from the keyboard, selects the player the controller found, resets it and answers the
// confirmation; the player's media cache is emptied and the window goes back to idle without
// reporting a failure. A screenshot of the window is kept.
#include "support/ControllerProgram.h"
#include "support/Eventually.h"
#include "support/HeadlessPlayerProcess.h"
#include "support/PortHolder.h"
#include "support/TestOutput.h"

#include <filesystem>
#include <fstream>

namespace tandrel::test {
namespace {

class PlayerManagerEndToEnd : public ControllerProgramTest {
protected:
    void TearDown() override {
        ControllerProgramTest::TearDown();
        player.stop();
    }
    QString playerHome() const { return folder.path() + QStringLiteral("/player"); }
    // What the player keeps in its media cache.
    std::vector<std::string> cachedMedia() const {
        std::vector<std::string> names;
        std::error_code error;
        const std::filesystem::path cache =
            (playerHome() + QStringLiteral("/cache/Lorvane Player")).toStdString();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(cache, error))
            if (entry.is_regular_file() && entry.path().string().find("/Media-") != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    }

    HeadlessPlayerProcess player;
    std::uint16_t controllerPort = freeProgramPort();
    std::uint16_t playerPort = freeProgramPort();
};

TEST_F(PlayerManagerEndToEnd, ResetsTheSelectedPlayerAfterTheConfirmationAndEmptiesItsMediaCache) {
    ASSERT_NE(controllerPort, 0);
    ASSERT_NE(playerPort, 0);
    // A new document at launch: its scene is the current one, so the media server runs.
    start(first, {QStringLiteral("-ControllerGatewayPort"), QString::number(controllerPort),
                  QStringLiteral("-MediaServerPort"), QString::number(freeProgramPort()),
                  QStringLiteral("-PlayerPort"), QString::number(playerPort),
                  QStringLiteral("-ShowWelcomeAtLaunch"), QStringLiteral("NO")});
    QString document;
    ASSERT_TRUE(windowShown(QStringLiteral("Untitled"), document));

    pressKeys(document, QStringLiteral("ctrl+shift+2"));
    QString manager;
    ASSERT_TRUE(windowShown(QStringLiteral("Player Manager"), manager));
    ASSERT_TRUE(
        programsReach([&] { return !widgets().rect(QStringLiteral("playerManagerWindow")).isEmpty(); }));

    // The player starts once the window shows none; it announces itself to the controller, which
    // lists it.
    const QString cache = playerHome() + QStringLiteral("/cache/Lorvane Player/Media-PersistentCache");
    ASSERT_TRUE(QDir().mkpath(cache));
    std::ofstream((cache + QStringLiteral("/clip.png")).toStdString()) << "a cached picture";
    ASSERT_TRUE(player.start(QStringLiteral(TANDREL_PLAYER), playerHome(),
                             PlayerCommandLine{.playerPort = playerPort, .controllerPort = controllerPort}));
    watchedPlayers.push_back(&player.process);
    ASSERT_EQ(cachedMedia(), std::vector<std::string>{"clip.png"});
    // The list shows once it has a row.
    const QString list = QStringLiteral("playerManagerOutline");
    ASSERT_TRUE(programsReach([&] { return widgets().rowCount(list) > 0; })) << "the player was never listed";
    ASSERT_TRUE(widgets().selectRow(list, 0));

    // Reset from the tool bar, answered in the confirmation.
    QString confirmation;
    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("playerManagerToolbar/resetButton")));
    ASSERT_TRUE(programsReach([&] {
        return !(confirmation = visibleWindow(QStringLiteral("Do you want to reset the selected players?")))
                    .isEmpty();
    })) << "Reset asked nothing";
    pressKeys(confirmation, QStringLiteral("Return"));

    EXPECT_TRUE(programsReach([&] { return cachedMedia().empty(); }))
        << "the player's media cache was not emptied";
    // Idle again: no task status, and no failures counted or reported.
    EXPECT_TRUE(programsReach([&] {
        return widgets().rect(QStringLiteral("playerManagerToolbar/taskStatusView")).isEmpty() &&
               widgets().rect(QStringLiteral("playerManagerToolbar/taskErrorButton")).isEmpty();
    })) << "the window did not end idle";
    const QImage shot = screenshot().copy(widgets().rect(QStringLiteral("playerManagerWindow")));
    shot.save(testOutputPath(QStringLiteral("player-manager.png")));
    if (qEnvironmentVariableIsSet("TANDREL_SCREENSHOT"))
        shot.save(qEnvironmentVariable("TANDREL_SCREENSHOT"));

    EXPECT_TRUE(quitController(first, manager));
    player.stop();
}

} // namespace
} // namespace tandrel::test

// The player manager as an operator meets it: the real controller on a virtual display of the
// test's own and a real headless player with media in its cache, both on loopback. The operator
// opens the player manager from the keyboard, selects the player the controller found, resets it
// and answers the confirmation; the player's media cache is emptied and the window goes back to
// idle without reporting a failure. A screenshot of the window is kept.
#include "support/DisplayPicture.h"
#include "support/Eventually.h"
#include "support/FreshUser.h"
#include "support/PortHolder.h"
#include "support/VirtualDisplay.h"
#include "support/XdoTool.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

namespace tandrel {
namespace {

class PlayerManagerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    }
    void TearDown() override {
        for (auto* process : {&controller, &player})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
    }
    QString path(const QString& relative) const { return folder.path() + QLatin1Char('/') + relative; }
    // What the player keeps in its media cache.
    std::vector<std::string> cachedMedia() const {
        std::vector<std::string> names;
        std::error_code error;
        const std::filesystem::path cache = path(QStringLiteral("player/cache/Lorvane Player")).toStdString();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(cache, error))
            if (entry.is_regular_file() && entry.path().string().find("/Media-") != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    }
    // The window's picture on the display, from its position and size as xdotool reports them.
    QImage windowPicture(const QString& window) const {
        const auto geometry =
            xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}, display.name());
        auto value = [&](const char* key) {
            for (const auto& line : geometry.split(QLatin1Char('\n')))
                if (line.startsWith(QLatin1String(key) + QLatin1Char('=')))
                    return line.section(QLatin1Char('='), 1).toInt();
            return 0;
        };
        return displayPicture(display.name()).copy(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    }

    // The window's picture once it no longer changes (animations ended).
    QImage settledPicture(const QString& window) const {
        QImage last = windowPicture(window);
        QImage now;
        eventually([&] {
            now = windowPicture(window);
            return std::exchange(last, now) == now;
        });
        return now;
    }

    // The window's tool bar (reset, task status, failures), below its menu bar, which underlines
    // its keys once Alt was pressed.
    static QImage toolBar(const QImage& window) { return window.copy(0, 20, window.width(), 26); }

    VirtualDisplay display{QStringLiteral("1280x800x24")};
    QTemporaryDir folder;
    QProcess controller;
    QProcess player;
};

TEST_F(PlayerManagerEndToEnd, ResetsTheSelectedPlayerAfterTheConfirmationAndEmptiesItsMediaCache) {
    const auto playerPort = freeProgramPort();
    const auto controllerPort = freeProgramPort();
    auto environment = freshUserEnvironment(path(QStringLiteral("controller")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    controller.setProcessEnvironment(environment);
    controller.setProcessChannelMode(QProcess::ForwardedChannels);
    // A new document at launch: its scene is the current one, so the media server runs.
    controller.start(QStringLiteral(SCENE_TANDREL),
                     {QStringLiteral("-GatewayBroadcastAddress"), QStringLiteral("127.0.0.1"),
                      QStringLiteral("-ControllerGatewayPort"), QString::number(controllerPort),
                      QStringLiteral("-PlayerPort"), QString::number(playerPort),
                      QStringLiteral("-MediaServerPort"), QString::number(freeProgramPort()),
                      QStringLiteral("-ShowWelcomeAtLaunch"), QStringLiteral("NO")});
    ASSERT_TRUE(controller.waitForStarted(5000));
    QString document;
    ASSERT_TRUE(eventually(
        [&] { return !(document = visibleWindow(QStringLiteral("Untitled"), display.name())).isEmpty(); }));

    pressKeys(document, QStringLiteral("ctrl+shift+2"), display.name());
    QString manager;
    ASSERT_TRUE(eventually([&] {
        return !(manager = visibleWindow(QStringLiteral("Player Manager"), display.name())).isEmpty();
    }));
    // The player starts once the window shows none; it announces itself to the controller, which
    // lists it; Ctrl+A selects its row.
    const QImage empty = settledPicture(manager);
    auto playerEnvironment = freshUserEnvironment(path(QStringLiteral("player")));
    const QString cache = path(QStringLiteral("player/cache/Lorvane Player/Media-PersistentCache"));
    ASSERT_TRUE(QDir().mkpath(cache));
    std::ofstream((cache + QStringLiteral("/clip.png")).toStdString()) << "a cached picture";
    player.setProcessEnvironment(playerEnvironment);
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start(QStringLiteral(TANDREL_PLAYER),
                 {QStringLiteral("--headless"), QStringLiteral("-remoteControlEnabled"),
                  QStringLiteral("YES"), QStringLiteral("-PlayerPort"), QString::number(playerPort),
                  QStringLiteral("-GatewayBroadcastAddress"), QStringLiteral("127.0.0.1"),
                  QStringLiteral("-ControllerGatewayPort"), QString::number(controllerPort)});
    ASSERT_TRUE(player.waitForStarted(60000));
    ASSERT_EQ(cachedMedia(), std::vector<std::string>{"clip.png"});

    ASSERT_TRUE(eventually([&] { return settledPicture(manager) != empty; }))
        << "the player was never listed";
    const QImage unselected = settledPicture(manager);
    pressKeys(manager, QStringLiteral("ctrl+a"), display.name());
    ASSERT_TRUE(eventually([&] { return settledPicture(manager) != unselected; })) << "no row was selected";
    const QImage idle = settledPicture(manager);

    // Reset, from the Players menu by its keys or from the tool bar's first item by a click; on a
    // loaded machine a key or click can come before the window takes it, and the operator tries
    // again the other way.
    QString confirmation;
    // The question names the selection; when the row's selection came too late it asks about the
    // only listed player, the same one.
    auto confirmationShows = [&] {
        for (const char* question :
             {"Do you want to reset the selected players?", "Do you want to reset the only listed player?"})
            if (!(confirmation = visibleWindow(QString::fromUtf8(question), display.name())).isEmpty())
                return true;
        return false;
    };
    const QRect place = windowRect(manager, display.name());
    for (int attempt = 0; attempt < 6 && confirmation.isEmpty(); ++attempt) {
        if (attempt % 2 == 0) {
            pressKeys(manager, QStringLiteral("Escape"), display.name());
            pressKeys(manager, QStringLiteral("alt+p"), display.name());
            xdotool(
                {QStringLiteral("sleep"), QStringLiteral("0.5"), QStringLiteral("key"), QStringLiteral("r")},
                display.name());
        } else {
            pressKeys(manager, QStringLiteral("Escape"), display.name());
            xdotool({QStringLiteral("mousemove"), QString::number(place.x() + 29),
                     QString::number(place.y() + 33), QStringLiteral("click"), QStringLiteral("1")},
                    display.name());
        }
        eventually(confirmationShows, std::chrono::seconds(4));
    }
    // The pointer off the tool bar, whose picture is compared with the idle one below.
    xdotool({QStringLiteral("mousemove"), QString::number(place.x() + 500), QString::number(place.y() + 350)},
            display.name());
    ASSERT_FALSE(confirmation.isEmpty()) << "Reset asked nothing";
    pressKeys(confirmation, QStringLiteral("Return"), display.name());

    EXPECT_TRUE(eventually([&] { return cachedMedia().empty(); }))
        << "the player's media cache was not emptied";
    // Idle again, as before the reset: no task status, and no failures counted or reported.
    EXPECT_TRUE(eventually([&] { return toolBar(windowPicture(manager)) == toolBar(idle); }))
        << "the window did not end idle";
    const QImage shot = windowPicture(manager);
    shot.save(path(QStringLiteral("player-manager.png")));
    if (qEnvironmentVariableIsSet("TANDREL_SCREENSHOT"))
        shot.save(qEnvironmentVariable("TANDREL_SCREENSHOT"));

    pressKeys(manager, QStringLiteral("ctrl+q"), display.name());
    EXPECT_TRUE(controller.waitForFinished(20000));
    player.terminate();
    EXPECT_TRUE(player.waitForFinished(60000));
}

} // namespace
} // namespace tandrel

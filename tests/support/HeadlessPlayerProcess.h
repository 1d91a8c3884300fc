#pragma once
// For end-to-end tests with a real player: its command line and environment in one place, and a
// real `tandrel-player --headless` with its home folder, ports and node identifier of the test's
// choosing, its unsubscribed announcements aimed at the controller's port on the loopback, and what
// it keeps of the state it last received (auto-resume is on).
#include "model/foundation/coding/Coding.h"
#include "model/records/PlayerData.h"
#include "support/ProgramProgress.h"

#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <cstdint>
#include <fstream>
#include <string>

namespace tandrel::test {

// A document's record of the headless player's screen "Mac" on the node `guid`, linked to it.
inline PlayerData linkedScreen(const std::string& guid) {
    PlayerData screen;
    screen.name = "Screen";
    screen.networkIdentifier = "Mac@" + guid;
    screen.remoteIdentifier = "Mac";
    return screen;
}

// The player's command line as the tests start it: remote control and auto-resume on, headless
// unless `headless` is off, its scans and announcements aimed at `broadcastAddress` (the whole link
// when empty); the node
// identifier and ports only where given; `settings` are further "-key value" pairs.
struct PlayerCommandLine {
    bool headless = true;
    QString broadcastAddress = QStringLiteral("127.0.0.1");
    QString guid;
    std::uint16_t playerPort = 0;
    std::uint16_t controllerPort = 0;
    QStringList settings;

    QStringList arguments() const {
        QStringList line{QStringLiteral("-remoteControlEnabled"), QStringLiteral("YES"),
                         QStringLiteral("-autoResumeEnabled"), QStringLiteral("YES")};
        if (!broadcastAddress.isEmpty())
            line << QStringLiteral("-GatewayBroadcastAddress") << broadcastAddress;
        if (headless)
            line.prepend(QStringLiteral("--headless"));
        if (!guid.isEmpty())
            line << QStringLiteral("-GTandrelGUID") << guid;
        if (playerPort != 0)
            line << QStringLiteral("-PlayerPort") << QString::number(playerPort);
        if (controllerPort != 0)
            line << QStringLiteral("-ControllerGatewayPort") << QString::number(controllerPort);
        return line + settings;
    }
};

// The environment of a player whose settings and caches live under `home`.
inline QProcessEnvironment
playerEnvironment(const QString& home,
                  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) {
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    // A controller started so holds a single-copy lock of its own, apart from the user's.
    environment.insert(QStringLiteral("TANDREL_TEST_INSTANCE"), home);
    return environment;
}

// What a player keeps of the state it last received for its screen, found under its `home`; null
// before any.
inline Json receivedPlayerState(const QString& home) {
    QDirIterator walk(home, {QStringLiteral("*.playerstate")}, QDir::Files, QDirIterator::Subdirectories);
    if (!walk.hasNext())
        return {};
    std::ifstream stream(walk.next().toStdString());
    return Json::parse(stream, nullptr, false);
}

class HeadlessPlayerProcess {
public:
    ~HeadlessPlayerProcess() { stop(); }

    // `home`: its settings and cache; `guid`: the node identifier it announces.
    bool start(const QString& program, const QString& home, const QString& guid, std::uint16_t playerPort,
               std::uint16_t controllerPort) {
        return start(
            program, home,
            PlayerCommandLine{.guid = guid, .playerPort = playerPort, .controllerPort = controllerPort});
    }
    bool start(const QString& program, const QString& home, const PlayerCommandLine& line) {
        home_ = home;
        process.setProcessEnvironment(playerEnvironment(home));
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, line.arguments());
        return programStarted(process);
    }

    void stop() { endProgram(process); }

    // What the player keeps of the state it last received for its screen; null before any.
    Json receivedState() const { return receivedPlayerState(home_); }

    QProcess process;

private:
    QString home_;
};

} // namespace tandrel::test

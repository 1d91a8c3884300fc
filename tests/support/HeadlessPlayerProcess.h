#pragma once
// For end-to-end tests of a controller with a linked player: a real `tandrel-player --headless`
// with its home folder, ports and node identifier of the test's choosing, its unsubscribed
// announcements aimed at the controller's port on the loopback, and what it keeps of the state it
// last received (auto-resume is on).
#include "model/foundation/coding/Coding.h"
#include "model/records/PlayerData.h"

#include <QDirIterator>
#include <QProcess>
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

class HeadlessPlayerProcess {
public:
    ~HeadlessPlayerProcess() { stop(); }

    // `home`: its settings and cache; `guid`: the node identifier it announces.
    bool start(const QString& program, const QString& home, const QString& guid, std::uint16_t playerPort,
               std::uint16_t controllerPort) {
        home_ = home;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, {QStringLiteral("--headless"), QStringLiteral("-remoteControlEnabled"),
                                QStringLiteral("YES"), QStringLiteral("-autoResumeEnabled"),
                                QStringLiteral("YES"), QStringLiteral("-GTandrelGUID"), guid,
                                QStringLiteral("-PlayerPort"), QString::number(playerPort),
                                QStringLiteral("-GatewayBroadcastAddress"), QStringLiteral("127.0.0.1"),
                                QStringLiteral("-ControllerGatewayPort"), QString::number(controllerPort)});
        return process.waitForStarted(20000);
    }

    void stop() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(20000))
            process.kill();
        process.waitForFinished(5000);
    }

    // What the player keeps of the state it last received for its screen; null before any.
    Json receivedState() const {
        QDirIterator walk(home_, {QStringLiteral("*.playerstate")}, QDir::Files,
                          QDirIterator::Subdirectories);
        if (!walk.hasNext())
            return {};
        std::ifstream stream(walk.next().toStdString());
        return Json::parse(stream, nullptr, false);
    }

    QProcess process;

private:
    QString home_;
};

} // namespace tandrel::test

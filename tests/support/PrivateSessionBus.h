#pragma once
// A dbus-daemon of the test's own, so that stand-in desktop services can be registered on a
// session bus without touching the user's. Needs a QCoreApplication.

#include "support/ProgramProgress.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <memory>
#include <vector>

namespace tandrel {

class PrivateSessionBus {
public:
    // False when dbus-daemon cannot be started (not installed).
    bool start() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!programStarted(daemon_))
            return false;
        // Its address, once it is ready: waited for while it works (it starts slowly on a loaded
        // machine).
        const long long pid = daemon_.processId();
        eventuallyWhileProgressing(
            [&] {
                daemon_.waitForReadyRead(100);
                return daemon_.canReadLine() || daemon_.state() == QProcess::NotRunning;
            },
            [&] { return "dbus-daemon " + processCpuTime(pid); });
        if (!daemon_.canReadLine())
            return false;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        return true;
    }
    ~PrivateSessionBus() {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    // A connection of its own under `name`, closed with the bus.
    QDBusConnection connect(const QString& name) {
        names_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
    std::vector<QString> names_;
};

} // namespace tandrel

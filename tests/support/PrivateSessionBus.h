#pragma once
// A dbus-daemon of the test's own, so that stand-in desktop services can be registered on a
// session bus without touching the user's. Needs a QCoreApplication.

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
        if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000))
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

#pragma once

// For tests of programs with windows: an X server of the test's own (Xvfb, started by the test and
// ended with it), whose display name goes into the programs' DISPLAY.

#include "support/ProgramProgress.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <utility>

namespace tandrel {

// A virtual X display of our own: Xvfb picks a free display number itself and says which; it keeps
// running as it is when its last client leaves (a reset would refuse the next controller's connection). A
// server that does not take connections is replaced (a few times at most).
class VirtualDisplay {
public:
    // `screen`: the size and depth of its screen, e.g. "1280x800x24".
    explicit VirtualDisplay(QString screen) : screen_(std::move(screen)) { restart(); }
    ~VirtualDisplay() { stopServer(); }
    // Starts a new server in place of the one running (none when it could not start).
    void restart() {
        stopServer();
        name_.clear();
        for (int attempt = 0; attempt < 3 && name_.isEmpty(); ++attempt) {
            if (!startServer() || !acceptsConnections()) {
                abandonServer();
                name_.clear();
            }
        }
    }
    const QString& name() const { return name_; }
    // Ends the server under its clients: their connections break, as when a display goes away.
    void end() { stopServer(); }
    // Kills the server, which leaves no moment to close anything.
    void kill() { abandonServer(); }
    // Runs an X client on the display to its end; true when it succeeded.
    bool runClient(const QString& program, const QStringList& arguments) const {
        QProcess client;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), name_);
        // A Qt client draws on this display, whatever platform the tests themselves run on.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        client.setProcessEnvironment(environment);
        client.start(program, arguments);
        // The client may wait on the server while the server works for it: both count as progress.
        if (programEndedCleanly(client, server_.processId()))
            return true;
        client.kill();
        client.waitForFinished();
        return false;
    }

private:
    bool startServer() {
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), screen_, QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp")});
        // Its display number, once it is ready: waited for while it works (it starts slowly on a
        // loaded machine).
        QByteArray said;
        const long long pid = server_.processId();
        eventuallyWhileProgressing(
            [&] {
                server_.waitForReadyRead(100);
                said += server_.readAllStandardOutput();
                return said.contains('\n') || server_.state() == QProcess::NotRunning;
            },
            [&] { return "Xvfb " + processCpuTime(pid); });
        if (said.trimmed().isEmpty())
            return false;
        name_ = QStringLiteral(":") + QString::fromLatin1(said.trimmed());
        return true;
    }
    bool acceptsConnections() const {
        return runClient(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
    }
    // Waits while the server shuts down, however slowly: a server still running would keep the next
    // one from starting in its place. One that ended by itself (it could not start) is not asked to
    // end cleanly: restart() tries another.
    void stopServer() {
        if (server_.state() != QProcess::NotRunning)
            endProgram(server_);
    }
    // A server given up before it came up is killed, not asked to end: one still starting (on a
    // loaded machine it can say nothing and use no processor time for many seconds) has no handler for
    // the terminate signal yet and dies by it, which says nothing of the programs under test.
    void abandonServer() {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.kill();
        server_.waitForFinished(-1);
    }

    QString screen_;
    QProcess server_;
    QString name_;
};

} // namespace tandrel

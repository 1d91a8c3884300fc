#pragma once

// For tests of programs with windows: an X server of the test's own (Xvfb, started by the test and
// ended with it), whose display name goes into the programs' DISPLAY.

#include "support/ProgramProgress.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <random>
#include <utility>

namespace tandrel {

// A virtual X display of our own, on a free display number; it keeps running as it is when its last
// client leaves (a reset would refuse the next controller's connection). A server that does not take
// connections is replaced (a few times at most).
class VirtualDisplay {
public:
    // `screen`: the size and depth of its screen, e.g. "1280x800x24".
    explicit VirtualDisplay(QString screen) : screen_(std::move(screen)) { restart(); }
    ~VirtualDisplay() { stopServer(); }
    // Starts a new server in place of the one running (none when it could not start).
    void restart() {
        stopServer();
        name_.clear();
        for (int attempt = 0; attempt < 8 && name_.isEmpty(); ++attempt) {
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
    // The display's number is chosen here, not by the server (-displayfd): given its number, Xvfb
    // takes the display's lock file, shared by every network namespace, and ends at once when the
    // number is taken. A server choosing for itself only tries its own namespace's abstract sockets,
    // so two test runs in separate namespaces chose the same number, the second replacing the first
    // one's socket file under its clients.
    bool startServer() {
        static std::mt19937 numbers{std::random_device{}()};
        const int number = std::uniform_int_distribution(1000, 59000)(numbers);
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"),
                                               QStringLiteral("0"), screen_, QStringLiteral("-noreset"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server_.waitForStarted(-1))
            return false;
        name_ = QStringLiteral(":%1").arg(number);
        return true;
    }
    // Ready once a client gets through, waited for while the server works (it starts slowly on a
    // loaded machine); one that ended (its number was taken) never is.
    bool acceptsConnections() const {
        const long long pid = server_.processId();
        return eventuallyWhileProgressing(
                   [&] {
                       return server_.state() == QProcess::NotRunning ||
                              runClient(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
                   },
                   [&] { return "Xvfb " + processCpuTime(pid); }) &&
               server_.state() != QProcess::NotRunning;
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

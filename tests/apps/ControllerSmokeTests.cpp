// The controller as started by a user (on a virtual X display, driven with xdotool), with a fresh settings
// folder: it shows the welcome window; a second copy shows the single-instance alert and ends with status 0
// while the first keeps running; a new document opens its window; quitting ends with status 0 and leaves no
// "Media-" folder.
#include "support/Eventually.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using tandrel::eventually;

// A virtual X display of our own: Xvfb picks a free display number itself and says which. A server
// that does not take connections is replaced (a few times at most).
class VirtualDisplay {
public:
    VirtualDisplay() { restart(); }
    ~VirtualDisplay() { stopServer(); }
    void restart() {
        stopServer();
        name_.clear();
        for (int attempt = 0; attempt < 3 && name_.isEmpty(); ++attempt) {
            if (!startServer() || !acceptsConnections()) {
                stopServer();
                name_.clear();
            }
        }
    }
    const QString& name() const { return name_; }

private:
    bool startServer() {
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp")});
        QByteArray said;
        while (!said.contains('\n') && server_.waitForReadyRead(10000))
            said += server_.readAllStandardOutput();
        if (said.trimmed().isEmpty())
            return false;
        name_ = QStringLiteral(":") + QString::fromLatin1(said.trimmed());
        return true;
    }
    bool acceptsConnections() const {
        QProcess probe;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), name_);
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
        return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit &&
               probe.exitCode() == 0;
    }
    void stopServer() {
        server_.terminate();
        server_.waitForFinished(5000);
    }

    QProcess server_;
    QString name_;
};

VirtualDisplay& display() {
    static VirtualDisplay shared;
    return shared;
}

QString xdotool(const QStringList& arguments) {
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display().name());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(5000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString visibleWindow(const QString& name) {
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^") + QRegularExpression::escape(name) + QStringLiteral("$")})
        .section(QLatin1Char('\n'), 0, 0);
}

void pressKeys(const QString& window, const QString& keys) {
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

class ControllerSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_FALSE(display().name().isEmpty()) << "Xvfb did not start";
        QDir root(folder.path());
        for (const char* name : {"config", "cache", "data", "runtime"})
            root.mkpath(QString::fromLatin1(name));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display().name());
    }

    void TearDown() override {
        for (auto* process : {&first, &second})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
    }

    void start(QProcess& process) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        // Scans for players stay on the loopback.
        process.start(QStringLiteral(SCENE_TANDREL),
                      {QStringLiteral("-GatewayBroadcastAddress"), QStringLiteral("127.0.0.1")});
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    QStringList mediaFolders() const {
        QStringList found;
        QDirIterator walk(folder.path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            walk.next();
            if (walk.fileName().startsWith(QStringLiteral("Media-")))
                found << walk.filePath();
        }
        return found;
    }

    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess first;
    QProcess second;
};

TEST_F(ControllerSmoke, WelcomeSingleInstanceDocumentAndQuit) {
    // What an earlier run left in the staging area.
    QDir staging(environment.value(QStringLiteral("XDG_CACHE_HOME")) + QStringLiteral("/Scene Tandrel"));
    for (const char* name : {"Media-Leftover", "Media-PersistentCache"}) {
        ASSERT_TRUE(staging.mkpath(QString::fromLatin1(name)));
        QFile file(staging.filePath(QString::fromLatin1(name) + QStringLiteral("/clip.mov")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(mediaFolders().size(), 2);

    // A display that another X server on this machine took from us is replaced, and the controller
    // started again on the new one.
    QString welcome;
    for (int attempt = 0; attempt < 3 && welcome.isEmpty(); ++attempt) {
        if (attempt > 0)
            display().restart();
        environment.insert(QStringLiteral("DISPLAY"), display().name());
        start(first);
        ASSERT_TRUE(eventually([&] {
            return first.waitForFinished(0) ||
                   !(welcome = visibleWindow(QStringLiteral("Welcome to Scene Tandrel"))).isEmpty();
        }));
    }
    ASSERT_EQ(first.state(), QProcess::Running) << "ended with " << first.exitCode();

    start(second);
    QString alert;
    ASSERT_TRUE(eventually([&] {
        return !(alert = visibleWindow(
                     QStringLiteral("Only one copy of Scene Tandrel can be running at a time.")))
                    .isEmpty();
    }));
    pressKeys(alert, QStringLiteral("Return"));
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    pressKeys(welcome, QStringLiteral("ctrl+n"));
    EXPECT_TRUE(eventually([&] { return !visibleWindow(QStringLiteral("Untitled")).isEmpty(); }));

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(mediaFolders(), QStringList());
}

} // namespace

// The controller as started by a user (on a virtual X display, driven with xdotool), with a fresh settings
// folder: it shows the welcome window; a second copy shows the single-instance alert and ends with status 0
// while the first keeps running; a new document opens its window; quitting ends with status 0 and leaves no
// "Media-" folder.
#include "document/DocumentTypes.h"
#include "document/SceneDocument.h"
#include "media/StagingArea.h"
#include "model/Composition.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/foundation/coding/Coding.h"
#include "model/foundation/coding/PropertyList.h"
#include "model/records/PlayerData.h"
#include "model/records/SlideState.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "support/VirtualDisplay.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <map>

namespace {

using tandrel::eventually;

tandrel::VirtualDisplay& display() {
    static tandrel::VirtualDisplay shared("1280x800x24");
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

    void start(QProcess& process, const QStringList& documents = {}) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        // Scans for players stay on the loopback.
        process.start(QStringLiteral(SCENE_TANDREL),
                      QStringList{QStringLiteral("-GatewayBroadcastAddress"), QStringLiteral("127.0.0.1")} +
                          documents);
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

// Saves the document as the package `name` in `folder` and closes it; answers the package's path.
QString savePackage(tandrel::SceneDocument& document, const QString& folder, const QString& name) {
    const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') +
                         QString::fromUtf8(tandrel::scenePackageExtension.data());
    document.save(path.toStdString(), tandrel::DocumentType::scenePackage,
                  tandrel::SceneDocument::SaveOperation::saveAs);
    document.close();
    return path;
}

// A scene package of one group with three slides, written by the document layer itself.
QString makePackage(const QString& folder, const QString& name) {
    tandrel::FakeMainThread mainThread;
    tandrel::setStagingArea((folder + QStringLiteral("/staging")).toStdString());
    auto document = tandrel::SceneDocument::make();
    auto& scene = *document->scene();
    if (scene.groups().empty())
        scene.addGroup("Stage", 0, true, nullptr);
    scene.insertPlayer(tandrel::PlayerData{}, scene.groups().front(), false, nullptr);
    auto composition = scene.groups().front()->composition();
    for (int slide = 1; composition->slides().size() < 3; ++slide)
        composition->insertSlide("S" + std::to_string(slide), tandrel::SlideState{},
                                 composition->items().size(), nullptr);
    return savePackage(*document, folder, name);
}

tandrel::Json sceneTree(const QString& package) {
    QFile file(package + QStringLiteral("/Scene.plist"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return tandrel::parsePlist(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
}

QDateTime modified(const QString& package) {
    return QFileInfo(package + QStringLiteral("/Scene.plist")).lastModified();
}

// The document window of a running controller: the package given on the command line opens in it; going to
// the next slide from the menu edits the scene; closing then asks to save (Cancel keeps the window); the
// saved package re-opens equal to what was saved.
TEST_F(ControllerSmoke, DocumentWindowOpensEditsAsksAndSaves) {
    const QString package = makePackage(folder.path(), QStringLiteral("Show"));
    start(first, {package});
    QString window;
    ASSERT_TRUE(eventually([&] { return !(window = visibleWindow(QStringLiteral("Show"))).isEmpty(); }));
    const auto original = sceneTree(package);

    pressKeys(window, QStringLiteral("ctrl+Right")); // Playback ▸ Go to Next Slide
    ASSERT_TRUE(eventually([&] { return !visibleWindow(QStringLiteral("Show*")).isEmpty(); }))
        << "the slide change shows as an unsaved edit";

    pressKeys(window, QStringLiteral("ctrl+w"));
    QString question;
    ASSERT_TRUE(eventually([&] {
        return !(question = visibleWindow(
                     QStringLiteral("Do you want to save the changes made to the document “Show”?")))
                    .isEmpty();
    }));
    pressKeys(question, QStringLiteral("Escape")); // Cancel
    ASSERT_TRUE(eventually([&] {
        return visibleWindow(QStringLiteral("Do you want to save the changes made to the document “Show”?"))
            .isEmpty();
    }));
    EXPECT_FALSE(visibleWindow(QStringLiteral("Show*")).isEmpty()) << "Cancel keeps the window";
    EXPECT_EQ(sceneTree(package), original) << "nothing was written";

    const QDateTime before = modified(package);
    pressKeys(window, QStringLiteral("ctrl+s"));
    ASSERT_TRUE(eventually([&] { return !visibleWindow(QStringLiteral("Show")).isEmpty(); }));
    ASSERT_TRUE(eventually([&] { return modified(package) != before; }));
    const auto saved = sceneTree(package);
    EXPECT_NE(saved, original);

    pressKeys(window, QStringLiteral("ctrl+q"));
    ASSERT_TRUE(first.waitForFinished(20000));

    // Re-opened and saved again unchanged, the package holds the same tree.
    start(first, {package});
    ASSERT_TRUE(eventually([&] { return !(window = visibleWindow(QStringLiteral("Show"))).isEmpty(); }));
    const QDateTime reopened = modified(package);
    pressKeys(window, QStringLiteral("ctrl+s"));
    ASSERT_TRUE(eventually([&] { return modified(package) != reopened; }));
    EXPECT_EQ(sceneTree(package), saved);
    pressKeys(window, QStringLiteral("ctrl+q"));
    ASSERT_TRUE(first.waitForFinished(20000));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Files that cannot simply open: a damaged package gets an error that names it, one from a newer format the
// question whether to downgrade a copy, a gamma tool's file opens as an untitled import; none is written to.
TEST_F(ControllerSmoke, DamagedNewerAndGammaToolFilesExplainAskOrImportAndWriteNothing) {
    const QString extension = QString::fromUtf8(tandrel::scenePackageExtension.data());
    const QString broken = folder.path() + QStringLiteral("/Broken.") + extension;
    QDir().mkpath(broken);
    writeFile(broken + QStringLiteral("/Scene.plist"), "not a property list");
    const QString future = makePackage(folder.path(), QStringLiteral("Future"));
    auto tree = sceneTree(future);
    tree["formatVersion"] = 99;
    const auto bytes = tandrel::plistBytes(tree, tandrel::PlistFormat::binary);
    writeFile(future + QStringLiteral("/Scene.plist"),
              QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    const QByteArray brokenBefore = readFile(broken + QStringLiteral("/Scene.plist"));
    const QByteArray futureBefore = readFile(future + QStringLiteral("/Scene.plist"));

    // A gamma tool's file is imported into an untitled document under its name.
    const QString curves =
        folder.path() + QStringLiteral("/Curves.") + QString::fromUtf8(tandrel::gammaToolExtension.data());
    const auto curvesBytes = tandrel::plistBytes(tandrel::Json::object(), tandrel::PlistFormat::xml);
    writeFile(curves,
              QByteArray(reinterpret_cast<const char*>(curvesBytes.data()), qsizetype(curvesBytes.size())));
    const QByteArray curvesBefore = readFile(curves);

    start(first, {broken, future, curves});
    QString alert;
    const QString error =
        QStringLiteral("The document “Broken.") + extension + QStringLiteral("” could not be opened.");
    ASSERT_TRUE(eventually([&] { return !(alert = visibleWindow(error)).isEmpty(); }));
    pressKeys(alert, QStringLiteral("Return"));
    const QString question = QStringLiteral("Downgrade “Future” to current document format?");
    ASSERT_TRUE(eventually([&] { return !(alert = visibleWindow(question)).isEmpty(); }));
    pressKeys(alert, QStringLiteral("Escape")); // Cancel
    ASSERT_TRUE(eventually([&] { return visibleWindow(question).isEmpty(); }));
    EXPECT_TRUE(visibleWindow(QStringLiteral("Future")).isEmpty()) << "a cancelled downgrade opens nothing";
    EXPECT_TRUE(eventually([&] { return !visibleWindow(QStringLiteral("Curves")).isEmpty(); }));

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(readFile(broken + QStringLiteral("/Scene.plist")), brokenBefore);
    EXPECT_EQ(readFile(future + QStringLiteral("/Scene.plist")), futureBefore);
    EXPECT_EQ(readFile(curves), curvesBefore);
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.") + extension}, QDir::Dirs).size(), 2)
        << "no copy was written";
}

// A scene package whose groups and players are named as `groups` gives them (a group's name, then
// its players' names).
QString makeShowPackage(const QString& folder, const QString& name,
                        const std::vector<std::vector<std::string>>& groups) {
    tandrel::FakeMainThread mainThread;
    tandrel::setStagingArea((folder + QStringLiteral("/staging")).toStdString());
    auto document = tandrel::SceneDocument::make();
    auto& scene = *document->scene();
    for (const auto& group : groups) {
        scene.insertGroup(tandrel::PlayerGroup::makeRecord(group.front()), 0, true, nullptr);
        for (std::size_t player = 1; player < group.size(); ++player) {
            tandrel::PlayerData record;
            record.name = group[player];
            scene.insertPlayer(record, scene.groups().back(), false, nullptr);
        }
    }
    scene.removeGroup(0, nullptr);
    return savePackage(*document, folder, name);
}

// The saved scene's groups, each its name followed by its players' names.
std::vector<std::vector<std::string>> savedGroups(const QString& package) {
    const auto tree = sceneTree(package);
    std::vector<std::vector<std::string>> groups;
    if (!tree.is_object() || !tree.contains("groups"))
        return groups;
    for (const auto& group : tree["groups"]) {
        groups.push_back({group["group"].value("name", std::string())});
        for (const auto& screen : group["screens"])
            groups.back().push_back(screen.value("name", std::string()));
    }
    return groups;
}

void setWindowPlace(const QString& window, int x, int y, int width, int height) {
    xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), window, QString::number(width),
             QString::number(height)});
    xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), window, QString::number(x),
             QString::number(y)});
}

// The whole virtual screen, as the user sees it.
QImage screenshot() {
    static int argc = 1;
    static char name[] = "controller_smoke_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", display().name().toUtf8());
        return new QGuiApplication(argc, argv);
    }();
    (void)application;
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// The player list of two open documents placed side by side: a screen deleted with the Delete key and
// brought back with Ctrl+Z, a group copied from one document and pasted into the other with its screen; the
// saved package holds the tree the list showed. (Drags are driven in the list's own tests: under Xvfb
// without a window manager, a drag started with xdotool never reaches its target.)
TEST_F(ControllerSmoke, PlayerListDeletesUndoesCopiesAndPastesBetweenDocuments) {
    const QString alpha = makeShowPackage(folder.path(), QStringLiteral("Alpha"),
                                          {{"Stage", "Left", "Right"}, {"Hall", "Side"}});
    const QString beta = makeShowPackage(folder.path(), QStringLiteral("Beta"), {{"Foyer", "Door"}});
    start(first, {alpha, beta});
    QString alphaWindow, betaWindow;
    ASSERT_TRUE(eventually([&] {
        alphaWindow = visibleWindow(QStringLiteral("Alpha"));
        betaWindow = visibleWindow(QStringLiteral("Beta"));
        return !alphaWindow.isEmpty() && !betaWindow.isEmpty();
    }));
    setWindowPlace(alphaWindow, 0, 0, 640, 760);
    setWindowPlace(betaWindow, 640, 0, 640, 760);
    // The lists' rows are 40 pixels high, the first centred 105 pixels below the window's top.
    auto rowPoint = [](int windowX, int row) { return QPoint(windowX + 100, 105 + 40 * row); };
    auto click = [&](const QString& window, QPoint at) {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    };
    const QString edited = QStringLiteral("Alpha*");

    click(alphaWindow, rowPoint(0, 2)); // Right
    pressKeys(alphaWindow, QStringLiteral("Delete"));
    ASSERT_TRUE(eventually([&] { return !visibleWindow(edited).isEmpty(); })) << "the delete is an edit";
    pressKeys(alphaWindow, QStringLiteral("ctrl+z")); // the saved tree shows Right back

    click(betaWindow, rowPoint(640, 0)); // Foyer
    pressKeys(betaWindow, QStringLiteral("ctrl+c"));
    click(alphaWindow, rowPoint(0, 3)); // Hall
    pressKeys(alphaWindow, QStringLiteral("ctrl+v"));

    const QDateTime before = modified(alpha);
    pressKeys(alphaWindow, QStringLiteral("ctrl+s"));
    ASSERT_TRUE(eventually([&] { return modified(alpha) != before; }));
    EXPECT_EQ(savedGroups(alpha), (std::vector<std::vector<std::string>>{
                                      {"Stage", "Left", "Right"}, {"Hall", "Side"}, {"Foyer", "Door"}}));
    screenshot().save(folder.path() + QStringLiteral("/player-list.png"));
    if (qEnvironmentVariableIsSet("TANDREL_SCREENSHOT"))
        screenshot().save(qEnvironmentVariable("TANDREL_SCREENSHOT"));

    pressKeys(alphaWindow, QStringLiteral("ctrl+q"));
    ASSERT_TRUE(first.waitForFinished(20000));
}

} // namespace

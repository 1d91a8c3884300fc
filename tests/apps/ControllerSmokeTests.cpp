// The controller as started by a user (on a virtual X display, driven with xdotool), with a fresh settings
// folder: it shows the welcome window, and shows it again whenever no document is open; a second copy shows
// the single-instance alert and ends with status 0 while the first keeps running; documents open from the
// command line and the open dialog, edit, save and answer the web remote; quitting ends with status 0 and
// leaves no "Media-" folder, and so does SIGTERM, which keeps unsaved edits without asking; files dragged
// from another program onto the layer list become layers of the document.
#include "document/DocumentTypes.h"
#include "document/SceneDocument.h"
#include "media/StagingArea.h"
#include "model/Composition.h"
#include "model/Cue.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/foundation/coding/Coding.h"
#include "model/foundation/coding/PropertyList.h"
#include "model/records/CueMarkState.h"
#include "model/records/PlayerData.h"
#include "model/records/SlideState.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "support/OperatorInput.h"
#include "support/PortHolder.h"
#include "support/RawHTTPClient.h"
#include "support/VideoClips.h"
#include "support/VirtualDisplay.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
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

// An operator's input on the shared display unless another is named.
QString xdotool(const QStringList& arguments, const QString& on = display().name()) {
    return tandrel::test::xdotool(arguments, on);
}

QString visibleWindow(const QString& name, const QString& on = display().name()) {
    return tandrel::test::visibleWindow(name, on);
}

void pressKeys(const QString& window, const QString& keys, const QString& on = display().name()) {
    tandrel::test::pressKeys(window, keys, on);
}

class ControllerSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_FALSE(display().name().isEmpty()) << "Xvfb did not start";
        QDir root(folder.path());
        for (const char* name : {"config", "cache", "data", "runtime", "home"})
            root.mkpath(QString::fromLatin1(name));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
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

    // `arguments`: documents to open and "-key value" settings.
    void start(QProcess& process, const QStringList& arguments = {}) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        // Scans for players stay on the loopback.
        process.start(QStringLiteral(SCENE_TANDREL),
                      QStringList{QStringLiteral("-GatewayBroadcastAddress"), QStringLiteral("127.0.0.1")} +
                          arguments);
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

// A scene package of one group with three slides, written by the document layer itself; each cue
// given is marked before the slide after the first.
struct PackageCue {
    std::string identifier;
    std::string name;
};
QString makePackage(const QString& folder, const QString& name, const std::vector<PackageCue>& cues = {}) {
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
    for (const auto& cue : cues) {
        scene.insertCue(cue.identifier, cue.name, scene.cues().size(), true, nullptr);
        composition->insertCueMark(cue.identifier, tandrel::CueMarkState{}, composition->items().size() - 2,
                                   nullptr);
    }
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

// The web remote of a running controller serves the open document: its page lists the document's cues, and a
// cue performed through it moves the group to the slide after the cue's mark, as the window shows.
TEST_F(ControllerSmoke, TheWebRemoteListsAndPerformsTheDocumentsCues) {
    const QString package = makePackage(folder.path(), QStringLiteral("Show"), {{"Q7kfX2a", "Finale"}});
    // Off the well-known port, which another controller on this machine may hold.
    const std::uint16_t port = tandrel::freeProgramPort();
    ASSERT_NE(port, 0);
    start(first, {QStringLiteral("-MediaServerPort"), QString::number(port), package});
    QString window;
    ASSERT_TRUE(eventually([&] { return !(window = visibleWindow(QStringLiteral("Show"))).isEmpty(); }));

    std::optional<tandrel::RawHTTPResponse> page;
    ASSERT_TRUE(eventually([&] { return (page = tandrel::rawHTTPRequest(port, "GET", "/")).has_value(); }));
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<h1>Show</h1>"), std::string::npos) << page->body;
    EXPECT_NE(page->body.find("<b>Finale</b>"), std::string::npos) << page->body;

    auto performed = tandrel::rawHTTPRequest(port, "POST", "/api/cue/Q7kfX2a");
    ASSERT_TRUE(performed);
    EXPECT_EQ(performed->status, 200);
    EXPECT_NE(performed->body.find("Performed cue Finale."), std::string::npos) << performed->body;
    EXPECT_TRUE(eventually([&] { return !visibleWindow(QStringLiteral("Show*")).isEmpty(); }))
        << "the group moved to the cue's slide";
    auto unknown = tandrel::rawHTTPRequest(port, "POST", "/api/cue/nothing");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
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

// Where a window is and how large, as the texts x, y, width and height (empty when unknown).
QStringList windowGeometry(const QString& window, const QString& on = display().name()) {
    const QRect place = tandrel::test::windowRect(window, on);
    if (place.isNull())
        return {};
    return {QString::number(place.x()), QString::number(place.y()), QString::number(place.width()),
            QString::number(place.height())};
}

// The controller never leaves the operator without a window: a cancelled open dialog and a recent document
// that is gone bring the welcome window back; the open dialog opens a scene package (a folder) as the
// document instead of walking into it.
TEST_F(ControllerSmoke, TheWelcomeWindowComesBackAndTheOpenDialogOpensPackages) {
    const QString package = makePackage(folder.path(), QStringLiteral("Show"));
    const QString gone =
        folder.path() + QStringLiteral("/Gone.") + QString::fromUtf8(tandrel::scenePackageExtension.data());
    QDir(environment.value(QStringLiteral("XDG_CONFIG_HOME"))).mkpath(QStringLiteral("Tandrel"));
    writeFile(environment.value(QStringLiteral("XDG_CONFIG_HOME")) +
                  QStringLiteral("/Tandrel/scene-tandrel.json"),
              QStringLiteral("{\"RecentDocuments\": [\"%1\"]}").arg(gone).toUtf8());
    start(first);
    const QString title = QStringLiteral("Welcome to Scene Tandrel");
    QString welcome;
    ASSERT_TRUE(eventually([&] { return !(welcome = visibleWindow(title)).isEmpty(); }));

    QString dialog;
    pressKeys(welcome, QStringLiteral("ctrl+o"));
    ASSERT_TRUE(
        eventually([&] { return !(dialog = visibleWindow(QStringLiteral("Open Scene"))).isEmpty(); }));
    pressKeys(dialog, QStringLiteral("Escape"));
    EXPECT_TRUE(eventually([&] { return !(welcome = visibleWindow(title)).isEmpty(); }))
        << "a cancelled open shows the welcome window again";

    // A double-click on the recent document that is gone.
    const QStringList geometry = windowGeometry(welcome);
    ASSERT_EQ(geometry.size(), 4);
    const int x = geometry[0].toInt() + geometry[2].toInt() * 7 / 10;
    const int y = geometry[1].toInt() + 50;
    xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
    QString alert;
    ASSERT_TRUE(eventually([&] {
        return !(alert = visibleWindow(QStringLiteral("The document “Gone.") +
                                       QString::fromUtf8(tandrel::scenePackageExtension.data()) +
                                       QStringLiteral("” could not be opened.")))
                    .isEmpty();
    }));
    pressKeys(alert, QStringLiteral("Return"));
    EXPECT_TRUE(eventually([&] { return !(welcome = visibleWindow(title)).isEmpty(); }))
        << "a recent document that could not be opened shows the welcome window again";
    ASSERT_EQ(first.state(), QProcess::Running);

    pressKeys(welcome, QStringLiteral("ctrl+o"));
    ASSERT_TRUE(
        eventually([&] { return !(dialog = visibleWindow(QStringLiteral("Open Scene"))).isEmpty(); }));
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), package});
    pressKeys(dialog, QStringLiteral("Return"));
    QString window;
    ASSERT_TRUE(eventually([&] { return !(window = visibleWindow(QStringLiteral("Show"))).isEmpty(); }))
        << "the package opens as the document";

    // Closing the last document brings the welcome window back; closing that ends the program.
    pressKeys(window, QStringLiteral("ctrl+w"));
    ASSERT_TRUE(eventually([&] { return !(welcome = visibleWindow(title)).isEmpty(); }));
    pressKeys(welcome, QStringLiteral("ctrl+w"));
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

// Terminated (SIGTERM) with an edit not yet saved, the controller writes it in place without asking and ends,
// emptying the staging area; terminated while a start-up alert waits for an answer, it ends all the same.
TEST_F(ControllerSmoke, TerminationKeepsTheEditsAndEndsAlsoDuringAStartUpAlert) {
    const QString package = makePackage(folder.path(), QStringLiteral("Show"));
    start(first, {package});
    QString window;
    ASSERT_TRUE(eventually([&] { return !(window = visibleWindow(QStringLiteral("Show"))).isEmpty(); }));
    const auto original = sceneTree(package);
    pressKeys(window, QStringLiteral("ctrl+Right")); // an edit
    ASSERT_TRUE(eventually([&] { return !visibleWindow(QStringLiteral("Show*")).isEmpty(); }));

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(20000)) << "a save question held the controller";
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_NE(sceneTree(package), original) << "the edit was written in place";
    EXPECT_EQ(mediaFolders(), QStringList());

    const QString extension = QString::fromUtf8(tandrel::scenePackageExtension.data());
    const QString broken = folder.path() + QStringLiteral("/Broken.") + extension;
    QDir().mkpath(broken);
    writeFile(broken + QStringLiteral("/Scene.plist"), "not a property list");
    start(first, {broken});
    ASSERT_TRUE(eventually([&] {
        return !visibleWindow(QStringLiteral("The document “Broken.") + extension +
                              QStringLiteral("” could not be opened."))
                    .isEmpty();
    }));
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(20000)) << "the signal was lost to the alert";
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

// On a screen smaller than the windows would like (1280 × 720), the document window and Preferences open
// wholly on it.
TEST_F(ControllerSmoke, WindowsOpenWhollyOnASmallScreen) {
    tandrel::VirtualDisplay small(QStringLiteral("1280x720x24"));
    ASSERT_FALSE(small.name().isEmpty()) << "Xvfb did not start";
    environment.insert(QStringLiteral("DISPLAY"), small.name());
    const QString package = makePackage(folder.path(), QStringLiteral("Show"));
    start(first, {package});
    QString window;
    ASSERT_TRUE(eventually(
        [&] { return !(window = visibleWindow(QStringLiteral("Show"), small.name())).isEmpty(); }));
    auto onScreen = [&](const QString& shown) {
        QStringList geometry;
        if (!eventually([&] { return (geometry = windowGeometry(shown, small.name())).size() == 4; }))
            return QStringLiteral("no geometry");
        const QRect frame(geometry[0].toInt(), geometry[1].toInt(), geometry[2].toInt(), geometry[3].toInt());
        return QRect(0, 0, 1280, 720).contains(frame) ? QString() : geometry.join(QLatin1Char(' '));
    };
    EXPECT_EQ(onScreen(window), QString());

    pressKeys(window, QStringLiteral("ctrl+comma"), small.name());
    QString preferences;
    ASSERT_TRUE(eventually([&] {
        for (const char* title : {"General", "Networking", "Diagnostics", "Updates"})
            if (!(preferences = visibleWindow(QString::fromLatin1(title), small.name())).isEmpty())
                return true;
        return false;
    }));
    EXPECT_EQ(onScreen(preferences), QString());

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));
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

// Every JSON object inside `tree` that has `key`, depth first.
void objectsWithKey(const tandrel::Json& tree, const std::string& key, std::vector<tandrel::Json>& found) {
    if (tree.is_object() && tree.contains(key))
        found.push_back(tree);
    if (tree.is_object() || tree.is_array())
        for (const auto& child : tree)
            objectsWithKey(child, key, found);
}

// Where a window is on the display, as a rectangle (empty when xdotool cannot tell).
QRect windowRect(const QString& window) {
    return tandrel::test::windowRect(window, display().name());
}

// The layer list of a running controller: two pictures and a video dragged from another program onto the
// list's empty area become base layers of the current slide; the space bar makes the first of them the one
// the players show, Delete removes the second, undo brings it back, and the saved package holds the three
// layers with their files in its "Media" folder. A screenshot of the list with its video layer shown is kept
// beside the test's output.
TEST_F(ControllerSmoke, LayerListTakesDroppedFilesEditsUndoesAndSaves) {
    const auto clip = tandrel::sharedClip("Clip.mov", "testsrc=duration=2:size=160x90:rate=25");
    if (!clip)
        GTEST_SKIP() << "no ffmpeg to make the clip";
    const QString package = makePackage(folder.path(), QStringLiteral("Show"));
    QStringList files;
    for (const char* name : {"Red", "Green"}) {
        files << folder.path() + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png");
        QImage picture(64, 36, QImage::Format_RGB32);
        picture.fill(QColor(QString::fromLatin1(name).toLower()));
        ASSERT_TRUE(picture.save(files.back()));
    }
    files << QString::fromStdString(clip->string());

    start(first, {package});
    QString window;
    ASSERT_TRUE(eventually([&] { return !(window = visibleWindow(QStringLiteral("Show"))).isEmpty(); }));
    const QRect area = windowRect(window);
    // The empty area of the layer list, the second pane, below its rows.
    const QString listX = QString::number(area.x() + 320);
    const QString listY = QString::number(area.y() + area.height() - 80);

    QProcess source;
    source.setProcessEnvironment(environment);
    source.start(QStringLiteral(DRAG_SOURCE), QStringList{QStringLiteral("drag")} + files);
    QString dragWindow;
    ASSERT_TRUE(
        eventually([&] { return !(dragWindow = visibleWindow(QStringLiteral("Drag Source"))).isEmpty(); }));
    const QRect from = windowRect(dragWindow);
    QByteArray said;
    auto hasSaid = [&](const char* line) {
        source.waitForReadyRead(100);
        said += source.readAllStandardOutput();
        return said.contains(line);
    };
    xdotool({QStringLiteral("mousemove"), QString::number(from.x() + from.width() / 2),
             QString::number(from.y() + from.height() / 2)});
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    ASSERT_TRUE(eventually([&] { return hasSaid("dragging"); }));
    // The pointer goes over the list, nudged until the list answers that it takes the files.
    int nudge = 0;
    ASSERT_TRUE(eventually([&] {
        xdotool({QStringLiteral("mousemove"), QString::number(listX.toInt() + nudge % 3), listY});
        ++nudge;
        return hasSaid("accepts 1");
    })) << said.toStdString();
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(eventually([&] { return hasSaid("dropped"); })) << "the drag did not end";
    ASSERT_TRUE(eventually([&] { return !visibleWindow(QStringLiteral("Show*")).isEmpty(); }))
        << "the drop changed nothing";
    source.kill();
    source.waitForFinished(5000);

    // A click on the first row (under the two section titles) selects it and focuses the list; the
    // first click after a drop from another program only takes the pointer back from the drag.
    const int firstRowY = area.y() + 150, rowHeight = 44;
    for (int click = 0; click < 2; ++click) {
        xdotool({QStringLiteral("mousemove"), listX, QString::number(firstRowY + click)});
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }
    // Keys pressed at once may land in one undo step: each step is saved before the next.
    auto pressAndSave = [&](std::initializer_list<const char*> keys) {
        const QDateTime before = modified(package);
        for (const char* key : keys)
            pressKeys(window, QString::fromLatin1(key));
        pressKeys(window, QStringLiteral("ctrl+s"));
        return eventually([&] { return modified(package) != before; });
    };
    ASSERT_TRUE(pressAndSave({"space"}));
    ASSERT_TRUE(pressAndSave({"Down", "Delete"}));
    ASSERT_TRUE(pressAndSave({"ctrl+z"}));

    std::vector<tandrel::Json> slides;
    objectsWithKey(sceneTree(package), "bases", slides);
    ASSERT_FALSE(slides.empty());
    const tandrel::Json& slide = slides.front();
    ASSERT_EQ(slide["bases"].size(), 3u) << slide.dump();
    std::vector<std::string> names, media;
    for (const auto& identifier : slide["bases"]) {
        const auto& layer = slide["base"][identifier.get<std::string>()];
        names.push_back(layer["name"].get<std::string>());
        media.push_back(layer["media"].get<std::string>());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Red", "Green", "Clip"}));
    for (const auto& name : media)
        EXPECT_TRUE(QFileInfo::exists(package + QStringLiteral("/Media/") + QString::fromStdString(name)))
            << name;
    EXPECT_NE(slide["baseSelection"].dump().find(slide["bases"][0].get<std::string>()), std::string::npos)
        << "the space bar made the first layer the shown one: " << slide["baseSelection"].dump();

    // The video shown again, for the screenshot.
    xdotool({QStringLiteral("mousemove"), listX, QString::number(firstRowY + 2 * rowHeight)});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    pressKeys(window, QStringLiteral("space"));
    const QString shot = QDir::currentPath() + QStringLiteral("/layer-list.png");
    // The preview in the middle of the window shows the playing clip's colour bars, not a blank pane,
    // once the clip has started again.
    int coloured = 0;
    EXPECT_TRUE(eventually([&] {
        if (!display().runClient(QStringLiteral(DRAG_SOURCE), {QStringLiteral("shot"), shot}))
            return false;
        const QImage screen(shot);
        coloured = 0;
        for (int y = screen.height() * 45 / 100; y < screen.height() * 65 / 100; ++y)
            for (int x = screen.width() * 38 / 100; x < screen.width() * 62 / 100; ++x)
                coloured += screen.pixelColor(x, y).hsvSaturation() > 128 ? 1 : 0;
        return coloured > 1000;
    })) << "the preview shows no picture: "
        << coloured << " coloured pixels";
    ASSERT_TRUE(pressAndSave({}));
    pressKeys(window, QStringLiteral("ctrl+q"));
    EXPECT_TRUE(first.waitForFinished(20000));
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

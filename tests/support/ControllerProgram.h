#pragma once
// For end-to-end tests of the controller program: a virtual X display shared by the tests of one
// executable, xdotool to find windows, press keys and read where windows are, a fixture that starts
// `scene-tandrel` (the including target defines SCENE_TANDREL as its path) with a fresh settings
// folder and asks it where its widgets are (by objectName, see ProgramWidgets.h), and scene
// packages made and read by the document layer itself. Files are dropped and
// screenshots saved through the DRAG_SOURCE helper program where the test target defines it.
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
#include "support/FreshUser.h"
#include "support/ManualMainQueue.h"
#include "support/PortHolder.h"
#include "support/ProgramProgress.h"
#include "support/ProgramWidgets.h"
#include "support/TestOutput.h"
#include "support/VirtualDisplay.h"
#include "support/XdoTool.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace tandrel::test {

inline tandrel::VirtualDisplay& display() {
    static tandrel::VirtualDisplay shared("1280x800x24");
    return shared;
}

inline QString xdotool(const QStringList& arguments, const QString& on = display().name()) {
    return tandrel::xdotool(arguments, on);
}

inline QString visibleWindow(const QString& name, const QString& on = display().name()) {
    return tandrel::visibleWindow(name, on);
}

inline void pressKeys(const QString& window, const QString& keys, const QString& on = display().name()) {
    tandrel::pressKeys(window, keys, on);
}

inline void movePointer(QPoint at, const QString& on = display().name()) {
    tandrel::movePointer(at, on);
}

inline void doubleClick(const QString& on = display().name()) {
    tandrel::doubleClick(on);
}

inline void click(int x, int y, const char* button = "1") {
    xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
             QString::fromLatin1(button)});
}

class ControllerProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_FALSE(display().name().isEmpty()) << "Xvfb did not start";
        environment = tandrel::freshUserEnvironment(folder.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display().name());
    }

    // A controller still running is ended as a signal ends it, and must end cleanly.
    void TearDown() override {
        for (auto* process : {&first, &second})
            endProgram(*process);
    }

    // `arguments`: documents to open and "-key value" settings; its output goes where `channels`
    // says (the test's own unless it reads it). Scans for players stay on the loopback; the media
    // server, the gateway and the scans take ports of their own unless `arguments` name them, so that
    // the controllers of tests run side by side (or one the user runs) never meet on the well-known
    // ones.
    void start(QProcess& process, const QStringList& arguments = {},
               QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels) {
        process.setProcessEnvironment(programEnvironment(process));
        process.setProcessChannelMode(channels);
        QStringList line{QStringLiteral("-GatewayBroadcastAddress"), QStringLiteral("127.0.0.1")};
        for (const char* setting : {"-MediaServerPort", "-ControllerGatewayPort", "-PlayerPort"})
            if (!arguments.contains(QString::fromLatin1(setting))) {
                const std::uint16_t port = freeProgramPort();
                ASSERT_NE(port, 0);
                line << QString::fromLatin1(setting) << QString::number(port);
            }
        process.start(QStringLiteral(SCENE_TANDREL), line + arguments);
        ASSERT_TRUE(programStarted(process));
    }

    // As `start`, with the media server and the gateway on free ports instead of their well-known
    // ones, which another controller on this machine may hold; the gateway's into `gatewayPort`.
    void startOnFreePort(QProcess& process, const QStringList& arguments,
                         std::uint16_t* gatewayPort = nullptr) {
        const std::uint16_t mediaPort = freeProgramPort();
        const std::uint16_t ownGatewayPort = freeProgramPort();
        ASSERT_NE(mediaPort, 0);
        ASSERT_NE(ownGatewayPort, 0);
        if (gatewayPort)
            *gatewayPort = ownGatewayPort;
        start(process,
              QStringList{QStringLiteral("-MediaServerPort"), QString::number(mediaPort),
                          QStringLiteral("-ControllerGatewayPort"), QString::number(ownGatewayPort)} +
                  arguments);
    }

    // The test's environment, with the socket on which the program started in `process` answers
    // where its widgets are.
    QProcessEnvironment programEnvironment(QProcess& process) {
        auto withProbe = environment;
        withProbe.insert(QStringLiteral("TANDREL_WIDGET_PROBE"), widgets(process).path());
        return withProbe;
    }

    // Where the widgets of the program started in `process` are (the first program's by default).
    ProgramWidgets& widgets(QProcess& process) {
        auto found = programWidgets.find(&process);
        if (found == programWidgets.end())
            found = programWidgets
                        .try_emplace(&process,
                                     folder.path() +
                                         QStringLiteral("/widgets-%1.socket").arg(programWidgets.size()),
                                     display().name(), process)
                        .first;
        return found->second;
    }
    ProgramWidgets& widgets() { return widgets(first); }

    // Waits for `condition` for as long as the started programs work towards it (their CPU time or
    // their widget probes' answers change, see ProgramProgress.h); fails with what it last saw of them.
    template <class Condition>::testing::AssertionResult programsReach(Condition condition) {
        return eventuallyWhileProgressing(condition, [&] {
            std::string seen = "first " + widgets(first).progress();
            if (second.state() != QProcess::NotRunning)
                seen += "; second " + widgets(second).progress();
            for (const QProcess* player : watchedPlayers)
                seen += "; player " + processCpuTime(player->processId());
            return seen;
        });
    }

    // Waits for the program started in `process` (the first by default) to show the window titled
    // exactly `name` (into `window`), for as long as it makes progress.
    ::testing::AssertionResult windowShown(const QString& name, QString& window, QProcess& process) {
        return tandrel::windowShown(name, display().name(), process.processId(), window);
    }
    ::testing::AssertionResult windowShown(const QString& name, QString& window) {
        return windowShown(name, window, first);
    }
    ::testing::AssertionResult windowShown(const QString& name) {
        QString window;
        return windowShown(name, window, first);
    }

    // Alerts are titled with the program's name, their message in the text.
    static QString alertTitle() { return QStringLiteral("Scene Tandrel"); }
    // The shown alert of the program started in `process` whose message is `text`; empty while none
    // such is shown.
    QString visibleAlert(const QString& text, QProcess& process) {
        const QString window = visibleWindow(alertTitle());
        if (window.isEmpty() || widgets(process).text(QStringLiteral("alert/qt_msgbox_label")) != text)
            return {};
        return window;
    }
    QString visibleAlert(const QString& text) { return visibleAlert(text, first); }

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
    // The players the test started, whose work the waits watch as well.
    std::vector<const QProcess*> watchedPlayers;
    std::map<const QProcess*, ProgramWidgets> programWidgets;
};

// Saves the document as the package `name` in `folder` and closes it; answers the package's path.
inline QString savePackage(tandrel::SceneDocument& document, const QString& folder, const QString& name) {
    const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') +
                         QString::fromUtf8(tandrel::scenePackageExtension.data());
    document.save(path.toStdString(), tandrel::DocumentType::scenePackage,
                  tandrel::SceneDocument::SaveOperation::saveAs);
    document.close();
    return path;
}

// A scene package of one group with three slides and `screen`, written by the document layer
// itself; each cue given is marked before the slide after the first.
struct PackageCue {
    std::string identifier;
    std::string name;
};
inline QString makePackage(const QString& folder, const QString& name,
                           const std::vector<PackageCue>& cues = {}, const tandrel::PlayerData& screen = {}) {
    tandrel::FakeMainThread mainThread;
    tandrel::setStagingArea((folder + QStringLiteral("/staging")).toStdString());
    auto document = tandrel::SceneDocument::make();
    auto& scene = *document->scene();
    if (scene.groups().empty())
        scene.addGroup("Stage", 0, true, nullptr);
    scene.insertPlayer(screen, scene.groups().front(), false, nullptr);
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

inline tandrel::Json sceneTree(const QString& package) {
    QFile file(package + QStringLiteral("/Scene.plist"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return tandrel::parsePlist(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
}

inline QDateTime modified(const QString& package) {
    return QFileInfo(package + QStringLiteral("/Scene.plist")).lastModified();
}

inline QStringList windowGeometry(const QString& window, const QString& on = display().name()) {
    const QRect place = tandrel::windowRect(window, on);
    return place.isNull() ? QStringList()
                          : QStringList{QString::number(place.x()), QString::number(place.y()),
                                        QString::number(place.width()), QString::number(place.height())};
}

// Every JSON object inside `tree` that has `key`, depth first.
inline void objectsWithKey(const tandrel::Json& tree, const std::string& key,
                           std::vector<tandrel::Json>& found) {
    if (tree.is_object() && tree.contains(key))
        found.push_back(tree);
    if (tree.is_object() || tree.is_array())
        for (const auto& child : tree)
            objectsWithKey(child, key, found);
}

// Where a window is on the display, as a rectangle (empty when xdotool cannot tell).
inline QRect windowRect(const QString& window, const QString& on = display().name()) {
    return tandrel::windowRect(window, on);
}

// Quits the controller as an operator does: Ctrl+Q, answered with Return (Save) when it asks to save
// what changed after the test's last save (the slide a group went to, which the document keeps,
// can land late on a loaded machine). Fails when it did not end while it worked towards it, or did
// not end cleanly.
inline ::testing::AssertionResult quitController(QProcess& process, const QString& window) {
    const long long pid = process.processId();
    pressKeys(window, QStringLiteral("ctrl+q"));
    if (auto quit = eventuallyWhileProgressing(
            [&] {
                if (process.waitForFinished(500))
                    return true;
                xdotool({QStringLiteral("key"), QStringLiteral("Return")});
                return false;
            },
            [&] { return "program " + processCpuTime(pid); });
        !quit)
        return quit;
    return programEndedCleanly(process);
}

// The whole virtual screen, as the user sees it.
inline QImage screenshot() {
    static int argc = 1;
    static char name[] = "controller_program_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", display().name().toUtf8());
        return new QGuiApplication(argc, argv);
    }();
    (void)application;
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

#ifdef DRAG_SOURCE
// Drags `files` from the DRAG_SOURCE program, as from a file manager, and drops them at `target`:
// the pointer is nudged there until the window under it answers that it takes them. The source
// stays until `changed` holds, as the target reads the files from it after the drop. Each step is
// waited for while the source or the `receiver` program works. Fails when the drag did not start,
// was not taken or did not end, or nothing changed. `environment` names the display `on` for the
// source.
inline ::testing::AssertionResult dropFiles(const QStringList& files, QPoint target, ProgramWidgets& receiver,
                                            const QProcessEnvironment& environment,
                                            const std::function<bool()>& changed,
                                            const QString& on = display().name()) {
    QProcess source;
    source.setProcessEnvironment(environment);
    source.start(QStringLiteral(DRAG_SOURCE), QStringList{QStringLiteral("drag")} + files);
    QByteArray said;
    auto hasSaid = [&](const char* line) {
        source.waitForReadyRead(100);
        said += source.readAllStandardOutput();
        return said.contains(line);
    };
    const auto sourceId = source.processId();
    auto step = [&](auto condition) {
        return eventuallyWhileProgressing(condition, [&] {
            return "source " + processCpuTime(sourceId) + " having said: " + said.toStdString() +
                   "; target " + receiver.progress();
        });
    };
    auto failure = [&](const char* what, const ::testing::AssertionResult& waited) {
        source.kill();
        source.waitForFinished(5000);
        return ::testing::AssertionFailure() << what << ": " << waited.message();
    };
    QString dragWindow;
    if (auto shown =
            step([&] { return !(dragWindow = visibleWindow(QStringLiteral("Drag Source"), on)).isEmpty(); });
        !shown)
        return failure("no drag source", shown);
    const QRect from = windowRect(dragWindow, on);
    xdotool(
        {QStringLiteral("mousemove"), QString::number(from.center().x()), QString::number(from.center().y())},
        on);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}, on);
    if (auto started = step([&] { return hasSaid("dragging"); }); !started)
        return failure("the drag did not start", started);
    int nudge = 0;
    const auto taken = step([&] {
        xdotool({QStringLiteral("mousemove"), QString::number(target.x() + nudge++ % 3),
                 QString::number(target.y())},
                on);
        return hasSaid("accepts 1");
    });
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}, on);
    if (!taken)
        return failure("the target did not take the files", taken);
    if (auto ended = step([&] { return hasSaid("dropped"); }); !ended)
        return failure("the drag did not end", ended);
    if (auto done = step(changed); !done)
        return failure("the drop changed nothing", done);
    // The first click after a drop from another program only takes the pointer back from the drag:
    // it goes to the source's own window, so the next test's or step's first click is not lost.
    xdotool({QStringLiteral("mousemove"), QString::number(from.center().x()),
             QString::number(from.center().y()), QStringLiteral("click"), QStringLiteral("1")});
    source.kill();
    source.waitForFinished(5000);
    return ::testing::AssertionSuccess();
}

// Saves the whole screen as `name` beside the test's output; false when it could not.
inline bool saveScreen(const QString& name) {
    return display().runClient(QStringLiteral(DRAG_SOURCE), {QStringLiteral("shot"), testOutputPath(name)});
}
#endif

} // namespace tandrel::test

// The player inspector and the network player picker as an operator meets them: `scene-tandrel` on
// a virtual X display and two real headless `tandrel-player`s, each program on a host of its own of
// a virtual venue network (so all take their well-known ports and find each other by broadcast),
// the controller driven with xdotool. The group's two
// screens are attached to the two players through the inspector's picker, a margin of the first
// screen and the group's saturation are changed in the inspector, and both players receive the
// new values in their next states (read from the states they keep) while the saved scene holds
// them. Screenshots of the pane and the picker are kept beside the test's output.
#include "model/foundation/coding/Coding.h"
#include "model/records/GScreenState.h"
#include "support/Eventually.h"
#include "support/NamespaceProcess.h"
#include "support/ScenePackages.h"
#include "support/VirtualDisplay.h"
#include "support/XdoTool.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <set>

namespace tandrel {
namespace {

VirtualDisplay& inspectorDisplay() {
    static VirtualDisplay shared("1600x1000x24");
    return shared;
}

QString on() {
    return inspectorDisplay().name();
}

// A headless player with a home of its own, keeping the states it receives.
struct HeadlessPlayer {
    QTemporaryDir home;
    QProcess process;

    void start(const test::VirtualNetwork& network, int host) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        test::startOnHost(process, network, host, QStringLiteral(TANDREL_PLAYER),
                          {QStringLiteral("--headless"), QStringLiteral("-remoteControlEnabled"),
                           QStringLiteral("YES"), QStringLiteral("-autoResumeEnabled"), QStringLiteral("YES"),
                           QStringLiteral("-GatewayBroadcastAddress"),
                           QString::fromStdString(network.broadcastAddress())});
    }
    ~HeadlessPlayer() {
        process.terminate();
        if (!process.waitForFinished(30000))
            process.kill();
        process.waitForFinished(5000);
    }
    // The last state its screen received, as it keeps it; null before the first.
    Json lastState() const {
        QFile file(home.path() + QStringLiteral("/cache/Lorvane Player/PlaybackState/Mac.playerstate"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return Json::parse(file.readAll().toStdString(), nullptr, false);
    }
};

// The top left corner of the only window on the black screen; null when nothing shows.
QPoint windowOrigin(const QImage& shot) {
    int left = shot.width(), top = shot.height();
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            if (shot.pixelColor(x, y) != Qt::black) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
    return left < shot.width() ? QPoint(left, top) : QPoint();
}

class PlayerInspectorProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        network = test::VirtualNetwork::make(3, &reason);
        if (!network)
            GTEST_SKIP() << reason;
        ASSERT_TRUE(folder.isValid());
        ASSERT_FALSE(on().isEmpty()) << "Xvfb did not start";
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
        environment.insert(QStringLiteral("DISPLAY"), on());
    }

    void TearDown() override {
        if (controller.state() != QProcess::NotRunning) {
            controller.kill();
            controller.waitForFinished(5000);
        }
    }

    void startController(const QString& package) {
        controller.setProcessEnvironment(environment);
        controller.setProcessChannelMode(QProcess::ForwardedChannels);
        test::startOnHost(controller, *network, 0, QStringLiteral(SCENE_TANDREL),
                          {QStringLiteral("-GatewayBroadcastAddress"),
                           QString::fromStdString(network->broadcastAddress()),
                           QStringLiteral("-ShowWelcomeAtLaunch"), QStringLiteral("NO"), package});
        ASSERT_TRUE(controller.waitForStarted(5000));
    }

    void shoot(const QString& name) const {
        inspectorDisplay().runClient(QStringLiteral(DRAG_SOURCE),
                                     {QStringLiteral("shot"), QDir::currentPath() + QLatin1Char('/') + name});
    }
    QImage screen() const {
        const QString path = folder.path() + QStringLiteral("/screen.png");
        if (!inspectorDisplay().runClient(QStringLiteral(DRAG_SOURCE), {QStringLiteral("shot"), path}))
            return {};
        return QImage(path);
    }
    static void drag(QPoint from, QPoint to) {
        xdotoolOn(on(), {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y())});
        xdotoolOn(on(), {QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int step = 1; step <= 4; ++step) {
            const QPoint point = from + (to - from) * step / 4;
            xdotoolOn(on(),
                      {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
        }
        xdotoolOn(on(), {QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    std::unique_ptr<test::VirtualNetwork> network;
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess controller;
};

// A show of one group whose screens show the group's margin box.
QString makeMarginShow(const QString& folder) {
    FakeMainThread mainThread;
    setStagingArea((folder + QStringLiteral("/staging")).toStdString());
    auto document = SceneDocument::make();
    auto& scene = *document->scene();
    auto record = PlayerGroup::makeRecord("Stage");
    record.layout = CanvasLayout::marginBox;
    scene.insertGroup(record, 0, true, nullptr);
    for (const char* name : {"Left", "Right"}) {
        PlayerData screen;
        screen.name = name;
        scene.insertPlayer(screen, scene.groups().back(), false, nullptr);
    }
    scene.removeGroup(0, nullptr);
    return savePackage(*document, folder, QStringLiteral("Show"));
}

// Whether the player's last received state shows the top margin and the saturation.
bool received(const HeadlessPlayer& player, double top, double saturation) {
    try {
        const auto state = fromTree<GScreenState>(player.lastState());
        return state.margins && std::abs(state.margins->top - top) < 1e-6 && state.saturation &&
               std::abs(*state.saturation - saturation) < 1e-6;
    } catch (const std::exception&) {
        return false;
    }
}

TEST_F(PlayerInspectorProgram, AttachesTwoPlayersAndTheirSettingsReachThem) {
    const QString package = makeMarginShow(folder.path());
    std::array<std::unique_ptr<HeadlessPlayer>, 2> players{std::make_unique<HeadlessPlayer>(),
                                                           std::make_unique<HeadlessPlayer>()};
    for (int host = 1; host <= 2; ++host) {
        players[std::size_t(host - 1)]->start(*network, host);
        ASSERT_TRUE(players[std::size_t(host - 1)]->process.waitForStarted(30000));
    }
    // The margins and colour sections open, as an operator left them.
    QDir(folder.path()).mkpath(QStringLiteral("config/Tandrel"));
    QFile settings(folder.path() + QStringLiteral("/config/Tandrel/scene-tandrel.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"Sec#104.3": true, "Sec#104.7": true})");
    settings.close();
    startController(package);
    QString window;
    ASSERT_TRUE(
        eventually([&] { return !(window = visibleWindowOn(on(), QStringLiteral("Show"))).isEmpty(); }));
    // Without a window manager the window keeps the size the controller gives it; the panes are
    // found from its top left corner.
    QPoint origin;
    ASSERT_TRUE(eventually([&] { return !(origin = windowOrigin(screen())).isNull(); }));
    const auto at = [&](int x, int y) { return origin + QPoint(x, y); };
    // The inspector is widened by dragging the splitter handle at its left.
    drag(at(1038, 400), at(838, 400));
    shoot(QStringLiteral("player-inspector-start.png"));

    // The group is selected: its action button (after its name field) offers "Attach Player…".
    clickOn(on(), at(1084, 112));
    pressKeysOn(on(), window, QStringLiteral("Tab"));
    pressKeysOn(on(), window, QStringLiteral("space"));
    pressKeysOn(on(), window, QStringLiteral("Down"));
    pressKeysOn(on(), window, QStringLiteral("Return"));
    QString picker;
    ASSERT_TRUE(eventually(
        [&] { return !(picker = visibleWindowOn(on(), QStringLiteral("Attach Player"))).isEmpty(); }));
    pressKeysOn(on(), picker, QStringLiteral("ctrl+a"));
    shoot(QStringLiteral("network-player-picker.png"));
    pressKeysOn(on(), picker, QStringLiteral("Return"));
    ASSERT_TRUE(eventually([&] { return visibleWindowOn(on(), QStringLiteral("Attach Player")).isEmpty(); }));

    // The top margin typed into its field.
    clickOn(on(), at(1216, 227));
    pressKeysOn(on(), window, QStringLiteral("ctrl+a"));
    typeOn(on(), window, QStringLiteral("0.1"));
    pressKeysOn(on(), window, QStringLiteral("Return"));
    // The group's saturation typed into its row of the colour section (open, as left).
    clickOn(on(), at(1208, 633));
    pressKeysOn(on(), window, QStringLiteral("ctrl+a"));
    typeOn(on(), window, QStringLiteral("1.2"));
    pressKeysOn(on(), window, QStringLiteral("Return"));

    for (const auto& player : players)
        EXPECT_TRUE(eventually([&] { return received(*player, 0.1, 1.2); })) << player->lastState().dump();
    shoot(QStringLiteral("player-inspector.png"));

    pressKeysOn(on(), window, QStringLiteral("ctrl+s"));
    Json group;
    ASSERT_TRUE(eventually([&] {
        const auto tree = sceneTree(package);
        group = tree.is_object() && tree.contains("groups") ? tree["groups"][0] : Json();
        return group.is_object() && group["group"].contains("saturation");
    })) << sceneTree(package).dump();
    const auto record = fromTree<PlayerData>(group["group"]);
    EXPECT_EQ(record.saturation, 1.2);
    ASSERT_TRUE(record.margins);
    EXPECT_DOUBLE_EQ(record.margins->top, 0.1);
    std::set<std::string> linked;
    for (const auto& screen : group["screens"])
        linked.insert(screen.value("networkIdentifier", std::string()));
    EXPECT_EQ(linked.size(), 2u) << group["screens"].dump();
    EXPECT_FALSE(linked.contains(std::string())) << "both screens are linked";
    pressKeysOn(on(), window, QStringLiteral("ctrl+q"));
    EXPECT_TRUE(controller.waitForFinished(20000));
}

} // namespace
} // namespace tandrel

// The layer inspector of a running controller (on a virtual X display, driven with xdotool) whose
// document's screen is linked to a real headless player on loopback ports: with an overlay
// selected, running the pointer over the blending pop-up's items shows each mode in the preview
// while the player still plays the overlay as it was; the chosen mode and a typed opacity reach
// the player and are saved in the package. Screenshots of the pane for a video layer and a
// live-input layer are kept beside the test's output.
#include "model/Composition.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/coding/Coding.h"
#include "model/records/PlayerData.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "support/PortHolder.h"
#include "support/ScenePackageFiles.h"
#include "support/ScreenGrab.h"
#include "support/VirtualDisplay.h"
#include "support/XdoTool.h"

#include "media/StagingArea.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace tandrel::testing {
namespace {

VirtualDisplay& display() {
    static VirtualDisplay shared("1280x800x24");
    return shared;
}

constexpr const char* playerGuid = "LayerInspectorTestNode";

// Every JSON object inside `tree` that has `key`, depth first.
void objectsWithKey(const Json& tree, const std::string& key, std::vector<Json>& found) {
    if (tree.is_object() && tree.contains(key))
        found.push_back(tree);
    if (tree.is_object() || tree.is_array())
        for (const auto& child : tree)
            objectsWithKey(child, key, found);
}

// The record of layer `identifier` inside `tree` (an overlay or base map entry); none.
std::optional<Json> layerRecord(const Json& tree, const std::string& identifier) {
    std::vector<Json> holders;
    objectsWithKey(tree, identifier, holders);
    for (const auto& holder : holders)
        if (holder[identifier].is_object())
            return holder[identifier];
    return std::nullopt;
}

class LayerInspectorProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_FALSE(display().name().isEmpty()) << "Xvfb did not start";
        QDir root(folder.path());
        for (const char* name : {"config", "cache", "data", "runtime", "home", "player"})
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
        playerPort = freeProgramPort();
        controllerPort = freeProgramPort();
        mediaPort = freeProgramPort();
    }

    void TearDown() override {
        for (auto* process : {&controller, &player})
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(20000))
                    process->kill();
                process->waitForFinished(5000);
            }
    }

    // A group "Stage" whose screen is linked to the test's player, an overlay picture over a slide
    // whose base layers are a picture, a video and a camera.
    QString makeShow() {
        FakeMainThread mainThread;
        setStagingArea((folder.path() + QStringLiteral("/staging")).toStdString());
        auto document = SceneDocument::make();
        auto& scene = *document->scene();
        PlayerData screen;
        screen.name = "Screen";
        screen.networkIdentifier = std::string("Mac@") + playerGuid;
        screen.remoteIdentifier = "Mac";
        // As the player reports itself, so that the first push already sends the layers.
        screen.capabilities = Player::takesCompositionStateCapability;
        scene.insertPlayer(screen, scene.groups().front(), false, nullptr);
        auto composition = scene.groups().front()->composition();
        composition->insertOverlayLayer(
            "O1", LayerState{.name = "Logo", .kind = LayerKind::imageFile, .media = "Logo.png"}, 0, nullptr);
        auto slide = composition->insertSlide("S1", {}, 0, nullptr);
        slide->insertBaseLayer(
            std::string("B1"),
            LayerState{.name = "Backdrop", .kind = LayerKind::imageFile, .media = "Backdrop.png"}, 0,
            nullptr);
        slide->insertBaseLayer(std::string("B2"),
                               LayerState{.name = "Clip", .kind = LayerKind::videoFile, .media = "Clip.mov"},
                               1, nullptr);
        slide->insertBaseLayer(std::string("B3"),
                               LayerState{.name = "Camera", .kind = LayerKind::videoCapture, .media = "B"}, 2,
                               nullptr);
        const QString package = savePackage(*document, folder.path(), QStringLiteral("Show"));
        QDir().mkpath(package + QStringLiteral("/Media"));
        const std::pair<const char*, QColor> pictures[] = {{"Logo.png", QColor(255, 0, 0)},
                                                           {"Backdrop.png", QColor(128, 128, 128)}};
        for (const auto& [name, colour] : pictures) {
            QImage picture(64, 36, QImage::Format_RGB32);
            picture.fill(colour);
            picture.save(package + QStringLiteral("/Media/") + QString::fromLatin1(name));
        }
        return package;
    }

    void startPlayer() {
        auto playerEnvironment = environment;
        const QString home = folder.path() + QStringLiteral("/player");
        playerEnvironment.insert(QStringLiteral("HOME"), home);
        playerEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        playerEnvironment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        player.setProcessEnvironment(playerEnvironment);
        player.setProcessChannelMode(QProcess::ForwardedChannels);
        player.start(QStringLiteral(TANDREL_PLAYER),
                     {QStringLiteral("--headless"), QStringLiteral("-remoteControlEnabled"),
                      QStringLiteral("YES"), QStringLiteral("-autoResumeEnabled"), QStringLiteral("YES"),
                      QStringLiteral("-GTandrelGUID"), QString::fromLatin1(playerGuid),
                      QStringLiteral("-PlayerPort"), QString::number(playerPort),
                      QStringLiteral("-GatewayBroadcastAddress"), QStringLiteral("127.0.0.1"),
                      QStringLiteral("-ControllerGatewayPort"), QString::number(controllerPort)});
        ASSERT_TRUE(player.waitForStarted(20000));
    }

    void startController(const QString& package) {
        controller.setProcessEnvironment(environment);
        controller.setProcessChannelMode(QProcess::ForwardedChannels);
        controller.start(QStringLiteral(SCENE_TANDREL),
                         {QStringLiteral("-GatewayBroadcastAddress"), QStringLiteral("127.0.0.1"),
                          QStringLiteral("-ControllerGatewayPort"), QString::number(controllerPort),
                          QStringLiteral("-PlayerPort"), QString::number(playerPort),
                          QStringLiteral("-MediaServerPort"), QString::number(mediaPort),
                          QStringLiteral("-ShowWelcomeAtLaunch"), QStringLiteral("NO"), package});
        ASSERT_TRUE(controller.waitForStarted(20000));
    }

    // What the player keeps of the state it last received for its screen.
    Json playerState() const {
        QDirIterator walk(folder.path() + QStringLiteral("/player"), {QStringLiteral("*.playerstate")},
                          QDir::Files, QDirIterator::Subdirectories);
        if (!walk.hasNext())
            return {};
        std::ifstream stream(walk.next().toStdString());
        return Json::parse(stream, nullptr, false);
    }
    // The overlay's blending mode as the player has it; none before it has the overlay.
    std::optional<int> playerBlend() const {
        auto record = layerRecord(playerState(), "O1");
        if (!record)
            return std::nullopt;
        return record->value("blend", 0);
    }

    QImage shot(const QString& name) const {
        QImage screen = grabScreen(display().name());
        screen.save(QDir::currentPath() + QLatin1Char('/') + name);
        return screen;
    }

    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess controller;
    QProcess player;
    std::uint16_t playerPort = 0;
    std::uint16_t controllerPort = 0;
    std::uint16_t mediaPort = 0;
};

// Whether `colour` is within a small distance of `wanted` in each channel.
bool near(QColor colour, QColor wanted) {
    return std::abs(colour.red() - wanted.red()) < 40 && std::abs(colour.green() - wanted.green()) < 40 &&
           std::abs(colour.blue() - wanted.blue()) < 40;
}

TEST_F(LayerInspectorProgram, BlendingPreviewsOnHoverReachesThePlayerOnceChosenAndIsSaved) {
    const QString package = makeShow();
    startPlayer();
    startController(package);
    const QString d = display().name();
    QString window;
    ASSERT_TRUE(eventually([&] { return !(window = visibleWindow(d, QStringLiteral("Show"))).isEmpty(); }));
    setWindowPlace(d, window, 0, 0, 1280, 800);
    ASSERT_TRUE(eventually([&] { return playerBlend() == 0; }))
        << "the player never received the overlay: " << playerState().dump().substr(0, 3000);

    // The window at 0, 0 and 1280 x 800: the screen's row in the player list, the overlay's in the
    // layer list with its box that shows it on the screen; selecting a layer shows the layer
    // inspector on the right.
    click(d, {99, 140});
    click(d, {380, 128});
    click(d, {320, 128});
    const QPoint previewCentre(630, 460);
    auto previewShows = [&](QColor wanted) {
        return eventually([&] { return near(grabScreen(d).pixelColor(previewCentre), wanted); });
    };
    ASSERT_TRUE(previewShows(QColor(255, 0, 0))) << "the preview does not show the red overlay";

    // The blending pop-up opens with "Normal" over the button; the pointer runs over Multiply and
    // Screen: the preview shows each over the grey backdrop, the player keeps the overlay as it was.
    click(d, {1202, 384});
    movePointer(d, {1200, 337});
    EXPECT_TRUE(previewShows(QColor(128, 0, 0))) << "Multiply is not previewed";
    movePointer(d, {1200, 449});
    EXPECT_TRUE(previewShows(QColor(255, 128, 128))) << "Screen is not previewed";
    shot(QStringLiteral("layer-inspector-blending-menu.png"));
    EXPECT_EQ(playerBlend(), 0) << "the player was sent a mode the pointer only passed over";
    click(d, {1200, 449});
    EXPECT_TRUE(eventually([&] { return playerBlend() == int(LayerBlending::screen); }));

    // The opacity typed into its field.
    xdotool(d,
            {QStringLiteral("mousemove"), QStringLiteral("1238"), QStringLiteral("432"),
             QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("1")});
    xdotool(d, {QStringLiteral("type"), QStringLiteral("0.5")});
    pressKeys(d, window, QStringLiteral("Return"));
    EXPECT_TRUE(eventually([&] {
        auto record = layerRecord(playerState(), "O1");
        return record && record->value("alpha", 1.0) == 0.5;
    }));

    const QDateTime before = QFileInfo(package + QStringLiteral("/Scene.plist")).lastModified();
    pressKeys(d, window, QStringLiteral("ctrl+s"));
    ASSERT_TRUE(eventually(
        [&] { return QFileInfo(package + QStringLiteral("/Scene.plist")).lastModified() != before; }));
    const auto saved = layerRecord(sceneTree(package), "O1");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->value("blend", 0), int(LayerBlending::screen)) << saved->dump();
    EXPECT_EQ(saved->value("alpha", 1.0), 0.5) << saved->dump();
    EXPECT_EQ(saved->value("name", std::string()), "Logo");

    // The pane of a video layer and of a camera, kept for a look once it has changed.
    const QRect pane(1050, 60, 230, 740);
    for (const auto& [row, name] :
         {std::pair{238, "layer-inspector-video.png"}, {282, "layer-inspector-capture.png"}}) {
        const QImage before = grabScreen(d).copy(pane);
        click(d, {320, row});
        EXPECT_TRUE(eventually([&] { return grabScreen(d).copy(pane) != before; })) << name;
        shot(QString::fromLatin1(name));
    }

    pressKeys(d, window, QStringLiteral("ctrl+q"));
    EXPECT_TRUE(controller.waitForFinished(20000));
}

} // namespace
} // namespace tandrel::testing

// The layer inspector of a running controller (on a virtual X display, driven with xdotool) whose
// document's screen is linked to a real headless player on loopback ports: with an overlay
// selected, running the pointer over the blending pop-up's items shows each mode in the preview
// while the player still plays the overlay as it was; the chosen mode and a typed opacity reach
// the player and are saved in the package. Screenshots of the pane for a video layer and a
// live-input layer are kept beside the test's output.
#include "model/Player.h"
#include "model/Slide.h"
#include "support/ControllerProgram.h"
#include "support/Eventually.h"
#include "support/HeadlessPlayerProcess.h"
#include "support/PortHolder.h"

#include <fstream>

namespace tandrel::test {
namespace {

constexpr const char* playerGuid = "LayerInspectorTestNode";

// The record of layer `identifier` inside `tree` (an overlay or base map entry); none.
std::optional<Json> layerRecord(const Json& tree, const std::string& identifier) {
    std::vector<Json> holders;
    objectsWithKey(tree, identifier, holders);
    for (const auto& holder : holders)
        if (holder[identifier].is_object())
            return holder[identifier];
    return std::nullopt;
}

class LayerInspectorProgram : public ControllerProgramTest {
protected:
    void SetUp() override {
        ControllerProgramTest::SetUp();
        QDir(folder.path()).mkpath(QStringLiteral("player"));
        playerPort = freeProgramPort();
        controllerPort = freeProgramPort();
        mediaPort = freeProgramPort();
    }

    void TearDown() override {
        ControllerProgramTest::TearDown();
        if (player.state() != QProcess::NotRunning) {
            player.terminate();
            if (!player.waitForFinished(20000))
                player.kill();
            player.waitForFinished(5000);
        }
    }

    // The group's screen linked to the test's player, an overlay picture over a slide
    // whose base layers are a picture, a video and a camera.
    QString makeShow() {
        FakeMainThread mainThread;
        setStagingArea((folder.path() + QStringLiteral("/staging")).toStdString());
        auto document = SceneDocument::make();
        auto& scene = *document->scene();
        PlayerData screen = linkedScreen(playerGuid);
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
        start(first, {QStringLiteral("-ControllerGatewayPort"), QString::number(controllerPort),
                      QStringLiteral("-PlayerPort"), QString::number(playerPort),
                      QStringLiteral("-MediaServerPort"), QString::number(mediaPort),
                      QStringLiteral("-ShowWelcomeAtLaunch"), QStringLiteral("NO"), package});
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

    static void shot(const QString& name) {
        screenshot().save(QDir::currentPath() + QLatin1Char('/') + name);
    }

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
    QString window;
    ASSERT_TRUE(eventually([&] { return !(window = visibleWindow(QStringLiteral("Show"))).isEmpty(); }));
    setWindowPlace(window, 0, 0, 1280, 800);
    ASSERT_TRUE(eventually([&] { return playerBlend() == 0; }))
        << "the player never received the overlay: " << playerState().dump().substr(0, 3000);

    // The window at 0, 0 and 1280 x 800: the screen's row in the player list, the overlay's in the
    // layer list with its box that shows it on the screen; selecting a layer shows the layer
    // inspector on the right.
    clickAt({99, 140});
    clickAt({380, 128});
    clickAt({320, 128});
    const QPoint previewCentre(630, 460);
    auto previewShows = [&](QColor wanted) {
        return eventually([&] { return near(screenshot().pixelColor(previewCentre), wanted); });
    };
    ASSERT_TRUE(previewShows(QColor(255, 0, 0))) << "the preview does not show the red overlay";

    // The blending pop-up opens with "Normal" over the button; the pointer runs over Multiply and
    // Screen: the preview shows each over the grey backdrop, the player keeps the overlay as it was.
    clickAt({1202, 384});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("1200"), QStringLiteral("337")});
    EXPECT_TRUE(previewShows(QColor(128, 0, 0))) << "Multiply is not previewed";
    xdotool({QStringLiteral("mousemove"), QStringLiteral("1200"), QStringLiteral("449")});
    EXPECT_TRUE(previewShows(QColor(255, 128, 128))) << "Screen is not previewed";
    shot(QStringLiteral("layer-inspector-blending-menu.png"));
    EXPECT_EQ(playerBlend(), 0) << "the player was sent a mode the pointer only passed over";
    clickAt({1200, 449});
    EXPECT_TRUE(eventually([&] { return playerBlend() == int(LayerBlending::screen); }));

    // The opacity typed into its field.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("1238"), QStringLiteral("432"),
             QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("1")});
    xdotool({QStringLiteral("type"), QStringLiteral("0.5")});
    pressKeys(window, QStringLiteral("Return"));
    EXPECT_TRUE(eventually([&] {
        auto record = layerRecord(playerState(), "O1");
        return record && record->value("alpha", 1.0) == 0.5;
    }));

    const QDateTime before = QFileInfo(package + QStringLiteral("/Scene.plist")).lastModified();
    pressKeys(window, QStringLiteral("ctrl+s"));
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
        const QImage before = screenshot().copy(pane);
        clickAt({320, row});
        EXPECT_TRUE(eventually([&] { return screenshot().copy(pane) != before; })) << name;
        shot(QString::fromLatin1(name));
    }

    EXPECT_TRUE(quitController(first, window));
}

} // namespace
} // namespace tandrel::test

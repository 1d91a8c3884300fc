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
#include "support/TestOutput.h"

namespace tandrel::test {
namespace {

constexpr const char* layerInspectorPlayerGuid = "LayerInspectorTestNode";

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
        player.stop();
    }

    // The group's screen linked to the test's player, an overlay picture over a slide
    // whose base layers are a picture, a video and a camera.
    QString makeShow() {
        FakeMainThread mainThread;
        setStagingArea((folder.path() + QStringLiteral("/staging")).toStdString());
        auto document = SceneDocument::make();
        auto& scene = *document->scene();
        PlayerData screen = linkedScreen(layerInspectorPlayerGuid);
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
        ASSERT_TRUE(player.start(QStringLiteral(TANDREL_PLAYER), folder.path() + QStringLiteral("/player"),
                                 QString::fromLatin1(layerInspectorPlayerGuid), playerPort, controllerPort));
        watchedPlayers.push_back(&player.process);
    }

    void startController(const QString& package) {
        start(first, {QStringLiteral("-ControllerGatewayPort"), QString::number(controllerPort),
                      QStringLiteral("-PlayerPort"), QString::number(playerPort),
                      QStringLiteral("-MediaServerPort"), QString::number(mediaPort),
                      QStringLiteral("-ShowWelcomeAtLaunch"), QStringLiteral("NO"), package});
    }

    // The overlay's blending mode as the player has it; none before it has the overlay.
    std::optional<int> playerBlend() const {
        auto record = layerRecord(player.receivedState(), "O1");
        if (!record)
            return std::nullopt;
        return record->value("blend", 0);
    }

    static void shot(const QString& name) { screenshot().save(testOutputPath(name)); }

    HeadlessPlayerProcess player;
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
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
    ASSERT_TRUE(programsReach([&] { return playerBlend() == 0; }))
        << "the player never received the overlay: " << player.receivedState().dump().substr(0, 3000);

    // The screen's row in the player list, then the overlay's row in the layer list (the first row of
    // its first section), shown on the screen with the space key; selecting a layer shows the layer
    // inspector.
    ASSERT_TRUE(widgets().selectRow(QStringLiteral("playerListOutline"), 0));
    ASSERT_TRUE(widgets().selectRow(QStringLiteral("layerListOutline"), QStringLiteral("0.0")));
    pressKeys(window, QStringLiteral("space"));
    QPoint previewCentre;
    ASSERT_TRUE(programsReach(
        [&] { return !(previewCentre = widgets().rect(QStringLiteral("previewView")).center()).isNull(); }));
    auto previewShows = [&](QColor wanted) {
        return programsReach([&] { return near(screenshot().pixelColor(previewCentre), wanted); });
    };
    ASSERT_TRUE(previewShows(QColor(255, 0, 0))) << "the preview does not show the red overlay";

    // The blending pop-up opens; the pointer runs over Multiply and Screen: the preview shows each
    // over the grey backdrop, the player keeps the overlay as it was.
    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("layerInspector/blendingPopUp")));
    auto pointAt = [&](const QString& item) {
        QRect place;
        EXPECT_TRUE(programsReach([&] { return !(place = widgets().menuItem(item)).isEmpty(); }))
            << item.toStdString();
        xdotool({QStringLiteral("mousemove"), QString::number(place.center().x()),
                 QString::number(place.center().y())});
    };
    pointAt(QStringLiteral("Multiply"));
    EXPECT_TRUE(previewShows(QColor(128, 0, 0))) << "Multiply is not previewed";
    pointAt(QStringLiteral("Screen"));
    EXPECT_TRUE(previewShows(QColor(255, 128, 128))) << "Screen is not previewed";
    shot(QStringLiteral("layer-inspector-blending-menu.png"));
    EXPECT_EQ(playerBlend(), 0) << "the player was sent a mode the pointer only passed over";
    ASSERT_TRUE(widgets().clickMenuItem(QStringLiteral("Screen")));
    EXPECT_TRUE(programsReach([&] { return playerBlend() == int(LayerBlending::screen); }));

    // The opacity typed into its field.
    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("layerInspector/opacityEditorField")));
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("0.5")});
    pressKeys(window, QStringLiteral("Return"));
    EXPECT_TRUE(programsReach([&] {
        auto record = layerRecord(player.receivedState(), "O1");
        return record && record->value("alpha", 1.0) == 0.5;
    }));

    const QDateTime before = QFileInfo(package + QStringLiteral("/Scene.plist")).lastModified();
    pressKeys(window, QStringLiteral("ctrl+s"));
    ASSERT_TRUE(programsReach(
        [&] { return QFileInfo(package + QStringLiteral("/Scene.plist")).lastModified() != before; }));
    const auto saved = layerRecord(sceneTree(package), "O1");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->value("blend", 0), int(LayerBlending::screen)) << saved->dump();
    EXPECT_EQ(saved->value("alpha", 1.0), 0.5) << saved->dump();
    EXPECT_EQ(saved->value("name", std::string()), "Logo");

    // The pane of a video layer and of a camera (the second section's second and third rows), kept
    // for a look once it shows the selected layer.
    for (const auto& [row, name, kind] : {std::tuple{"1.1", "layer-inspector-video.png", "Clip"},
                                          {"1.2", "layer-inspector-capture.png", "Camera"}}) {
        ASSERT_TRUE(widgets().selectRow(QStringLiteral("layerListOutline"), QString::fromLatin1(row)));
        EXPECT_TRUE(programsReach([&, kind = kind] {
            return widgets().text(QStringLiteral("layerInspector/nameTextField")) == QLatin1String(kind);
        })) << name;
        shot(QString::fromLatin1(name));
    }

    EXPECT_TRUE(quitController(first, window));
}

} // namespace
} // namespace tandrel::test

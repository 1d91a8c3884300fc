// Layer boxes moved with the mouse on the controller's preview, as an operator does it: the real
// `scene-tandrel` on a virtual X display with a document of two picture overlays on a slide, its
// screen linked to a headless `tandrel-player` on loopback. A box dragged with xdotool (press, move,
// release) lands in the saved document, and the player's next state carries the same box. The
// preview with its selection drawn is kept as a screenshot beside the test's output.
#include "media/MediaContainer.h"
#include "model/Player.h"
#include "model/Slide.h"
#include "model/records/LayerState.h"
#include "support/ControllerProgram.h"
#include "support/Eventually.h"
#include "support/HeadlessPlayerProcess.h"
#include "support/PortHolder.h"
#include "support/ProgramProgress.h"

#include <array>
#include <optional>

namespace tandrel::test {
namespace {

constexpr const char* playerNode = "CanvasNode";

QImage picture(int width, int height, Qt::GlobalColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

LayerState pictureLayer(const std::string& name, const MediaName& media, std::optional<LayerRect> box) {
    LayerState layer;
    layer.name = name;
    layer.kind = LayerKind::imageFile;
    layer.media = media.rawValue;
    if (box) {
        layer.visibleOn = IdentifierMap<bool>{{"S1", true}};
        layer.layout = LayerLayout::rectBox;
        layer.rectBox = box;
    }
    return layer;
}

// One group of one screen, linked to the player's screen "Mac"; a first slide of a green picture with a
// red and a blue square picture over it, side by side.
QString makeShow(const QString& folder) {
    FakeMainThread mainThread;
    setStagingArea((folder + QStringLiteral("/staging")).toStdString());
    auto document = SceneDocument::make();
    auto& scene = *document->scene();
    if (scene.groups().empty())
        scene.addGroup("Stage", 0, true, nullptr);
    scene.insertPlayer(linkedScreen(playerNode), scene.groups().front(), false, nullptr);
    auto container = document->mediaContainer();
    auto import = [&](const char* name, const QImage& image) {
        const QString file = folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png");
        image.save(file);
        return container->importFile(file.toStdString());
    };
    auto composition = scene.groups().front()->composition();
    auto slide = composition->insertSlide("S1", SlideState{}, 0, nullptr);
    slide->insertBaseLayer(
        "Ground", pictureLayer("Ground", import("Ground", picture(160, 90, Qt::green)), {}), 0, nullptr);
    composition->insertOverlayLayer(
        "Red", pictureLayer("Red", import("Red", picture(64, 64, Qt::red)), LayerRect{-0.6, -1.5, 0.6, -0.3}),
        0, nullptr);
    composition->insertOverlayLayer(
        "Blue",
        pictureLayer("Blue", import("Blue", picture(64, 64, Qt::blue)), LayerRect{-0.6, 0.3, 0.6, 1.5}), 1,
        nullptr);
    document->setSelectedPlayer(scene.groups().front()->players().front());
    return savePackage(*document, folder, QStringLiteral("Show"));
}

// The box of the overlay layer `identifier` anywhere in `tree`: [top, left, bottom, right].
std::optional<std::array<double, 4>> overlayBox(const Json& tree, const std::string& identifier) {
    if (tree.is_object()) {
        if (auto overlays = tree.find("overlay");
            overlays != tree.end() && overlays->is_object() && overlays->contains(identifier)) {
            const Json& box = (*overlays)[identifier].value("rectBox", Json());
            if (box.is_array() && box.size() == 4)
                return std::array<double, 4>{box[0].get<double>(), box[1].get<double>(), box[2].get<double>(),
                                             box[3].get<double>()};
        }
    }
    if (tree.is_object() || tree.is_array())
        for (const auto& child : tree)
            if (auto found = overlayBox(child, identifier))
                return found;
    return std::nullopt;
}

// The first value of `key` anywhere in `tree`, depth first; null when none.
Json firstValue(const Json& tree, const std::string& key) {
    if (tree.is_object() && tree.contains(key))
        return tree[key];
    if (tree.is_object() || tree.is_array())
        for (const auto& child : tree)
            if (Json found = firstValue(child, key); !found.is_null())
                return found;
    return nullptr;
}

// The bounds of the strongly `hue`d pixels (0 red, 120 green, 240 blue) inside `area` of `image`.
QRect colouredBounds(const QImage& image, const QRect& area, int hue) {
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.hsvSaturation() > 200 && colour.value() > 200 && std::abs(colour.hsvHue() - hue) < 10)
                bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}

class CanvasEditing : public ControllerProgramTest {
protected:
    void TearDown() override {
        ControllerProgramTest::TearDown();
        player.stop();
    }

    HeadlessPlayerProcess player;
    // The controller's gateway and media server share their port, as on the well-known one.
    std::uint16_t controllerPort = freeProgramPort();
    std::uint16_t playerPort = freeProgramPort();
};

TEST_F(CanvasEditing, ADraggedBoxIsSavedAndReachesThePlayer) {
    ASSERT_NE(controllerPort, 0);
    ASSERT_NE(playerPort, 0);
    const QString package = makeShow(folder.path());
    ASSERT_TRUE(player.start(QStringLiteral(TANDREL_PLAYER), folder.path() + QStringLiteral("/player"),
                             QString::fromLatin1(playerNode), playerPort, controllerPort));
    watchedPlayers.push_back(&player.process);
    start(first, {QStringLiteral("-ControllerGatewayPort"), QString::number(controllerPort),
                  QStringLiteral("-MediaServerPort"), QString::number(controllerPort),
                  QStringLiteral("-PlayerPort"), QString::number(playerPort), package});
    QString window;
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
    // A cold start on a loaded machine keeps both programs busy for a long while: the waits below
    // go on while either works.
    auto programs = [&] {
        return "player " + processCpuTime(player.process.processId()) + ", controller " +
               processCpuTime(first.processId()) + ", player's state " +
               player.receivedState().dump().substr(0, 200);
    };
    // The screen is linked once the player keeps a state it received.
    ASSERT_TRUE(
        eventuallyWhileProgressing([&] { return player.receivedState().contains("screenID"); }, programs))
        << "the player received no state";
    // The controller sends the screen its composition with the overlays once the screen's report
    // told that it takes them; the saved screen then carries that capability.
    Json capabilities;
    ASSERT_TRUE(eventuallyWhileProgressing(
        [&] {
            pressKeys(window, QStringLiteral("ctrl+s"));
            capabilities = firstValue(sceneTree(package), "capabilities");
            return capabilities.is_number_integer() && (capabilities.get<std::int64_t>() & 4) != 0;
        },
        [&] { return programs() + ", saved capabilities " + capabilities.dump(); }))
        << "the screen never reported";
    const auto before = overlayBox(sceneTree(package), "Red");
    ASSERT_TRUE(before);

    // The red square on the preview.
    QRect preview, red;
    ASSERT_TRUE(eventuallyWhileProgressing(
        [&] {
            preview = widgets().rect(QStringLiteral("previewView"));
            red = colouredBounds(screenshot(), preview, 0);
            return red.width() > 20 && red.height() > 20;
        },
        [&] { return programs() + ", the probe's answer " + widgets().lastAnswer().toStdString(); }))
        << "no red box on the preview";
    saveScreen(QStringLiteral("canvas-before.png"));
    // Pressed, moved right and down by a tenth of the preview in steps, let go.
    const QPoint grab = red.center();
    movePointer(grab);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    const QPoint shift(preview.width() / 10, preview.height() / 10);
    for (int step = 1; step <= 4; ++step)
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                 QString::number(grab.x() + shift.x() * step / 4),
                 QString::number(grab.y() + shift.y() * step / 4)});
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});

    // Saved until a save shows the drag (saves asked for above may still be on their way).
    Json tree;
    std::optional<std::array<double, 4>> after;
    ASSERT_TRUE(programsReach([&] {
        pressKeys(window, QStringLiteral("ctrl+s"));
        tree = sceneTree(package);
        after = overlayBox(tree, "Red");
        return after && after != before;
    })) << "the drag changed nothing";
    // The whole box moved right and down (top and bottom grow downwards), keeping its size.
    const double dx = (*after)[1] - (*before)[1], dy = (*after)[0] - (*before)[0];
    EXPECT_GT(dx, 0.1);
    EXPECT_GT(dy, 0.05);
    EXPECT_NEAR((*after)[3] - (*before)[3], dx, 0.02);
    EXPECT_NEAR((*after)[2] - (*before)[2], dy, 0.02);
    EXPECT_EQ(overlayBox(tree, "Blue"), (std::array<double, 4>{-0.6, 0.3, 0.6, 1.5}))
        << "the other box stays";

    std::optional<std::array<double, 4>> received;
    EXPECT_TRUE(programsReach([&] {
        received = overlayBox(player.receivedState(), "Red");
        return received == after;
    })) << "the player's box: "
        << (received ? (*received)[1] : -99);

    // The preview shows the slide's picture with the selected box outlined (kept for a look).
    // The probe may not answer at once on a loaded machine.
    QRect ground;
    EXPECT_TRUE(eventuallyWhileProgressing(
        [&] {
            ground = colouredBounds(screenshot(), widgets().rect(QStringLiteral("previewView")), 120);
            return ground.width() * ground.height() > 10000;
        },
        [&] { return programs() + ", the probe's answer " + widgets().lastAnswer().toStdString(); }))
        << "the preview shows no picture";
    saveScreen(QStringLiteral("canvas-editing.png"));

    // The player's reports may have edited the document since: ending it keeps them without asking.
    first.terminate();
    EXPECT_TRUE(programEndedCleanly(first));
}

} // namespace
} // namespace tandrel::test

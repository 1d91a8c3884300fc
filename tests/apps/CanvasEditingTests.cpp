// Layer boxes moved with the mouse on the controller's preview, as an operator does it: the real
// `scene-tandrel` on a virtual X display with a document of two picture overlays on a slide, its
// screen linked to a headless `tandrel-player` on loopback. A box dragged with xdotool (press, move,
// release) lands in the saved document, and the player's next state carries the same box. The
// preview with its selection drawn is kept as a screenshot beside the test's output.
#include "document/DocumentTypes.h"
#include "document/SceneDocument.h"
#include "media/MediaContainer.h"
#include "media/StagingArea.h"
#include "model/Composition.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/coding/Coding.h"
#include "model/foundation/coding/PropertyList.h"
#include "model/records/LayerState.h"
#include "model/records/PlayerData.h"
#include "model/records/SlideState.h"
#include "support/Eventually.h"
#include "support/FreshUser.h"
#include "support/HeadlessPlayerProcess.h"
#include "support/ManualMainQueue.h"
#include "support/PortHolder.h"
#include "support/VirtualDisplay.h"
#include "support/XdoTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace tandrel {
namespace {

constexpr const char* playerNode = "CanvasNode";

VirtualDisplay& canvasDisplay() {
    static VirtualDisplay shared("1280x800x24");
    return shared;
}

QString xdo(const QStringList& arguments) {
    return tandrel::xdotool(arguments, canvasDisplay().name());
}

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
    scene.insertPlayer(test::linkedScreen(playerNode), scene.groups().front(), false, nullptr);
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
    const QString path = folder + QStringLiteral("/Show.") + QString::fromUtf8(scenePackageExtension.data());
    document->save(path.toStdString(), DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
    document->close();
    return path;
}

Json readJson(const QString& path, bool propertyList) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (propertyList)
        return parsePlist(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    return Json::parse(bytes.toStdString(), nullptr, false);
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

class CanvasEditing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_FALSE(canvasDisplay().name().isEmpty()) << "Xvfb did not start";
        environment = tandrel::freshUserEnvironment(folder.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), canvasDisplay().name());
    }

    void TearDown() override {
        for (auto* process : {&controller, &player})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
    }

    void start(QProcess& process, const QString& program, const QStringList& arguments) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    QString playerState() const {
        return environment.value(QStringLiteral("XDG_CACHE_HOME")) +
               QStringLiteral("/Lorvane Player/PlaybackState/Mac.playerstate");
    }

    QImage screenshot(const QString& name) const {
        const QString path = QDir::currentPath() + QLatin1Char('/') + name;
        if (!canvasDisplay().runClient(QStringLiteral(DRAG_SOURCE), {QStringLiteral("shot"), path}))
            return {};
        return QImage(path);
    }

    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess controller;
    QProcess player;
};

TEST_F(CanvasEditing, ADraggedBoxIsSavedAndReachesThePlayer) {
    const QString package = makeShow(folder.path());
    const std::uint16_t playerPort = freeProgramPort(), mediaPort = freeProgramPort();
    ASSERT_NE(playerPort, 0);
    start(controller, QStringLiteral(SCENE_TANDREL),
          {QStringLiteral("-GatewayBroadcastAddress"), QStringLiteral("127.0.0.1"),
           QStringLiteral("-MediaServerPort"), QString::number(mediaPort), package});
    QString window;
    ASSERT_TRUE(eventually(
        [&] { return !(window = visibleWindow(QStringLiteral("Show"), canvasDisplay().name())).isEmpty(); }));
    // The player announces itself on a thinning schedule: it starts once the controller listens.
    start(player, QStringLiteral(TANDREL_PLAYER),
          {QStringLiteral("--headless"), QStringLiteral("-remoteControlEnabled"), QStringLiteral("YES"),
           QStringLiteral("-autoResumeEnabled"), QStringLiteral("YES"), QStringLiteral("-PlayerPort"),
           QString::number(playerPort), QStringLiteral("-GatewayBroadcastAddress"),
           QStringLiteral("127.0.0.1"), QStringLiteral("-GTandrelGUID"), QString::fromLatin1(playerNode)});
    // The screen is linked once the player keeps a state it received.
    ASSERT_TRUE(eventually([&] { return readJson(playerState(), false).contains("screenID"); }))
        << "the player received no state";
    // The controller sends the screen its composition with the overlays once the screen's report
    // told that it takes them; the saved screen then carries that capability.
    const QString plist = package + QStringLiteral("/Scene.plist");
    ASSERT_TRUE(eventually([&] {
        pressKeys(window, QStringLiteral("ctrl+s"), canvasDisplay().name());
        const Json capabilities = firstValue(readJson(plist, true), "capabilities");
        return capabilities.is_number_integer() && (capabilities.get<std::int64_t>() & 4) != 0;
    })) << "the screen never reported";
    const auto before = overlayBox(readJson(plist, true), "Red");
    ASSERT_TRUE(before);

    // The red square on the preview, in the middle of the window (the lists' thumbnails lie aside).
    const QRect middle(1280 * 30 / 100, 800 * 10 / 100, 1280 * 40 / 100, 800 * 80 / 100);
    QRect red;
    ASSERT_TRUE(eventually([&] {
        red = colouredBounds(screenshot(QStringLiteral("canvas-before.png")), middle, 0);
        return red.width() > 20 && red.height() > 20;
    })) << "no red box on the preview";
    const QPoint grab = red.center();
    xdo({QStringLiteral("mousemove"), QString::number(grab.x()), QString::number(grab.y())});
    xdo({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 4; ++step)
        xdo({QStringLiteral("mousemove"), QString::number(grab.x() + 10 * step),
             QString::number(grab.y() + 5 * step)});
    xdo({QStringLiteral("mouseup"), QStringLiteral("1")});

    // Saved until a save shows the drag (saves asked for above may still be on their way).
    Json tree;
    std::optional<std::array<double, 4>> after;
    ASSERT_TRUE(eventually([&] {
        pressKeys(window, QStringLiteral("ctrl+s"), canvasDisplay().name());
        tree = readJson(plist, true);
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
    EXPECT_TRUE(eventually([&] {
        received = overlayBox(readJson(playerState(), false), "Red");
        return received == after;
    })) << "the player's box: "
        << (received ? (*received)[1] : -99);

    // The preview shows the slide's picture with the selected box outlined (kept for a look).
    const QImage shot = screenshot(QStringLiteral("canvas-editing.png"));
    const QRect ground = colouredBounds(shot, middle, 120);
    EXPECT_GT(ground.width() * ground.height(), 10000) << "the preview shows no picture";

    // The player's reports may have edited the document since: ending it keeps them without asking.
    controller.terminate();
    EXPECT_TRUE(controller.waitForFinished(20000));
}

} // namespace
} // namespace tandrel

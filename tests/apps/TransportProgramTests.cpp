// The transport bar as an operator meets it: `scene-tandrel` on a virtual display, linked over the
// loopback to a real headless `tandrel-player` that plays the scene's video slide. The operator
// pauses the layer, scrubs to the middle of the clip with the mouse and sets an out point there: while
// the knob is held the player announces that it holds its picture, and plays on once it is let go;
// the player receives the seek, the paused direction and the trim, and the saved package holds them.
#include "AnnouncedScreen.h"
#include "media/MediaContainer.h"
#include "model/Slide.h"
#include "support/ControllerProgram.h"
#include "support/Eventually.h"
#include "support/HeadlessPlayerProcess.h"
#include "support/PortHolder.h"
#include "support/TestOutput.h"
#include "support/VideoClips.h"

#include <cmath>

namespace tandrel::test {
namespace {

using testing::PeerSocket;

constexpr const char* transportPlayerGuid = "TransportTestNode";

class TransportProgramTest : public ControllerProgramTest {
protected:
    void TearDown() override {
        ControllerProgramTest::TearDown();
        player.stop();
    }

    // The screen "Mac" as the player last announced it to the test.
    std::optional<GScreenInfo> announcedScreen() { return test::announcedScreen(observer, playerPort); }

    // A scene whose group plays one slide of `clip` on the player's screen.
    QString makeVideoPackage(const std::filesystem::path& clip) {
        FakeMainThread mainThread;
        setStagingArea((folder.path() + QStringLiteral("/staging")).toStdString());
        auto document = SceneDocument::make();
        auto& scene = *document->scene();
        if (scene.groups().empty())
            scene.addGroup("Stage", 0, true, nullptr);
        scene.insertPlayer(linkedScreen(transportPlayerGuid), scene.groups().front(), false, nullptr);
        auto composition = scene.groups().front()->composition();
        auto slide = composition->insertSlide("S1", SlideState{}, 0, nullptr);
        LayerState video;
        video.name = "Clip";
        video.kind = LayerKind::videoFile;
        video.media = document->mediaContainer()->importFile(clip).rawValue;
        slide->insertBaseLayer(std::string("V"), video, 0, nullptr);
        return savePackage(document.operator*(), folder.path(), QStringLiteral("Transport"));
    }

    HeadlessPlayerProcess player;
    PeerSocket observer;
    // The controller's gateway and media server share their port, as on the well-known one.
    std::uint16_t controllerPort = freeProgramPort();
    std::uint16_t playerPort = freeProgramPort();
};

TEST_F(TransportProgramTest, PauseScrubAndOutPointReachTheLinkedPlayerAndTheSavedScene) {
    const auto clip = sharedClip("Transport.mov", "testsrc=duration=10:size=320x180:rate=25");
    if (!clip)
        GTEST_SKIP() << "no ffmpeg to make the clip";
    ASSERT_NE(controllerPort, 0);
    ASSERT_NE(playerPort, 0);
    ASSERT_TRUE(player.start(QStringLiteral(TANDREL_PLAYER), folder.path() + QStringLiteral("/player"),
                             QString::fromLatin1(transportPlayerGuid), playerPort, controllerPort));
    watchedPlayers.push_back(&player.process);
    const QString package = makeVideoPackage(*clip);

    start(first, {package, QStringLiteral("-ControllerGatewayPort"), QString::number(controllerPort),
                  QStringLiteral("-MediaServerPort"), QString::number(controllerPort),
                  QStringLiteral("-PlayerPort"), QString::number(playerPort)});
    QString window;
    ASSERT_TRUE(windowShown(QStringLiteral("Transport"), window));
    // The player plays the slide the controller sent it.
    ASSERT_TRUE(programsReach([&] {
        auto screen = announcedScreen();
        return screen && screen->slideNumber == 0 && screen->isLoading == false && screen->playing == true;
    })) << "the controller links the player and sends it the slide";

    // The clip's layer, the first row of the layer list's base section, drives the bar: its scrubber
    // shows the clip's length.
    ASSERT_TRUE(widgets().selectRow(QStringLiteral("layerListOutline"), QStringLiteral("1.0")));
    QRect scrubber;
    ASSERT_TRUE(programsReach([&] {
        scrubber = widgets().rect(QStringLiteral("transportBar/scrubber"));
        return !scrubber.isEmpty() &&
               widgets().text(QStringLiteral("transportBar/totalTimeLabel")).contains(QLatin1Char('1'));
    })) << "the scrubber shows for the clip: "
        << widgets().text(QStringLiteral("transportBar/totalTimeLabel")).toStdString();

    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("transportBar/pauseButton")));
    // The knob held in the middle of the clip: the player holds its picture while it is held, and
    // plays on once it is let go.
    const QPoint middle = scrubber.center();
    movePointer(QPoint(middle.x() - scrubber.width() / 10, middle.y()));
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    xdotool({QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y())});
    EXPECT_TRUE(programsReach([&] {
        auto screen = announcedScreen();
        return screen && screen->playing == false;
    })) << "the scrub pauses the player";
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(programsReach([&] {
        auto screen = announcedScreen();
        return screen && screen->playing == true;
    })) << "the end of the scrub resumes the player";
    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("transportBar/outPointSegment")));

    // The player received the seek to the middle, the paused layer and its out point.
    EXPECT_TRUE(programsReach([&] {
        auto state = std::optional(player.receivedState());
        if (!state->is_object())
            return false;
        std::vector<Json> layers;
        objectsWithKey(*state, "outTimeTrim", layers);
        return state->contains("seek") && std::abs((*state)["seek"].get<double>() - 5) < 1 &&
               !layers.empty() && layers.front().value("play", 1) == 0 &&
               std::abs(layers.front()["outTimeTrim"].get<double>() + 5) < 1;
    })) << player.receivedState().dump();

    // The bar as the operator sees it now: paused, the knob in the middle, the out point set.
    screenshot()
        .copy(widgets().rect(QStringLiteral("transportBar")))
        .save(testOutputPath(QStringLiteral("transport-bar.png")));

    const QDateTime before = modified(package);
    pressKeys(window, QStringLiteral("ctrl+s"));
    ASSERT_TRUE(programsReach([&] { return modified(package) != before; }));
    std::vector<Json> layers;
    objectsWithKey(sceneTree(package), "outTimeTrim", layers);
    ASSERT_EQ(layers.size(), 1u) << sceneTree(package).dump();
    EXPECT_NEAR(layers.front()["outTimeTrim"].get<double>(), -5, 1);
    EXPECT_EQ(layers.front().value("play", 1), 0) << "paused";
    EXPECT_EQ(layers.front().value("name", std::string()), "Clip");
    EXPECT_TRUE(quitController(first, window));
}

} // namespace
} // namespace tandrel::test

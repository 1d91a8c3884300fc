// A player's window output on a real X server (Xvfb with GLX): the window shows the player's
// frame-source tree, and the manager and the player's report learn the window's pixel size and
// the measured refresh rate.
#include "app/QtMainQueue.h"
#include "engine/environment/PlaybackEnvironment.h"
#include "engine/playback/PlaybackManager.h"
#include "model/Composition.h"
#include "model/ModelFakes.h"
#include "model/foundation/HostClock.h"
#include "model/foundation/MainQueue.h"
#include "runtime/RecordingBrightness.h"
#include "runtime/WindowOutput.h"
#include "support/WindowTesting.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// How many pixels of row `y` from `fromX` up to `toX` the window shows light (text over black).
int lightPixelsOnRow(QWindow& window, int y, int fromX, int toX) {
    // The image is read back from the X server by window id, so the count reflects what the screen
    // shows rather than what the renderer meant to draw.
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    int light = 0;
    // The range is half-open: fromX is included and toX is not, so 80 to 240 checks the middle 160
    // pixels of a 320-wide window. A pixel counts as light when its Qt lightness (0 to 255) is
    // above 128.
    for (int x = fromX; x < toX; ++x)
        light += shown.pixelColor(x, y).lightness() > 128 ? 1 : 0;
    return light;
}

// Each test gets a fresh manager and player over the empty composition, so no track or composition
// carries over between tests. The Qt main queue is installed only for the test's duration, and
// TearDown clears it before queue_ is destroyed so that nothing is left pointing at a dead queue.
class WindowOutputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureWindowApplication(); }
    void SetUp() override { setMainQueue(&queue_); }
    void TearDown() override { setMainQueue(nullptr); }

private:
    QtMainQueue queue_;

protected:
    // Declared before player because members are built in declaration order, and player is
    // constructed from manager.
    std::shared_ptr<PlaybackManager> manager =
        PlaybackManager::make(ManagedPlayer::makeEmptyComposition(), 1);
    ManagedPlayer player{manager, "Stage"};
};

TEST_F(WindowOutputTest, ShowsTheBlankTrackAndReportsTheDisplay) {
    manager->setCurrentTrack(SpecialTrack::blank);
    WindowOutput output(player, QGuiApplication::primaryScreen(), QSize(80, 60));
    ASSERT_TRUE(player.display());
    EXPECT_EQ(player.display()->measuredRefreshRate, 0); // no refresh measured yet
    SceneViewWindow& window = output.window();
    // The wait ends on either the first presented frame or a failure, so a GL failure stops
    // waiting early and the next assertion prints its text instead of timing out.
    ASSERT_TRUE(
        eventuallyInQtEvents([&] { return window.presentedFrames() >= 1 || !window.failure().empty(); }));
    ASSERT_EQ(window.failure(), "");
    // The blank track hides the picture behind black, not the view's grey checkerboard.
    EXPECT_TRUE(eventuallyInQtEvents([&] { return shownAt(window, 40, 30) == QColor(0, 0, 0); }))
        << shownAt(window, 40, 30).name().toStdString();

    // The display is fetched again after frames were shown: the earlier copy had no measured rate,
    // and one is expected by now.
    auto display = player.display();
    ASSERT_TRUE(display);
    EXPECT_GT(display->measuredRefreshRate, 0);
    // The pixel size is the 80 by 60 passed to the constructor.
    EXPECT_EQ(display->pixelSize, (std::vector<std::int64_t>{80, 60}));
    EXPECT_EQ(display->renderStack, "OpenGL");
}

TEST_F(WindowOutputTest, DiagnosticLinesAppearOverThePictureWhileSwitchedOn) {
    manager->setCurrentTrack(SpecialTrack::blank);
    WindowOutput output(player, QGuiApplication::primaryScreen(), QSize(320, 120));
    SceneViewWindow& window = output.window();
    // In the padding of the label's box, which starts 10 pixels in from the top left.
    auto labelled = [&] { return shownAt(window, 12, 12) != QColor(0, 0, 0); };
    // The label spot must start out black, so that a later light pixel there proves the overlay
    // drew it.
    ASSERT_TRUE(eventuallyInQtEvents([&] { return shownAt(window, 12, 12) == QColor(0, 0, 0); }));

    // The overlay reaches the window through the process-wide environment, so the test resets it
    // to nullopt at its end and later tests start without it.
    auto& environment = PlaybackEnvironment::shared();
    environment.setPlaybackDefaults(PlaybackDefaults{
        .diagnosticOverlay = PlaybackDiagnosticOverlay{.playbackState = true, .vsyncRefresh = true}});
    EXPECT_TRUE(eventuallyInQtEvents(labelled));
    EXPECT_EQ(shownAt(window, 300, 110), QColor(0, 0, 0)); // the rest of the picture stays
    // The refresh strip is wider than this window at the usual font: the font shrinks instead.
    EXPECT_EQ(shownAt(window, 315, 14), QColor(0, 0, 0)) << "the box ends inside the picture";

    // Clearing the defaults entirely, rather than turning off single switches, removes the
    // overlay.
    environment.setPlaybackDefaults(std::nullopt);
    EXPECT_TRUE(eventuallyInQtEvents([&] { return !labelled(); }));
}

TEST_F(WindowOutputTest, LayoutBoxesSwitchOutlinesTheCanvas) {
    WindowOutput output(player, QGuiApplication::primaryScreen(), QSize(80, 60));
    SceneViewWindow& window = output.window();
    // The renderer appears only once the window is running; outlined dereferences it, so this wait
    // must come first.
    ASSERT_TRUE(eventuallyInQtEvents([&] { return window.renderer() != nullptr; }));
    auto outlined = [&] { return window.renderer()->editingInfo().showLayerFrames; };

    auto& environment = PlaybackEnvironment::shared();
    environment.setPlaybackDefaults(
        PlaybackDefaults{.diagnosticOverlay = PlaybackDiagnosticOverlay{.layoutBoxes = true}});
    EXPECT_TRUE(eventuallyInQtEvents(outlined));
    const auto& layers = window.renderer()->editingInfo().layers;
    ASSERT_EQ(layers.size(), 1u); // the canvas; the empty composition has no overlays
    // The single outlined layer is the manager itself, compared as a shared pointer.
    EXPECT_EQ(layers[0], manager);

    environment.setPlaybackDefaults(std::nullopt);
    EXPECT_TRUE(eventuallyInQtEvents([&] { return !outlined(); }));
}

TEST_F(WindowOutputTest, NoSlideShowsNoContentAndTheIdentificationTrackThePlayersName) {
    CompositionState noSlides;
    noSlides.items.emplace();
    // Items are set but empty, so the composition has no slides at all.
    auto empty = PlaybackManager::make(Composition::make(nullptr, {}, noSlides), 2);
    ManagedPlayer emptyPlayer{empty, "Stage"};
    WindowOutput output(emptyPlayer, QGuiApplication::primaryScreen(), QSize(320, 120));
    SceneViewWindow& window = output.window();
    // With no slide, the presentation titles itself "No Content" and reports itself stalled.
    ASSERT_TRUE(eventuallyInQtEvents([&] { return output.presentation().title() == "No Content"; }));
    EXPECT_EQ(output.presentation().state(), ViewPlaybackState::stalled);
    // Black around the title, and some light where the centred title is written.
    EXPECT_TRUE(eventuallyInQtEvents([&] { return shownAt(window, 5, 5) == QColor(0, 0, 0); }));
    // Row 60 is the vertical middle of the 120-high window, and x 80 to 240 is the middle half of
    // its width, where a centred title falls.
    EXPECT_GT(lightPixelsOnRow(window, 60, 80, 240), 0);

    // The identification track: no title, the player's name in the upper part while it is given.
    auto lightAtTop = [&] {
        const QImage top = window.screen()->grabWindow(window.winId()).toImage();
        int count = 0;
        // The top 40 rows across the full 320 width, where the player's name is expected.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 320; ++x)
                count += top.pixelColor(x, y).lightness() > 128 ? 1 : 0;
        return count;
    };
    empty->setCurrentTrack(SpecialTrack::id);
    // On the identification track with no identification given, the title is empty and the top
    // stays dark.
    EXPECT_TRUE(
        eventuallyInQtEvents([&] { return output.presentation().title().empty() && lightAtTop() == 0; }));
    // The output calls this callback to get the name to show; once it returns "Stage", light
    // appears at the top.
    output.identification = [] { return std::optional<std::string>("Stage"); };
    EXPECT_TRUE(eventuallyInQtEvents([&] { return lightAtTop() > 0; }));
}

TEST_F(WindowOutputTest, ASlideWhoseMediaIsOnItsWayShowsLoadingUntilItArrives) {
    auto media = std::make_shared<FakeMediaResolver>(); // knows the picture only once it "arrives"
    CompositionState oneSlide;
    oneSlide.items.emplace();
    oneSlide.items->insert(ItemID{"S1", std::nullopt});
    oneSlide.slide.emplace();
    (*oneSlide.slide)["S1"].name = "Opening Title";
    (*oneSlide.slide)["S1"].bases = OrderedSet<std::string>{"P"};
    (*oneSlide.slide)["S1"].base =
        IdentifierMap<LayerState>{{"P", LayerState{.kind = LayerKind::imageFile, .media = "coming.png"}}};
    auto waiting = PlaybackManager::make(Composition::make(media, {}, oneSlide), 2);
    // The manager is still loading before any output exists, so the first title the output shows
    // is the loading one.
    ASSERT_TRUE(waiting->isLoading());
    ManagedPlayer waitingPlayer{waiting, "Stage"};
    WindowOutput output(waitingPlayer, QGuiApplication::primaryScreen(), QSize(320, 120));
    SceneViewWindow& window = output.window();
    // The title ends with the single ellipsis character U+2026, not three dots.
    ASSERT_TRUE(eventuallyInQtEvents([&] { return output.presentation().title() == "Loading\u2026"; }));
    EXPECT_EQ(output.presentation().state(), ViewPlaybackState::stalled);
    EXPECT_TRUE(eventuallyInQtEvents([&] { return lightPixelsOnRow(window, 60, 80, 240) > 0; }))
        << "the title, not black";

    // The resolver learns the file first, then the test posts the availability change itself with
    // no object, and the manager leaves loading on that notice.
    media->available["coming.png"] = std::filesystem::path("/media/coming.png");
    NotificationCenter::defaultCenter().post(MediaResolver::mediaAvailabilityDidChangeNotification, nullptr);
    EXPECT_TRUE(eventuallyInQtEvents([&] { return !waiting->isLoading(); }));
    EXPECT_TRUE(eventuallyInQtEvents([&] { return output.presentation().title() == "Opening Title"; }));
}

TEST_F(WindowOutputTest, BlankTrackShowsNoTitleOverItsBlack) {
    CompositionState oneSlide;
    oneSlide.items.emplace();
    oneSlide.items->insert(ItemID{"S1", std::nullopt});
    oneSlide.slide.emplace();
    (*oneSlide.slide)["S1"].name = "Opening Title";
    auto named = PlaybackManager::make(Composition::make(nullptr, {}, oneSlide), 2);
    // Loading is ended up front, so the title awaited below is the slide's name and not a loading
    // title.
    named->updateLoadingState(false, nullptr, std::nullopt);
    ManagedPlayer namedPlayer{named, "Stage"};
    WindowOutput output(namedPlayer, QGuiApplication::primaryScreen(), QSize(320, 120));
    SceneViewWindow& window = output.window();
    ASSERT_TRUE(eventuallyInQtEvents([&] { return output.presentation().title() == "Opening Title"; }));

    named->setCurrentTrack(SpecialTrack::blank);
    EXPECT_TRUE(eventuallyInQtEvents([&] {
        // The 40 to 280 span is wider than other checks, so any part of a title drawn over the
        // black would be counted.
        return shownAt(window, 5, 5) == QColor(0, 0, 0) && lightPixelsOnRow(window, 60, 40, 280) == 0;
    }));
}

TEST_F(WindowOutputTest, ResumeCountdownPanelShowsUntilItsTime) {
    WindowOutput output(player, QGuiApplication::primaryScreen(), QSize(320, 200));
    SceneViewWindow& window = output.window();
    // The panel's box sits 20 pixels in from the lower-right corner.
    auto panelShown = [&] { return shownAt(window, 240, 120) != QColor(0, 0, 0); };
    // The test first waits for a frame with no panel, so the panel seen later comes from the
    // countdown started below.
    ASSERT_TRUE(eventuallyInQtEvents([&] { return window.presentedFrames() >= 1 && !panelShown(); }));

    // Far enough ahead that a slow machine still draws it before its time; then its time comes.
    auto hostSeconds = [] { return std::chrono::duration<double>(hostClock().now()).count(); };
    // A start time an hour ahead keeps the panel up long enough for a slow machine to draw it.
    output.resumeCountdown().start(hostSeconds() + 3600);
    EXPECT_TRUE(eventuallyInQtEvents(panelShown));
    // Restarting at the current time means the countdown's time has already come, so the panel
    // goes away.
    output.resumeCountdown().start(hostSeconds());
    EXPECT_TRUE(eventuallyInQtEvents([&] { return !panelShown(); }));
}

using testing::RecordingBrightness;

TEST_F(WindowOutputTest, ReceivedDisplaySettingsDimTheScreenOfTheBlankTrack) {
    RecordingBrightness brightness;
    WindowOutput output(player, QGuiApplication::primaryScreen(), QSize(80, 60), &brightness);
    auto received = [&](std::optional<std::string> track) {
        GScreenState state;
        state.screenBrightnessApply = true;
        state.screenBrightness = 0.7;
        state.autoDim = true;
        state.trackID = std::move(track);
        // Each call sends brightness 0.7 with auto-dim on; only the track changes between calls.
        player.applyRemoteState(state);
    };
    received("/blank");
    EXPECT_TRUE(eventuallyInQtEvents([&] { return output.dimming().isDimmed(); }));
    // On the blank track the brightness recorder's last level is the dimmed one, not the 0.7
    // received.
    EXPECT_EQ(brightness.levels.back(), ScreenDimming::dimmedLevel);
    received("/id"); // the identification must be seen
    EXPECT_TRUE(eventuallyInQtEvents([&] { return !output.dimming().isDimmed(); }));
    // Leaving the blank track restores the received 0.7.
    EXPECT_EQ(brightness.levels.back(), 0.7);
}

TEST_F(WindowOutputTest, AClickGoesToTheNextSlideAndFromTheLastToTheFirst) {
    CompositionState twoSlides;
    twoSlides.items.emplace();
    twoSlides.slide.emplace();
    for (const char* id : {"S1", "S2"}) {
        twoSlides.items->insert(ItemID{id, std::nullopt});
        (*twoSlides.slide)[id].name = id;
    }
    auto named = PlaybackManager::make(Composition::make(nullptr, {}, twoSlides), 2);
    named->updateLoadingState(false, nullptr, std::nullopt);
    ManagedPlayer namedPlayer{named, "Stage"};
    WindowOutput output(namedPlayer, QGuiApplication::primaryScreen(), QSize(80, 60));
    ASSERT_TRUE(eventuallyInQtEvents([&] { return output.presentation().title() == "S1"; }));
    auto click = [&] {
        // Only a release is sent, with no press, at (40, 30), the centre of the 80 by 60 window;
        // the release alone advances the slide.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(40, 30), QPointF(40, 30), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&output.window(), &release);
    };
    click();
    EXPECT_TRUE(eventuallyInQtEvents([&] { return output.presentation().title() == "S2"; }));
    click();
    // A click on S2, the last slide, wraps around to S1.
    EXPECT_TRUE(eventuallyInQtEvents([&] { return output.presentation().title() == "S1"; }));
}

TEST_F(WindowOutputTest, FullScreenCoversTheScreenAndTheReportEndsWithTheWindow) {
    {
        // No size is given, so the window covers the whole primary screen.
        WindowOutput output(player, QGuiApplication::primaryScreen());
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        ASSERT_TRUE(eventuallyInQtEvents([&] {
            auto display = player.display();
            return display &&
                   display->pixelSize == std::vector<std::int64_t>{screen.width(), screen.height()};
        }));
    }
    // Once the output's scope ends and it is destroyed, the player no longer reports any display.
    EXPECT_EQ(player.display(), std::nullopt);
}

} // namespace
} // namespace tandrel

// One player per screen on a real X server: Xvfb's one screen is split into two monitors with
// xrandr, which Qt sees as two screens; unplugging a monitor removes its screen while it plays.
#include "app/QtMainQueue.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/UserDefaults.h"
#include "runtime/PlaybackServer.h"
#include "runtime/ScreenPlayers.h"
#include "support/WindowTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace tandrel {
namespace {

// The right half of the X screen as a monitor of its own, plugged in or out.
void plugRightMonitor(bool plugged) {
    const int status = std::system(plugged ? "xrandr --setmonitor right 640/169x480/127+640+0 none"
                                           : "xrandr --delmonitor right");
    ASSERT_EQ(status, 0);
}

GScreenState blankTrack() {
    GScreenState state;
    state.trackID = "/blank";
    return state;
}

// The playback track with a composition of no slides: "No Content" in the middle.
GScreenState noContent() {
    GScreenState state;
    state.trackID = "";
    state.compstate.emplace();
    state.compstate->items.emplace();
    return state;
}

// Light pixels along the middle row of the window, where a centred title is written.
int titleLight(QWindow& window) {
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    int light = 0;
    for (int x = 0; x < shown.width(); ++x)
        light += shown.pixelColor(x, shown.height() / 2).lightness() > 128 ? 1 : 0;
    return light;
}

class ScreenPlayersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureWindowApplication();
        // While Qt is connected: the server forgets its monitors when its last client leaves.
        if (QGuiApplication::screens().size() == 1) {
            ASSERT_EQ(std::system("xrandr --setmonitor left 640/169x480/127+0+0 screen"), 0);
        }
    }
    void SetUp() override {
        setMainQueue(&queue_);
        if (QGuiApplication::screens().size() < 2 || !screenNamed("right"))
            plugRightMonitor(true);
        ASSERT_TRUE(eventuallyInQtEvents([] {
            return QGuiApplication::screens().size() == 2 && screenNamed("left") && screenNamed("right");
        }));
    }
    static bool screenNamed(const char* name) {
        const auto screens = QGuiApplication::screens();
        return std::any_of(screens.begin(), screens.end(),
                           [name](QScreen* screen) { return screen->name() == name; });
    }
    void TearDown() override { setMainQueue(nullptr); }

    std::unique_ptr<PlaybackServer> makeServer() {
        PlaybackServerConfiguration configuration;
        PlaybackServerServices services;
        services.defaults = &defaults; // remote control off: no sockets
        services.gateway.defaults = &defaults;
        return std::make_unique<PlaybackServer>(configuration, services);
    }
    static bool showsNoContent(WindowOutput& output) { return titleLight(output.window()) > 0; }
    static bool showsBlack(WindowOutput& output) {
        return output.window().presentedFrames() > 0 && titleLight(output.window()) == 0 &&
               shownAt(output.window(), 5, 5) == QColor(0, 0, 0);
    }

private:
    QtMainQueue queue_;

protected:
    UserDefaults defaults;
};

TEST_F(ScreenPlayersTest, EachScreenShowsAPlayerOfItsOwnWithItsOwnState) {
    auto server = makeServer();
    ScreenPlayers players(*server, nullptr, "Stage");
    ASSERT_EQ(players.count(), 2u);
    const auto screens = server->localScreens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens.at("Mac").name, "Stage");
    EXPECT_EQ(screens.at("Mac#2").name, "Stage#2");

    WindowOutput& first = *players.output("Mac");
    WindowOutput& second = *players.output("Mac#2");
    EXPECT_NE(first.window().screen(), second.window().screen());
    // Each window covers its own screen.
    EXPECT_TRUE(eventuallyInQtEvents([&] {
        return first.window().geometry() == first.window().screen()->geometry() &&
               second.window().geometry() == second.window().screen()->geometry();
    }));

    server->receiveState(noContent(), "Mac", false, {});
    server->receiveState(blankTrack(), "Mac#2", false, {});
    EXPECT_TRUE(eventuallyInQtEvents([&] { return showsNoContent(first) && showsBlack(second); }));

    server->receiveState(blankTrack(), "Mac", false, {});
    server->receiveState(noContent(), "Mac#2", false, {});
    EXPECT_TRUE(eventuallyInQtEvents([&] { return showsBlack(first) && showsNoContent(second); }));
}

TEST_F(ScreenPlayersTest, UnpluggedScreenTakesItsPlayerAndAReturningOneGetsItBack) {
    auto server = makeServer();
    ScreenPlayers players(*server, nullptr, "Stage");
    ASSERT_EQ(players.count(), 2u);
    server->receiveState(noContent(), "Mac#2", false, {});
    ASSERT_TRUE(eventuallyInQtEvents([&] { return showsNoContent(*players.output("Mac#2")); }));

    plugRightMonitor(false);
    ASSERT_TRUE(eventuallyInQtEvents([&] { return players.count() == 1; }));
    EXPECT_EQ(players.output("Mac#2"), nullptr);
    EXPECT_EQ(server->localScreens().size(), 1u);
    server->receiveState(noContent(), "Mac#2", false, {}); // no player of that name any more: dropped

    // The remaining player goes on playing what it is sent.
    server->receiveState(noContent(), "Mac", false, {});
    EXPECT_TRUE(eventuallyInQtEvents([&] { return showsNoContent(*players.output("Mac")); }));

    plugRightMonitor(true);
    ASSERT_TRUE(eventuallyInQtEvents([&] { return players.count() == 2; }));
    ASSERT_NE(players.output("Mac#2"), nullptr);
    EXPECT_TRUE(server->localScreens().contains("Mac#2"));
    server->receiveState(blankTrack(), "Mac#2", false, {});
    EXPECT_TRUE(eventuallyInQtEvents([&] { return showsBlack(*players.output("Mac#2")); }));
}

} // namespace
} // namespace tandrel

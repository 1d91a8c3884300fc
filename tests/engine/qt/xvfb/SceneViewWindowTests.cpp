// A scene view window on a real X server (Xvfb with GLX): the pushed picture reaches the window's
// pixels as the window system sees them, a new picture replaces it, and without one the view
// shows its checkerboard.
#include "app/QtMainQueue.h"
#include "engine/qt/SceneViewWindow.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/QuitBegun.h"
#include "support/WindowTesting.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

class SceneViewWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureWindowApplication(); }
    void SetUp() override { setMainQueue(&queue_); }
    void TearDown() override { setMainQueue(nullptr); }

    static bool presents(SceneViewWindow& window) {
        return eventuallyInQtEvents(
                   [&] { return window.presentedFrames() >= 1 || !window.failure().empty(); }) &&
               window.failure().empty();
    }

private:
    QtMainQueue queue_;
};

Frame still(Color color) {
    return Frame{.image = ImageRecipe::constantColor(color)};
}

TEST_F(SceneViewWindowTest, ShowsThePushedPictureAndItsSuccessor) {
    SceneViewWindow window;
    window.resize(96, 64);
    window.setFrame(still({1, 0, 0, 1}));
    window.show();
    ASSERT_TRUE(presents(window)) << window.failure();
    EXPECT_TRUE(eventuallyInQtEvents([&] { return shownAt(window, 48, 32) == QColor(255, 0, 0); }))
        << shownAt(window, 48, 32).name().toStdString();

    // The owner hands its frame over at each refresh.
    Frame blue = still({0, 0, 1, 1});
    window.refreshed = [&](DisplayLink&) { window.setFrame(blue); };
    EXPECT_TRUE(eventuallyInQtEvents([&] { return shownAt(window, 10, 60) == QColor(0, 0, 255); }));
}

TEST_F(SceneViewWindowTest, WithoutAPictureShowsTheCheckerboard) {
    SceneViewWindow window;
    window.resize(64, 64);
    window.show();
    ASSERT_TRUE(presents(window)) << window.failure();
    auto grey = [&] {
        QColor c = shownAt(window, 5, 5);
        return c.red() == c.green() && c.green() == c.blue() && c.red() > 10 && c.red() < 60;
    };
    EXPECT_TRUE(eventuallyInQtEvents(grey)) << shownAt(window, 5, 5).name().toStdString();
}

// Once the quit has begun the refreshes go on, but no GL context is made and nothing is drawn.
TEST_F(SceneViewWindowTest, DrawsNothingOnceTheQuitHasBegun) {
    SceneViewWindow window;
    window.resize(64, 64);
    window.setFrame(still({1, 0, 0, 1}));
    int refreshes = 0;
    window.refreshed = [&](DisplayLink&) { ++refreshes; };
    quitBegun::mark();
    window.show();
    const bool refreshing = eventuallyInQtEvents([&] { return refreshes >= 5; });
    const std::uint64_t presented = window.presentedFrames();
    const bool madeRenderer = window.renderer() != nullptr;
    quitBegun::clear();
    ASSERT_TRUE(refreshing);
    EXPECT_EQ(presented, 0U) << "a picture was drawn after the quit began";
    EXPECT_FALSE(madeRenderer) << "a GL context was made after the quit began";
    // The same window draws once no quit is under way.
    EXPECT_TRUE(presents(window)) << window.failure();
}

} // namespace
} // namespace tandrel

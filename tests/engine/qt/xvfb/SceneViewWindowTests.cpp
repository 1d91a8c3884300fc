// A scene view window on a real X server (Xvfb with GLX): the pushed picture reaches the window's
// pixels as the window system sees them, and a new picture replaces it.
#include "app/QtMainQueue.h"
#include "engine/qt/SceneViewWindow.h"
#include "model/foundation/MainQueue.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <chrono>

namespace tandrel {
namespace {

class SceneViewWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QGuiApplication::instance())
            return;
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "engine_window_tests";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv); // left for the process: Qt's devices outlive main
    }
    void SetUp() override { setMainQueue(&queue_); }
    void TearDown() override { setMainQueue(nullptr); }

    // Runs the event loop until `done` holds, within a generous bound.
    template <class Condition> static bool eventually(Condition done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    static QColor shownAt(SceneViewWindow& window, int x, int y) {
        QImage image = window.screen()->grabWindow(window.winId()).toImage();
        return image.pixelColor(x, y);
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
    ASSERT_TRUE(eventually([&] { return window.presentedFrames() >= 1 || !window.failure().empty(); }));
    ASSERT_EQ(window.failure(), "");
    EXPECT_TRUE(eventually([&] { return shownAt(window, 48, 32) == QColor(255, 0, 0); }))
        << shownAt(window, 48, 32).name().toStdString();

    // The owner hands its frame over at each refresh.
    Frame blue = still({0, 0, 1, 1});
    window.refreshed = [&](DisplayLink&) { window.setFrame(blue); };
    EXPECT_TRUE(eventually([&] { return shownAt(window, 10, 60) == QColor(0, 0, 255); }));
}

TEST_F(SceneViewWindowTest, WithoutAPictureShowsTheCheckerboard) {
    SceneViewWindow window;
    window.resize(64, 64);
    window.show();
    ASSERT_TRUE(eventually([&] { return window.presentedFrames() >= 1 || !window.failure().empty(); }));
    ASSERT_EQ(window.failure(), "");
    EXPECT_TRUE(eventually([&] {
        QColor c = shownAt(window, 5, 5);
        return c.red() == c.green() && c.green() == c.blue() && c.red() > 10 && c.red() < 60;
    })) << shownAt(window, 5, 5).name().toStdString();
}

} // namespace
} // namespace tandrel

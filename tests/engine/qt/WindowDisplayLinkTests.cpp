// A window has one display link, paced by the window's update requests while it shows and by a
// timer while it does not, at the period of its screen; a window of widgets, which repaints them
// all at each update request, by the timer.
#include "GuiApplication.h"
#include "app/QtMainQueue.h"
#include "engine/qt/WindowDisplayLink.h"
#include "model/foundation/MainQueue.h"
#include "support/QtEventsEventually.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace tandrel {
namespace {

class Counter final : public DisplayLinkVSyncObserver {
public:
    void displayLinkDidRefresh(DisplayLink&) override { ++calls; }
    int calls = 0;
};

class PaintCountingWidget final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

class WindowDisplayLinkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApplication(); }
    void SetUp() override { setMainQueue(&queue_); }
    void TearDown() override { setMainQueue(nullptr); }

    // Runs the event loop until `calls` refreshes came, within a generous bound.
    static bool refreshes(const Counter& counter, int calls) {
        return eventuallyInQtEvents([&] { return counter.calls >= calls; });
    }

private:
    QtMainQueue queue_;
};

TEST_F(WindowDisplayLinkTest, OneLinkPerWindowPacedWhetherShownOrNot) {
    QWindow window;
    DisplayLink& link = windowDisplayLink(window);
    EXPECT_EQ(&windowDisplayLink(window), &link);
    EXPECT_NEAR(link.refreshPeriod(), 1 / window.screen()->refreshRate(), 1e-9);

    Counter hidden;
    link.add(hidden);
    EXPECT_TRUE(refreshes(hidden, 3));
    link.remove(hidden);

    window.resize(64, 64);
    window.show();
    Counter shown;
    link.add(shown);
    EXPECT_TRUE(refreshes(shown, 3));
    link.remove(shown);
    EXPECT_FALSE(link.isRunning());
}

TEST_F(WindowDisplayLinkTest, RefreshesOfAWindowOfWidgetsRepaintNone) {
    PaintCountingWidget widget;
    widget.resize(64, 64);
    widget.show();
    ASSERT_TRUE(
        eventuallyInQtEvents([&] { return widget.paints > 0 && widget.windowHandle()->isExposed(); }));
    DisplayLink& link = windowDisplayLink(*widget.windowHandle());
    Counter counter;
    link.add(counter);
    const int paintsBefore = widget.paints;
    EXPECT_TRUE(refreshes(counter, 10));
    link.remove(counter);
    EXPECT_LE(widget.paints - paintsBefore, 1) << "the window was repainted at its refreshes";
}

} // namespace
} // namespace tandrel

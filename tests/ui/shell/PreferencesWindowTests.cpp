// The preferences window: every pane as wide as the widest, as high as its own content; a switch
// keeps the window's top edge, grows before and shrinks after, remembers the pane, titles the
// window with the pane's label; an unknown stored pane selects the first.
#include "app/ApplicationSettings.h"
#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/shell/PreferencesWindow.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <gtest/gtest.h>

namespace tandrel {
namespace {

// A bare pane whose minimum size is all it asks for, so the window's sizes in the cases below
// follow these numbers.
QWidget* paneOfSize(int width, int height) {
    auto* pane = new QWidget;
    pane->setMinimumSize(width, height);
    return pane;
}

class PreferencesWindowTest : public ::testing::Test {
protected:
    void SetUp() override { widgetTestApplication(); }

    // Three panes whose widest is Networking at 420, with heights 120, 260 and 120; the window is
    // placed and shown so that its top edge can be measured.
    std::unique_ptr<PreferencesWindow> makeWindow() {
        auto window = std::make_unique<PreferencesWindow>(
            defaults, std::vector<PreferencesPane>{{QStringLiteral("General"), paneOfSize(300, 120)},
                                                   {QStringLiteral("Networking"), paneOfSize(420, 260)},
                                                   {QStringLiteral("Diagnostics"), paneOfSize(200, 120)}});
        window->move(100, 200);
        window->show();
        return window;
    }

    NotificationCenter center;
    // Storage in memory starts each case with no stored pane, and every window made within a case
    // shares it.
    UserDefaults defaults{std::make_unique<InMemoryUserDefaultsStorage>(), center};
};

TEST_F(PreferencesWindowTest, FirstLaunchShowsTheFirstPaneAtTheWidestWidth) {
    auto window = makeWindow();
    // The window is the tab bar's hint high plus the pane's content: General gives tabs + 120,
    // while the width is 420 from Networking although General asks only 300.
    int tabs = window->tabBar()->sizeHint().height();
    EXPECT_EQ(window->selectedPane(), 0);
    EXPECT_EQ(window->fittingWidth(), 420);
    EXPECT_EQ(window->size(), QSize(420, tabs + 120));
    EXPECT_EQ(window->windowTitle(), "General");
}

TEST_F(PreferencesWindowTest, SwitchingResizesWithTheTopEdgeInPlaceAndRemembersThePane) {
    auto window = makeWindow();
    int tabs = window->tabBar()->sizeHint().height();
    int top = window->geometry().top();

    // A tab chosen as the operator would choose it: 120 grows to 260 below the same top, and index
    // 1 is stored.
    window->tabBar()->setCurrentIndex(1);
    EXPECT_EQ(window->size(), QSize(420, tabs + 260));
    EXPECT_EQ(window->geometry().top(), top);
    EXPECT_EQ(window->windowTitle(), "Networking");
    EXPECT_EQ(defaults.integerForKey(preferenceTabIndexKey), 1);

    window->selectPane(2);
    EXPECT_EQ(window->size(), QSize(420, tabs + 120));
    EXPECT_EQ(window->geometry().top(), top);
    EXPECT_EQ(window->tabBar()->currentIndex(), 2);
    EXPECT_EQ(window->minimumSize(), window->maximumSize()); // not resizable by the user

    window->selectPane(0); // equal heights: nothing moves
    EXPECT_EQ(window->size(), QSize(420, tabs + 120));

    // The last switch stored 0, so a new window reopens there; a stored 7 names none of the three
    // panes and falls back to the first.
    auto reopened = makeWindow();
    EXPECT_EQ(reopened->selectedPane(), 0);
    defaults.set(preferenceTabIndexKey, 1);
    EXPECT_EQ(makeWindow()->selectedPane(), 1);
    defaults.set(preferenceTabIndexKey, 7);
    EXPECT_EQ(makeWindow()->selectedPane(), 0);
}

// The third field marks Editing resizable: its content sets only the least height, and the most is
// left open.
TEST_F(PreferencesWindowTest, AResizablePaneKeepsTheHeightTheUserGaveIt) {
    auto window = std::make_unique<PreferencesWindow>(
        defaults, std::vector<PreferencesPane>{{QStringLiteral("General"), paneOfSize(300, 120)},
                                               {QStringLiteral("Editing"), paneOfSize(300, 150), true}});
    window->show();
    int tabs = window->tabBar()->sizeHint().height();
    window->selectPane(1);
    EXPECT_EQ(window->minimumHeight(), tabs + 150);
    EXPECT_GT(window->maximumHeight(), tabs + 1000);
    // A height the operator drags to: General fixes tabs + 120 again, and Editing comes back at
    // tabs + 400 rather than its own 150.
    window->resize(300, tabs + 400);
    window->selectPane(0);
    EXPECT_EQ(window->height(), tabs + 120);
    window->selectPane(1);
    EXPECT_EQ(window->height(), tabs + 400);
}

// A pane taller than the screen's free area (the offscreen screen is 800 × 800) leaves the window on the
// screen, the pane scrolling inside it; a pane that fits shows no scroll bar.
TEST_F(PreferencesWindowTest, AWindowTooTallForTheScreenFitsItAndScrolls) {
    // Kept so that their scroll areas can be found once the window has laid them out.
    QWidget* small = paneOfSize(300, 120);
    QWidget* tall = paneOfSize(300, 1200);
    auto window = std::make_unique<PreferencesWindow>(
        defaults, std::vector<PreferencesPane>{{QStringLiteral("General"), small},
                                               {QStringLiteral("Editing"), tall, true},
                                               {QStringLiteral("Long"), paneOfSize(300, 900)}});
    window->showWindow();
    const QRect available = window->screen()->availableGeometry();
    // The pane is looked for two parents up, a viewport inside a scroll area; any other parent
    // casts to null and counts as not scrolling.
    auto scrolls = [](QWidget* pane) {
        auto* area = qobject_cast<QScrollArea*>(pane->parentWidget()->parentWidget());
        return area && area->verticalScrollBar()->isVisible();
    };
    // The 1200-high resizable pane, then the 900-high fixed one, then the small one: each frame
    // must lie within the screen's free area.
    for (int pane : {1, 2, 0}) {
        window->selectPane(pane);
        QApplication::processEvents();
        EXPECT_TRUE(available.contains(window->frameGeometry()))
            << pane << ": " << window->frameGeometry().height() << " high on " << available.height();
    }
    // The 120-high pane fits, so no scroll bar shows for it; the 1200-high pane cannot fit and
    // must scroll.
    EXPECT_FALSE(scrolls(small));
    window->selectPane(1);
    QApplication::processEvents();
    EXPECT_TRUE(scrolls(tall));
}

} // namespace
} // namespace tandrel

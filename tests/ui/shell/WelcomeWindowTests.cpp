// The welcome window: the recent documents as the settings hold them (a long name elided within the
// list), one refresh for a burst of settings changes, an empty list disabled behind its note, Control
// turning "Open" into "Reveal" (for the button, Return and a double-click), Alt showing the launch
// switch in place of the version, and the selection kept only while the window stays shown.
#include "app/ApplicationSettings.h"
#include "app/RecentDocuments.h"
#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"
#include "support/ManualMainQueue.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/controls/SmallControls.h"
#include "ui/shell/WelcomeWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace tandrel {
namespace {

class WelcomeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        widgetTestApplication();
        // Registering the defaults first gives settings such as show-at-launch their starting
        // values; the Alt test relies on that box starting checked.
        registerApplicationDefaults(defaults);
        // `recents` ends with SetUp, but its notes stay in `defaults`, which the window reads; b
        // is noted before a, and the list then shows a in row 0.
        RecentDocuments recents(defaults);
        recents.note("/shows/b.tandrelscene");
        recents.note("/shows/a.tandrelscene");
        // Every action appends to `log`, so the tests see which action ran and with which path.
        window = std::make_unique<WelcomeWindow>(
            defaults,
            WelcomeActions{
                [this] { log.push_back("new"); }, [this] { log.push_back("open panel"); },
                [this](const std::filesystem::path& path) { log.push_back("open " + path.string()); },
                [this](const std::filesystem::path& path) { log.push_back("reveal " + path.string()); }});
        window->showWindow();
    }

    template <class Widget> Widget* find(const char* name) {
        auto* widget = window->findChild<Widget*>(QString::fromLatin1(name));
        // A missing widget is reported as a failure naming it, yet null is still returned, so the
        // caller must not rely on it.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QListWidget* list() { return find<QListWidget>("recentsList"); }
    QPushButton* openButton() { return find<QPushButton>("openSelectedButton"); }

    // Its clock drives the window's timed refresh; the burst test advances it by hand.
    FakeMainThread main;
    NotificationCenter center;
    UserDefaults defaults{std::make_unique<InMemoryUserDefaultsStorage>(), center};
    std::vector<std::string> log;
    // Declared last so it is destroyed first, while the defaults, centre and main thread it was
    // built with still exist.
    std::unique_ptr<WelcomeWindow> window;
};

TEST_F(WelcomeWindowTest, ListsTheRecentDocumentsAndEnablesOpenForOneSelectedRow) {
    ASSERT_EQ(list()->count(), 2);
    EXPECT_TRUE(list()->isEnabled());
    EXPECT_TRUE(find<QLabel>("recentsEmptyView")->isHidden());
    auto* name = list()->itemWidget(list()->item(0))->findChild<QLabel*>(QStringLiteral("nameLabel"));
    // The name label shows the file name without folder or extension: "/shows/a.tandrelscene"
    // gives "a".
    EXPECT_EQ(name->text(), "a");
    // Nothing is selected right after showing, so Open starts disabled.
    EXPECT_FALSE(openButton()->isEnabled());

    list()->setCurrentRow(0);
    EXPECT_TRUE(openButton()->isEnabled());
    openButton()->click();
    EXPECT_EQ(log, std::vector<std::string>{"open /shows/a.tandrelscene"});
    EXPECT_FALSE(window->isVisible());
}

// A show with a long name in a deep folder is listed within the list's width, elided, its whole
// name in its tool tip; the list does not scroll sideways.
TEST_F(WelcomeWindowTest, ALongNameIsElidedWithinTheList) {
    const std::string longName(120, 'N');
    const std::string deepFolder = "/shows/" + std::string(80, 'f') + "/" + std::string(80, 'g');
    RecentDocuments(defaults).note(deepFolder + "/" + longName + ".tandrelscene");
    // updateRecents reloads at once, without waiting for the timed refresh that settings changes
    // start.
    window->updateRecents();
    ASSERT_EQ(list()->count(), 3);
    // Letting events run settles the layout, so the widths and mapTo below are final.
    QApplication::processEvents();
    // The newest note is listed first, so the long name is row 0.
    QWidget* cell = list()->itemWidget(list()->item(0));
    for (const char* label : {"nameLabel", "pathLabel"}) {
        SCOPED_TRACE(label);
        auto* shown = cell->findChild<QLabel*>(QString::fromLatin1(label));
        ASSERT_NE(shown, nullptr);
        // Each label's right edge, mapped into the viewport, must not pass the viewport's width.
        EXPECT_LE(shown->mapTo(list()->viewport(), QPoint(shown->width(), 0)).x(),
                  list()->viewport()->width());
        auto* eliding = dynamic_cast<ElidingLabel*>(shown);
        ASSERT_NE(eliding, nullptr);
        EXPECT_TRUE(eliding->shownText().contains(QChar(0x2026))) << eliding->shownText().toStdString();
    }
    // text() keeps the whole name; only shownText() is elided.
    EXPECT_EQ(cell->findChild<QLabel*>(QStringLiteral("nameLabel"))->text(),
              QString::fromStdString(longName));
    // A maximum of zero means the list has nothing to scroll sideways.
    EXPECT_EQ(list()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(WelcomeWindowTest, NoRecentDocumentsShowsTheNoteAndDisablesTheList) {
    RecentDocuments(defaults).clear();
    window->updateRecents();
    EXPECT_EQ(list()->count(), 0);
    EXPECT_FALSE(list()->isEnabled());
    EXPECT_FALSE(find<QLabel>("recentsEmptyView")->isHidden());

    // Empty actions suffice here; this checks the disabled state from the first showing, not only
    // after a reload.
    WelcomeWindow fresh(defaults, {}); // empty from the first showing on
    fresh.showWindow();
    auto* freshList = fresh.findChild<QListWidget*>(QStringLiteral("recentsList"));
    EXPECT_FALSE(freshList->isEnabled());
    EXPECT_TRUE(fresh.findChild<QLabel*>(QStringLiteral("recentsEmptyView"))->isVisible());
}

TEST_F(WelcomeWindowTest, ABurstOfSettingsChangesGivesOneRefreshASecondAfterTheFirst) {
    QSignalSpy reloads(window.get(), &WelcomeWindow::recentsReloaded);
    RecentDocuments(defaults).note("/shows/c.tandrelscene");
    // The note above is a change at time 0; this loop changes at 0.0 to 0.8 and leaves the clock
    // at 0.9, short of the second, so nothing reloads.
    for (int change = 0; change < 9; ++change) {
        defaults.set("Other", change);
        main.clock.advance(Seconds(0.1));
    }
    EXPECT_EQ(reloads.count(), 0);
    // At 1.0 the second from the first change has passed, so the burst gives exactly one reload;
    // later changes did not restart the wait.
    main.clock.advance(Seconds(0.1));
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_EQ(list()->count(), 3);

    // The reload signal comes only when the list itself changed; this unrelated change a second
    // later leaves the count at one.
    defaults.set("Other", 10); // the list stays as it is: no reload
    main.clock.advance(Seconds(1));
    EXPECT_EQ(reloads.count(), 1);
}

TEST_F(WelcomeWindowTest, ControlTurnsOpenIntoReveal) {
    list()->setCurrentRow(1);
    list()->setFocus();
    // Holding Control alone turns the button into Reveal.
    QTest::keyPress(list(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(openButton()->text(), "Reveal");
    // Control-Return reveals row 1 ("b") and leaves the window shown.
    QTest::keyClick(list(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(log, std::vector<std::string>{"reveal /shows/b.tandrelscene"});
    EXPECT_TRUE(window->isVisible());
    QTest::keyRelease(list(), Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(openButton()->text(), "Open");

    // Without Control, Return opens the selected row and hides the window.
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(log.back(), "open /shows/b.tandrelscene");
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WelcomeWindowTest, ADoubleClickOpensOrWithControlReveals) {
    QPoint second = list()->visualItemRect(list()->item(1)).center();
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier, second);
    EXPECT_EQ(log, std::vector<std::string>{"reveal /shows/b.tandrelscene"});
    EXPECT_TRUE(window->isVisible());
    QPoint first = list()->visualItemRect(list()->item(0)).center();
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, first);
    EXPECT_EQ(log.back(), "open /shows/a.tandrelscene");
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WelcomeWindowTest, AltSwapsTheVersionForTheLaunchSwitch) {
    auto* version = find<QLabel>("versionLabel");
    auto* showAtLaunch = find<QCheckBox>("showAtLaunchCheckbox");
    EXPECT_EQ(version->text(), "Version 1.2 (?)");
    EXPECT_TRUE(showAtLaunch->isHidden());
    QTest::keyPress(window.get(), Qt::Key_Alt, Qt::AltModifier);
    EXPECT_FALSE(showAtLaunch->isHidden());
    EXPECT_TRUE(version->isHidden());
    // The box starts checked from the registered default.
    EXPECT_TRUE(showAtLaunch->isChecked());
    showAtLaunch->click();
    // The click writes the setting at once.
    EXPECT_FALSE(defaults.boolForKey(showWelcomeAtLaunchKey));
    QTest::keyRelease(window.get(), Qt::Key_Alt, Qt::NoModifier);
    EXPECT_TRUE(showAtLaunch->isHidden());
    EXPECT_FALSE(version->isHidden());
}

TEST_F(WelcomeWindowTest, ShowingAgainKeepsTheSelectionOnlyWhileShown) {
    list()->setCurrentRow(1);
    // Showing a window that is already shown keeps the selection.
    window->showWindow();
    EXPECT_TRUE(openButton()->isEnabled());
    window->hide();
    // After hiding and showing again the selection is cleared and Open is disabled.
    window->showWindow();
    EXPECT_TRUE(list()->selectedItems().isEmpty());
    EXPECT_FALSE(openButton()->isEnabled());

    window->newDocument();
    EXPECT_EQ(log, std::vector<std::string>{"new"});
    // newDocument logs at once but hides the window only once the event loop runs again, which
    // processEvents does next.
    EXPECT_TRUE(window->isVisible()); // put away after the current event
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
}

} // namespace
} // namespace tandrel

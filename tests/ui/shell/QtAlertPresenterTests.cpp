// Alerts as message boxes: the program's name as their short title, the question and the details as
// their texts, Return takes the first button, Escape the last one.
#include "support/widgets/WidgetTestApplication.h"
#include "ui/shell/QtAlertPresenter.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace tandrel {
namespace {

// Presses `key` on the alert once it shows, and notes its texts.
std::size_t answerWith(int key, const Alert& alert, QString* shownText = nullptr) {
    widgetTestApplication();
    QTimer::singleShot(0, [key, shownText] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (shownText)
            *shownText = box->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|') +
                         box->informativeText();
        QTest::keyClick(box, static_cast<Qt::Key>(key));
    });
    return QtAlertPresenter().run(alert);
}

TEST(QtAlertPresenter, ReturnTakesTheFirstButtonAndEscapeTheLast) {
    const Alert alert{Alert::Style::critical,
                      "Do you want to receive beta updates?",
                      "Use at your own risk.",
                      {"Switch to Beta Updates", "Cancel"}};
    QString shown;
    QApplication::setApplicationDisplayName(QStringLiteral("Scene Tandrel"));
    EXPECT_EQ(answerWith(Qt::Key_Return, alert, &shown), 0u);
    // A short title: a title bar would cut the question, which the text holds whole.
    EXPECT_EQ(shown, "Scene Tandrel|Do you want to receive beta updates?|Use at your own risk.");
    EXPECT_EQ(answerWith(Qt::Key_Escape, alert), 1u);
    EXPECT_EQ(answerWith(Qt::Key_Escape, {Alert::Style::warning, "Only one copy", "", {"Quit"}}), 0u);
}

// An alert about one window leaves the others' keys working, and its title is read whole.
TEST(QtAlertPresenter, AnAlertWaitsInItsOwnWindowAndShowsItsTitleWhole) {
    widgetTestApplication();
    QApplication::setApplicationDisplayName(QStringLiteral("Scene Tandrel (control-booth-upstairs-left)"));
    QMainWindow asking, other;
    int cues = 0;
    QAction cue(QStringLiteral("Cue"), &other);
    cue.setShortcut(QKeySequence(Qt::Key_Space));
    other.addAction(&cue);
    QObject::connect(&cue, &QAction::triggered, [&cues] { ++cues; });
    other.show();
    asking.show();
    asking.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&asking));
    int titleRoom = 0, titleNeeds = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        titleRoom = box->width();
        titleNeeds =
            QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(box->windowTitle());
        // The operator's click on the other window makes it the key one.
        other.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
        QTest::keyClick(&other, Qt::Key_Space);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QtAlertPresenter().run({Alert::Style::warning, "The file could not be imported.", "", {"OK"}});
    EXPECT_EQ(cues, 1) << "another window's cue key waited for the alert";
    EXPECT_GT(titleRoom, titleNeeds);
    QApplication::setApplicationDisplayName(QStringLiteral("Scene Tandrel"));
}

} // namespace
} // namespace tandrel

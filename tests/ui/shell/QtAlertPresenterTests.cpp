// Alerts as message boxes: the program's name as their short title, the question and the details as
// their texts, Return takes the first button, Escape the last one. The box has no loop of its own:
// the answer comes from the event loop once it closed, and may close the window it sat in.
#include "support/Eventually.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/shell/QtAlertPresenter.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace tandrel {
namespace {

// The box just opened for an alert.
QMessageBox* openBox() {
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

std::optional<std::size_t> answerCame(const std::optional<std::size_t>& answer) {
    eventually([&] {
        QCoreApplication::processEvents();
        return answer.has_value();
    });
    return answer;
}

// Presses `key` on the alert once it shows, and notes its texts.
std::optional<std::size_t> answerWith(int key, const Alert& alert, QString* shownText = nullptr) {
    widgetTestApplication();
    std::optional<std::size_t> answer;
    QtAlertPresenter().ask(alert, [&answer](std::size_t button) { answer = button; });
    auto* box = openBox();
    EXPECT_NE(box, nullptr);
    if (!box)
        return std::nullopt;
    if (shownText)
        *shownText =
            box->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|') + box->informativeText();
    QTest::keyClick(box, static_cast<Qt::Key>(key));
    EXPECT_FALSE(answer) << "answered within the key's handling, not from the event loop";
    return answerCame(answer);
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

// Alerts no window owns (a launch's files that cannot open) come one at a time, in the order asked,
// each once the one before was answered.
TEST(QtAlertPresenter, AlertsNoWindowOwnsComeOneAtATimeInTheOrderAsked) {
    widgetTestApplication();
    std::optional<std::size_t> first, second;
    QtAlertPresenter().ask({Alert::Style::warning, "First", "", {"OK"}}, [&](std::size_t b) { first = b; });
    QtAlertPresenter().ask({Alert::Style::warning, "Second", "", {"Yes", "No"}},
                           [&](std::size_t b) { second = b; });
    auto* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("First")) << "the second alert covers the first";
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(answerCame(first), 0u);
    ASSERT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return openBox() && openBox()->text() == QStringLiteral("Second");
    }));
    QTest::keyClick(openBox(), Qt::Key_Escape);
    EXPECT_EQ(answerCame(second), 1u);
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
    std::optional<std::size_t> answer;
    QtAlertPresenter().ask({Alert::Style::warning, "The file could not be imported.", "", {"OK"}},
                           [&answer](std::size_t button) { answer = button; });
    auto* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), &asking);
    const int titleRoom = box->width();
    const int titleNeeds =
        QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(box->windowTitle());
    // The operator's click on the other window makes it the key one.
    other.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::keyClick(&other, Qt::Key_Space);
    EXPECT_EQ(cues, 1) << "another window's cue key waited for the alert";
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(answerCame(answer), 0u);
    EXPECT_GT(titleRoom, titleNeeds);
    QApplication::setApplicationDisplayName(QStringLiteral("Scene Tandrel"));
}

// The answer may close the window the box sat in, and a box whose window goes first never answers.
TEST(QtAlertPresenter, TheAnswerMayTakeTheBoxsWindowAndAWindowGoneTakesItsQuestion) {
    widgetTestApplication();
    auto* asking = new QMainWindow;
    QPointer<QMainWindow> window = asking;
    bool answered = false;
    QtAlertPresenter(asking).ask({Alert::Style::warning, "Save?", "", {"Save", "Cancel"}}, [&](std::size_t) {
        answered = true;
        delete window;
    });
    QPointer<QMessageBox> box = openBox();
    ASSERT_TRUE(box);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return answered && !box;
    }));
    EXPECT_FALSE(window);

    bool heard = false;
    auto* gone = new QMainWindow;
    QtAlertPresenter(gone).ask({Alert::Style::warning, "Save?", "", {"Save", "Cancel"}},
                               [&](std::size_t) { heard = true; });
    box = openBox();
    ASSERT_TRUE(box);
    delete gone;
    EXPECT_FALSE(box);
    QCoreApplication::processEvents();
    EXPECT_FALSE(heard) << "a question gone with its window was answered";
}

} // namespace
} // namespace tandrel

// Every case of these tests ends with nothing of its own left to decide how the next one runs: no
// window shown, no question or menu open, no quit begun, no exit asked of an application whose loop
// does not run (Qt keeps it, and every loop started later in the process ends at once). A case that leaves
// one fails itself, and what it left is put away, so that its neighbours do not fail for it.
#include "model/foundation/QuitBegun.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

namespace tandrel {
namespace {

std::string leftWidgetName(const QWidget& widget) {
    return widget.metaObject()->className() + std::string(" \"") + widget.objectName().toStdString() +
           "\" (" + widget.windowTitle().toStdString() + ")";
}

// Whether a loop started now runs until it is told to end.
bool loopsRun() {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&loop] { loop.exit(1); });
    return loop.exec() == 1;
}

// Takes back the exit asked for: the application's own loop starts afresh and ends at once.
void takeBackExit() {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

class NothingLeftBehind final : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (!qApp)
            return;
        // What the case let go of goes now, and what it posted runs within it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "the case left a question open: " << leftWidgetName(*modal);
            modal->close();
        }
        if (QWidget* popup = QApplication::activePopupWidget()) {
            ADD_FAILURE() << "the case left a menu open: " << leftWidgetName(*popup);
            popup->close();
        }
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible()) {
                ADD_FAILURE() << "the case left a window shown: " << leftWidgetName(*window);
                window->hide();
            }
        if (!loopsRun()) {
            ADD_FAILURE()
                << "the case left the application asked to exit: every later loop would end at once";
            takeBackExit();
        }
        if (quitBegun::has()) {
            ADD_FAILURE() << "the case left a quit begun";
            quitBegun::clear();
        }
    }
};

// Before any case runs; the listeners' ends run in reverse order, so this one's failures are the
// case's own when its result is printed.
const bool nothingLeftBehindInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new NothingLeftBehind);
    return true;
}();

} // namespace
} // namespace tandrel

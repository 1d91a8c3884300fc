// Quitting on signals: a SIGTERM runs the program's last words once, ends the event loop running then (an
// alert's, before the application's loop has started), and ends the application's loop as soon as it starts.
#include "app/QuitOnSignals.h"
#include "support/CoreTestApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <csignal>

namespace tandrel {
namespace {

TEST(QuitOnSignals, ASignalEndsTheLoopRunningAndTheApplicationsLoopWhenItStarts) {
    coreTestApplication();
    int lastWords = 0;
    QuitOnSignals quit;
    quit.setLastWords([&] { ++lastWords; });
    EXPECT_FALSE(quit.wasSignalled());
    ::raise(SIGTERM);

    // An alert at start-up, waiting for an answer.
    QEventLoop alert;
    QTimer unanswered;
    unanswered.setSingleShot(true);
    QObject::connect(&unanswered, &QTimer::timeout, &alert, [&] { alert.exit(1); });
    unanswered.start(10000);
    EXPECT_EQ(alert.exec(), 0) << "the alert's loop outlived the signal";
    EXPECT_TRUE(quit.wasSignalled());
    EXPECT_EQ(lastWords, 1);

    QTimer neverEnded;
    neverEnded.setSingleShot(true);
    QObject::connect(&neverEnded, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    neverEnded.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the application's loop outlived the signal";
    EXPECT_EQ(lastWords, 1);
}

} // namespace
} // namespace tandrel

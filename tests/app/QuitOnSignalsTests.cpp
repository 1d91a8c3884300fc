// Quitting on signals: a SIGTERM runs the program's last words once, ends the event loop running then (an
// alert's, before the application's loop has started), and ends the application's loop as soon as it starts;
// a signal that came before the quitting object was made quits as well, and one after it is gone (the end
// under way) does not kill the process.
#include "app/QuitOnSignals.h"
#include "model/foundation/QuitBegun.h"
#include "support/CoreTestApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <csignal>
#include <cstdlib>

namespace tandrel {
namespace {

TEST(QuitOnSignals, ASignalEndsTheLoopRunningAndTheApplicationsLoopWhenItStarts) {
    coreTestApplication();
    int lastWords = 0;
    QuitOnSignals quit;
    quit.setLastWords([&] { ++lastWords; });
    EXPECT_FALSE(quit.wasSignalled());
    quitBegun::clear();
    ::raise(SIGTERM);
    // Before any loop reads the signal: a paint dispatched first draws nothing already.
    EXPECT_TRUE(quitBegun::has());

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
    quitBegun::clear();
}

// A program of its own (a fresh process), as a signal's timing depends on what came before in it.
TEST(QuitOnSignalsDeathTest, ASignalBeforeTheLoopOrDuringTheEndQuitsInOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QuitOnSignals::catchFromStart();
            ::raise(SIGTERM); // while the program starts
            coreTestApplication();
            int status = 1;
            bool signalled = false;
            {
                QuitOnSignals quit;
                QTimer neverEnded;
                neverEnded.setSingleShot(true);
                QObject::connect(&neverEnded, &QTimer::timeout, [] { QCoreApplication::exit(1); });
                neverEnded.start(10000);
                status = QCoreApplication::exec();
                signalled = quit.wasSignalled();
            }
            // Further signals while the program ends: it ends in order all the same.
            ::raise(SIGINT);
            ::raise(SIGTERM);
            std::exit(status == 0 && signalled ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tandrel

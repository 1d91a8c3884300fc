// Either windowed program started where no display can be opened (none named, or one named that
// nobody serves) ends with status 1 and says so, naming the display; it does not say a display is
// gone that it never had. One whose display goes away at any moment of its X11 platform's making
// ends the same way, never by a fault.
#include "support/HeadlessPlayerProcess.h"
#include "support/ProgramProgress.h"
#include "support/Seeds.h"
#include "support/ThreadsLeft.h"
#include "support/VirtualDisplay.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct NoDisplayCase {
    const char* program;
    // Empty: DISPLAY unset.
    QString display;
    QString said;
};

class NoDisplayProgram : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplayProgram, EndsSayingNoDisplayCouldBeOpened) {
    const NoDisplayCase& line = GetParam();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    auto environment = tandrel::test::playerEnvironment(home.path());
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!line.display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), line.display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromLatin1(line.program),
                  QStringList{QStringLiteral("-PlayerPort"), QString::number(tandrel::freeProgramPort()),
                              QStringLiteral("-MediaServerPort"), QString::number(tandrel::freeProgramPort()),
                              QStringLiteral("-ControllerGatewayPort"),
                              QString::number(tandrel::freeProgramPort())});
    ASSERT_TRUE(tandrel::programStarted(process));
    EXPECT_TRUE(tandrel::endedAsItsDisplayLoss(process));
    const QString output = QString::fromLocal8Bit(process.readAll());
    EXPECT_TRUE(output.contains(line.said)) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("The display is gone"))) << output.toStdString();
}

// A display number far above any test's virtual displays.
const QString unserved = QStringLiteral(":919");

INSTANTIATE_TEST_SUITE_P(
    Programs, NoDisplayProgram,
    ::testing::Values(
        NoDisplayCase{TANDREL_PLAYER,
                      {},
                      QStringLiteral("No display could be opened (DISPLAY is not set): the program ends.")},
        NoDisplayCase{TANDREL_PLAYER, unserved,
                      QStringLiteral("No display could be opened at DISPLAY :919: the program ends.")},
        NoDisplayCase{SCENE_TANDREL,
                      {},
                      QStringLiteral("No display could be opened (DISPLAY is not set): the program ends.")},
        NoDisplayCase{SCENE_TANDREL, unserved,
                      QStringLiteral("No display could be opened at DISPLAY :919: the program ends.")}));

// Its X connection cut at a seeded one of its first waits for the server (DisplayCut.cpp), the
// display gone from then on: the platform is being made over the first two hundred or so (its atoms
// interned one reply each, then its screens read), where Qt reads the replies that never came.
class DisplayCutProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(DisplayCutProgram, LosingItsDisplayAtAnyWaitOfItsPlatformsMakingEndsItAsItsLossDoes) {
    tandrel::VirtualDisplay display(QStringLiteral("640x480x24"));
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    const std::vector<std::vector<std::string>> oneRunLeavingNone(1);
    for (const std::uint32_t seed : tandrel::testSeeds(1, 6)) {
        std::mt19937 random(seed);
        const int cutAt = std::uniform_int_distribution<int>(1, 220)(random);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": its display cut at wait " + std::to_string(cutAt));
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        auto environment = tandrel::test::playerEnvironment(home.path());
        tandrel::test::ThreadsLeftRecord threads(
            (home.path() + QStringLiteral("/threads-left")).toStdString());
        threads.addTo(environment);
        environment.insert(QStringLiteral("DISPLAY"), display.name());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(DISPLAY_CUT));
        environment.insert(QStringLiteral("TANDREL_TEST_DISPLAY_CUT_AT"), QString::number(cutAt));
        // A sanitized program whose runtime is a library of its own would refuse one loaded ahead of it.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                                               QStringLiteral(":verify_asan_link_order=0"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QString::fromLatin1(GetParam()),
                      QStringList{QStringLiteral("-PlayerPort"), QString::number(tandrel::freeProgramPort()),
                                  QStringLiteral("-MediaServerPort"),
                                  QString::number(tandrel::freeProgramPort()),
                                  QStringLiteral("-ControllerGatewayPort"),
                                  QString::number(tandrel::freeProgramPort())});
        ASSERT_TRUE(tandrel::programStarted(process));
        EXPECT_TRUE(tandrel::endedAsItsDisplayLoss(process));
        EXPECT_EQ(threads.takeRuns(), oneRunLeavingNone);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, DisplayCutProgram, ::testing::Values(TANDREL_PLAYER, SCENE_TANDREL));

} // namespace

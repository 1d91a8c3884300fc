// Either windowed program started where no display can be opened (none named, or one named that
// nobody serves) ends with status 1 and says so, naming the display; it does not say a display is
// gone that it never had.
#include "support/HeadlessPlayerProcess.h"
#include "support/ProgramProgress.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

} // namespace

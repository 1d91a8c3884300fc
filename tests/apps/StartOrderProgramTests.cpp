// The controller's start-up order, seen from outside: started on a show whose player is already
// running (as after a restart of the controller), it pushes the player its state before it does
// the start-up work that can wait (the first pictures of its preview and rows), as its log tells;
// with no player to push to, that work waits a bounded time only.
#include "LinkedPlayerProgram.h"

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

using namespace tandrel::test;

constexpr const char* startOrderPlayerGuid = "StartOrderNode";

// One group of three slides, its screen on the test's player.
QString makeShow(const QString& folder) {
    tandrel::FakeMainThread mainThread;
    tandrel::setStagingArea((folder + QStringLiteral("/staging")).toStdString());
    auto document = tandrel::SceneDocument::make();
    auto& scene = *document->scene();
    scene.insertPlayer(linkedScreen(startOrderPlayerGuid), scene.groups().front(), false, nullptr);
    auto composition = scene.groups().front()->composition();
    for (const char* slide : {"S2", "S3"})
        composition->insertSlide(slide, tandrel::SlideState{.name = slide}, composition->items().size(),
                                 nullptr);
    return savePackage(*document, folder, QStringLiteral("Show"));
}

class StartOrderProgram : public LinkedPlayerProgramTest {
protected:
    // The controller on the show, its log kept for the test.
    void startController() {
        // Its errors go to the log, whatever channels the start forwards.
        first.setChildProcessModifier([path = log().toStdString()] {
            const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            ::dup2(file, STDERR_FILENO);
        });
        start(first,
              {makeShow(folder.path()), QStringLiteral("-ControllerGatewayPort"),
               QString::number(controllerPort), QStringLiteral("-MediaServerPort"),
               QString::number(controllerPort), QStringLiteral("-PlayerPort"), QString::number(playerPort)});
    }
    QString log() const { return folder.path() + QStringLiteral("/controller.log"); }
    std::string logText() const {
        std::ifstream stream(log().toStdString());
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    // Waits for the log to say why the start-up work that waited runs.
    ::testing::AssertionResult startupWorkRuns(const std::string& why) {
        const std::string line = "Start-up work that waited runs now: " + why;
        if (programsReach([&] { return logText().find(line) != std::string::npos; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no \"" << line << "\" in its log:\n" << logText();
    }
};

TEST_F(StartOrderProgram, ItsRunningPlayerIsPushedItsStateBeforeTheWorkThatCanWait) {
    ASSERT_TRUE(player.start(QStringLiteral(TANDREL_PLAYER), folder.path() + QStringLiteral("/player"),
                             QString::fromLatin1(startOrderPlayerGuid), playerPort, controllerPort));
    watchedPlayers.push_back(&player.process);
    ASSERT_TRUE(programsReach([&] { return announcedScreen(observer, playerPort).has_value(); }));
    startController();
    EXPECT_TRUE(startupWorkRuns("the players' first states went out"));
    EXPECT_TRUE(playerOn(0));
    EXPECT_TRUE(windowShown(QStringLiteral("Show")));
}

TEST_F(StartOrderProgram, WithoutAPlayerTheWorkThatCanWaitRunsAfterABoundedWait) {
    startController();
    EXPECT_TRUE(startupWorkRuns("no player was pushed a state in time"));
    EXPECT_TRUE(windowShown(QStringLiteral("Show")));
}

} // namespace

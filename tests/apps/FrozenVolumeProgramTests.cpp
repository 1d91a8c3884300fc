// The controller with its show on a volume that stops answering writes (a loop volume of the test's
// own, frozen): the cues from the keys and the remote page are performed and the window answers
// while a save and a place write wait for the thaw, after which they land with the last place
// performed; and a SIGTERM while the volume is frozen ends the program within a bound, keeping the
// place and the edits elsewhere. Needs root for the volume; skipped without.
#include "LinkedPlayerProgram.h"
#include "document/KeptPlaces.h"
#include "document/ScriptedFormatInteraction.h"
#include "model/Composition.h"
#include "model/PlayerGroup.h"
#include "support/LoopVolume.h"
#include "support/RawHTTPClient.h"

#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

using namespace tandrel::test;
namespace fs = std::filesystem;

constexpr const char* frozenPlayerGuid = "FrozenVolumeNode";

// The state letter of each thread of `pid` named `name` ("D" while it waits in the kernel, as on a
// frozen volume), in no order.
std::string threadStates(long long pid, const std::string& name) {
    std::string states;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream file(task.path() / "stat");
        const std::string stat{std::istreambuf_iterator<char>(file), {}};
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size())
            continue;
        if (stat.substr(open + 1, close - open - 1) == name)
            states += stat[close + 2];
    }
    return states;
}

// Whether the program's main thread ended: its process is gone, or only threads waiting in the
// kernel keep it (its main thread a zombie until they wake).
bool mainThreadEnded(const QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return true;
    std::ifstream file("/proc/" + std::to_string(process.processId()) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(file), {}};
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' ||
           stat[close + 2] == 'X';
}

class FrozenVolumeProgram : public LinkedPlayerProgramTest {
protected:
    // Thawed before the programs end: their end would wait on the volume.
    void TearDown() override {
        if (volume)
            volume->thaw();
        LinkedPlayerProgramTest::TearDown();
        volume.reset();
    }

    // The show on the volume, the player and the controller on it (its output read by the test),
    // on S1; skips where no volume can be made.
    void startOnVolume() {
        volume = std::make_unique<LoopVolume>(64);
        if (!volume->mounted())
            GTEST_SKIP() << "no loop volume to freeze: " << volume->reason();
        package = makeCueMarkedShow(QString::fromStdString(volume->folder().string()), frozenPlayerGuid,
                                    {"Two", "Three", "Four"});
        ASSERT_TRUE(player.start(QStringLiteral(TANDREL_PLAYER), folder.path() + QStringLiteral("/player"),
                                 QString::fromLatin1(frozenPlayerGuid), playerPort, controllerPort));
        watchedPlayers.push_back(&player.process);
        // Into a file: a pipe the test did not empty would hold the program's writes up.
        log = folder.path() + QStringLiteral("/controller.log");
        first.setStandardOutputFile(log, QIODevice::Append);
        first.setStandardErrorFile(log, QIODevice::Append);
        start(first,
              {package, QStringLiteral("-ControllerGatewayPort"), QString::number(controllerPort),
               QStringLiteral("-MediaServerPort"), QString::number(controllerPort),
               QStringLiteral("-PlayerPort"), QString::number(playerPort)},
              QProcess::SeparateChannels);
        ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
        ASSERT_TRUE(programsReach([&] { return widgets().rowCount(list) == 7; }));
        ASSERT_TRUE(widgets().selectRow(list, 0));
        ASSERT_TRUE(playerOn(0));
    }

    // What the controller wrote to its output so far.
    std::string said() const {
        std::ifstream file(log.toStdString());
        return {std::istreambuf_iterator<char>(file), {}};
    }

    // Whether a worker of the controller waits on the frozen volume.
    bool fileWorkWaits() {
        return threadStates(first.processId(), "file work").find('D') != std::string::npos;
    }

    // Performs the cue of slide `slide` (1 to 3) by its key, or else by the remote page.
    ::testing::AssertionResult cue(int slide, bool byKey) {
        if (byKey) {
            pressKeys(window, QString::number(slide));
        } else {
            const char* names[] = {"", "Two", "Three", "Four"};
            const auto answer =
                tandrel::rawHTTPRequest(controllerPort, "POST", std::string("/api/cue/") + names[slide]);
            if (!answer || (answer->status != 200 && answer->status != 202))
                return ::testing::AssertionFailure()
                       << "the remote page's cue was refused: " << (answer ? answer->status : 0);
        }
        return playerOn(slide);
    }

    std::unique_ptr<LoopVolume> volume;
    QString package;
    QString window;
    QString log;
    const QString list = QStringLiteral("slideListOutline");
};

TEST_F(FrozenVolumeProgram, CuesAndTheWindowGoOnWhileASaveAndAPlaceWriteWaitForTheThaw) {
    ASSERT_NO_FATAL_FAILURE(startOnVolume());
    if (IsSkipped())
        return;
    ASSERT_TRUE(volume->freeze()) << volume->reason();
    const int before = slideOnDisk(package);
    ASSERT_TRUE(cue(3, true));
    ASSERT_TRUE(programsReach([&] { return fileWorkWaits(); })) << "no place write waits on the volume";
    pressKeys(window, QStringLiteral("ctrl+s"));

    // While both wait: a cue from the remote page, a menu, a cue from the keys and a new window
    // (which takes the players over while it is open).
    ASSERT_TRUE(cue(1, false));
    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("documentToolbar/add")));
    ASSERT_TRUE(programsReach([&] {
        return !widgets().menuItem(QStringLiteral("Add Blank Slide")).isEmpty();
    })) << "the menu did not open";
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(cue(2, true));
    pressKeys(window, QStringLiteral("ctrl+n"));
    QString untitled;
    ASSERT_TRUE(windowShown(QStringLiteral("Untitled"), untitled))
        << "no new window while the volume is frozen";
    pressKeys(untitled, QStringLiteral("ctrl+w"));
    ASSERT_TRUE(programsReach([&] { return visibleWindow(QStringLiteral("Untitled")).isEmpty(); }));
    EXPECT_TRUE(fileWorkWaits()) << "the volume did not hold the writes up";
    EXPECT_EQ(slideOnDisk(package), before) << "the place was written while the volume was frozen";

    // Thawed, the save and the place land: the package holds the last place performed, unedited.
    volume->thaw();
    EXPECT_TRUE(programsReach([&] { return slideOnDisk(package) == 2 && !fileWorkWaits(); }))
        << "the package holds slide " << slideOnDisk(package);
    EXPECT_TRUE(windowShown(QStringLiteral("Show"))) << "the show reads as edited";
}

TEST_F(FrozenVolumeProgram, ASignalWhileTheVolumeIsFrozenEndsTheProgramKeepingThePlaceAndTheEditsElsewhere) {
    ASSERT_NO_FATAL_FAILURE(startOnVolume());
    if (IsSkipped())
        return;
    // An edit: a blank slide after S4, shown at once.
    ASSERT_TRUE(cue(3, true));
    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("documentToolbar/add")));
    ASSERT_TRUE(widgets().clickMenuItem(QStringLiteral("Add Blank Slide")));
    ASSERT_TRUE(windowShown(QStringLiteral("Show*")));
    ASSERT_TRUE(playerOn(4));
    ASSERT_TRUE(volume->freeze()) << volume->reason();
    pressKeys(window, QStringLiteral("ctrl+s"));
    ASSERT_TRUE(programsReach([&] { return fileWorkWaits(); })) << "the save does not wait on the volume";
    ASSERT_TRUE(cue(1, false));
    ASSERT_TRUE(cue(2, true));

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    // The worker on the volume keeps the process until the thaw, but nothing else waits for it.
    ASSERT_TRUE(tandrel::eventually([&] { return mainThreadEnded(first); }))
        << "the program waits for the volume: " << said();
    EXPECT_NE(said().find("“Show” is still being written after"), std::string::npos) << said();
    const fs::path home = folder.path().toStdString() + "/home";
    const fs::path copy = home / "Documents" / "Show (Recovered).tandrelscene";
    EXPECT_NE(said().find("were kept in " + copy.string()), std::string::npos) << said();
    EXPECT_NE(said().find("Where its screens are is kept in"), std::string::npos)
        << "the log does not say where the place is";

    volume->thaw();
    EXPECT_TRUE(tandrel::programEndedCleanly(first));
    // Opened as the next start opens them: the recovery copy holds the edit, and the show the place
    // last performed, however far its save got once the volume answered again.
    tandrel::FakeMainThread mainThread;
    tandrel::setStagingArea(folder.path().toStdString() + "/reading");
    tandrel::setKeptPlacesFolder(home / ".local" / "state" / "Tandrel" / "Screen Places");
    auto recovered = tandrel::SceneDocument::make();
    recovered->open(copy, std::make_shared<tandrel::ScriptedFormatInteraction>());
    EXPECT_EQ(recovered->scene()->groups().front()->composition()->slides().size(), 5u) << "the edit is lost";
    auto show = tandrel::SceneDocument::make();
    show->open(package.toStdString(), std::make_shared<tandrel::ScriptedFormatInteraction>());
    EXPECT_EQ(show->scene()->groups().front()->slideNumber().value_or(-1), 3)
        << "the show opens on another slide";
    tandrel::setKeptPlacesFolder(std::nullopt);
    recovered->close();
    show->close();
}

} // namespace

// A controller that performs cues and is ended by SIGTERM, Ctrl+Q or SIGKILL, at seeded moments
// (at once, or once the place of the screens is on disk), and started again on the same show: its
// linked player stays on the slide it showed, and the window's title never shows the show edited.
// SIGKILL comes only after the place is on disk, which the controller writes promptly after a
// performance; a kill sooner than that may lose the last performance.
#include "LinkedPlayerProgram.h"
#include "support/Seeds.h"

#include <csignal>
#include <random>
#include <set>

namespace {

using namespace tandrel::test;

constexpr const char* placePlayerGuid = "ShowPlaceNode";

// The row of the show's slide `slide` (from 0) in the list: S1, Go, S2, S3, S4.
int rowOf(int slide) {
    return slide == 0 ? 0 : slide + 1;
}

enum class Ending { terminate, quit, kill };

class ShowPlaceProgram : public LinkedPlayerProgramTest {
protected:
    // The window of the show, unedited, once the list shows the show's rows.
    ::testing::AssertionResult showOpen() {
        if (auto shown = windowShown(QStringLiteral("Show"), window); !shown)
            return shown;
        return programsReach([&] { return widgets().rowCount(list) == 5; });
    }
    std::optional<tandrel::GScreenInfo> announced() { return announcedScreen(observer, playerPort); }

    void run(std::uint32_t seed);

    QString package;
    QString window;
    const QString list = QStringLiteral("slideListOutline");
};

void ShowPlaceProgram::run(std::uint32_t seed) {
    std::mt19937 random(seed);
    auto below = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    package = makeCueMarkedShow(folder.path(), placePlayerGuid);
    ASSERT_NO_FATAL_FAILURE(startLinked(package, placePlayerGuid));
    ASSERT_TRUE(showOpen());
    ASSERT_TRUE(widgets().selectRow(list, 0));
    ASSERT_TRUE(playerOn(0));
    int slide = 0;

    std::vector<Ending> endings{Ending::terminate, Ending::quit, Ending::kill};
    std::shuffle(endings.begin(), endings.end(), random);
    const char* names[] = {"SIGTERM", "Ctrl+Q", "SIGKILL"};
    for (const Ending ending : endings) {
        const bool atOnce = ending != Ending::kill && below(2) == 0;
        const std::string where = "seed " + std::to_string(seed) + ", " + names[int(ending)] +
                                  (atOnce ? " at once" : " once the place is on disk");
        // The cue from S1, else a slide chosen in the list (rows: S1, Go, S2, S3, S4).
        if (slide == 0 && below(2) == 0) {
            pressKeys(window, QStringLiteral("1"));
            slide = 1;
        } else {
            slide = (slide + 1 + below(3)) % 4;
            ASSERT_TRUE(widgets().selectRow(list, rowOf(slide))) << where;
        }
        ASSERT_TRUE(playerOn(slide)) << where;
        EXPECT_FALSE(visibleWindow(QStringLiteral("Show")).isEmpty())
            << where << ": performing edited the show";
        if (!atOnce)
            ASSERT_TRUE(programsReach([&] { return slideOnDisk(package) == slide; }))
                << where << ": the place is not on disk";
        const auto realm = announced().value_or(tandrel::GScreenInfo{}).seqrealm;

        const auto pid = static_cast<pid_t>(first.processId());
        switch (ending) {
        case Ending::terminate:
            ::kill(pid, SIGTERM);
            ASSERT_TRUE(tandrel::programEndedCleanly(first)) << where;
            break;
        case Ending::quit:
            // Nothing to ask about: the show is not edited.
            pressKeys(window, QStringLiteral("ctrl+q"));
            ASSERT_TRUE(tandrel::programEndedCleanly(first)) << where;
            break;
        case Ending::kill:
            ::kill(pid, SIGKILL);
            first.waitForFinished(-1);
            break;
        }
        EXPECT_EQ(slideOnDisk(package), slide) << where;

        // Started again: the player takes the new controller's state and stays where it was.
        startController(package);
        ASSERT_TRUE(showOpen()) << where << ": the show did not open unedited";
        std::set<int> seen;
        ASSERT_TRUE(programsReach([&] {
            const auto screen = announced();
            if (screen && screen->slideNumber)
                seen.insert(int(*screen->slideNumber));
            return screen && screen->seqrealm && screen->seqrealm != realm;
        })) << where
            << ": the player did not follow the restarted controller";
        EXPECT_EQ(seen, std::set<int>{slide}) << where << ": the screen left its slide";
        EXPECT_TRUE(playerOn(slide)) << where;
        EXPECT_FALSE(visibleWindow(QStringLiteral("Show")).isEmpty()) << where << ": the title shows an edit";
        if (HasFailure())
            return;
    }
}

TEST_F(ShowPlaceProgram, ARestartedControllerLeavesEveryScreenWhereTheShowWas) {
    for (std::uint32_t seed : tandrel::testSeeds({1})) {
        run(seed);
        if (HasFailure())
            return;
        tandrel::endProgram(first);
        player.stop();
        watchedPlayers.clear();
    }
}

} // namespace

// A whole show with the real programs on a virtual venue network: the controller on one host
// under an X display of its own, three players on three others (one showing its window on another
// display, read back and compared with the engine's own render of the same composition). The
// operator drops the first group's slides onto its slide list from another program, shows the
// keyed overlay on each with its box in the layer list and marks the cues; the controller finds
// the players by broadcast and the operator adds them to the show's groups through the player
// list and its picker (the second while the show is on its third slide, which it joins on), then
// performs the cues with the digit keys and the remote page, and every player announces the slide it
// plays. During the show one download stalls and the player says it is loading until
// it plays, a player restarted mid-video while its old process still holds its ports resumes its
// slide from its cache once they are free, a player whose link is down for 20 s
// catches up once it is back while the others go on, and a restarted controller leaves the players playing
// and links them again. At the end the document holds the show as it was built, the staging area is empty and
// no process is left. The show's timeline is printed; on failure its screenshots and logs stay in the build
// folder.
#include "RehearsalStage.h"

#include "support/Eventually.h"
#include "support/XdoTool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>

namespace tandrel::test {
namespace {

class ShowRehearsal : public RehearsalStage {};

TEST_F(ShowRehearsal, AShowWithItsFaultsFromFirstCueToQuit) {
    if (!prepareShowMedia())
        GTEST_SKIP() << "no ffmpeg to make the clip";
    ShowPackage show = buildShowPackage(0, {.screens = true, .cues = true, .slides = true});

    // 1. The third player first, its first download to stall; the two others later, the first
    // showing its window, the second joining mid-show.
    startPlayer(2);
    expect(eventuallyAnnounced(2, [](const GScreenInfo& screen) { return screen.local; }),
           "player 3 on the network", "announces itself");
    ASSERT_TRUE(network().holdBackTcpFrom(playerHost(2), mediaServerPort, true));

    // 2. The operator opens the show and adds the players the controller finds by broadcast, each
    // to its group, as they come: the third to group B, the first to group A, and the second to
    // group A once the show is on its third slide.
    startController({show.path});
    QString window;
    ASSERT_TRUE(controllerWindowShown(QStringLiteral("Show"), window)) << "the show's window did not open";
    ASSERT_TRUE(dropSlides(window, show));
    ASSERT_TRUE(markCues(window, show));
    ASSERT_TRUE(addPlayersToGroup(window, 1, {2}));
    expect(eventuallyAnnounced(2, [](const GScreenInfo& s) { return s.isLoading.value_or(false); }),
           "stalled download", "player 3 loading");
    const auto join = [&](int player) {
        startPlayer(player);
        expect(eventuallyAnnounced(player, [](const GScreenInfo& screen) { return screen.local; }),
               "player " + std::to_string(player + 1) + " on the network", "announces itself");
    };
    join(0);
    ASSERT_TRUE(addPlayersToGroup(window, 0, {0}));
    // Group A is on the last slide dropped, and its first screen joins it there.
    expect(eventuallyAnnounced(0, onSlide(2)), "player 1 linked", "slide 3, where group A is");
    pressKeys(window, "ctrl+shift+r", controllerDisplay());
    expect(eventuallyAnnounced(0, onSlide(0)), "Restart from First Slide", "player 1 on slide 1");
    ASSERT_TRUE(network().holdBackTcpFrom(playerHost(2), mediaServerPort, false));
    expect(eventuallyAnnounced(2, onSlide(0)), "download released", "player 3 shows slide 1");
    expectPictureMatches(0, "the still under the keyed overlay");
    // The second player joins group A mid-show, on the slide its group is on.
    pressCueKey(window, "2");
    expect(eventuallyAnnounced(0, onSlide(2)), "key 2 before player 2 joins", "player 1 on slide 3");
    join(1);
    ASSERT_TRUE(addPlayersToGroup(window, 0, {1}));
    expect(eventuallyAnnounced(1, onSlide(2)), "player 2 attached mid-show", "slide 3, as its group");
    const Json built = saveShow(window, show.path);
    std::vector<std::set<std::string>> linked;
    for (const auto& group : built.value("groups", Json::array())) {
        linked.emplace_back();
        for (const auto& screen : group.value("screens", Json::array()))
            linked.back().insert(screen.value("networkIdentifier", std::string()));
    }
    const std::vector<std::set<std::string>> added{{"Mac@" + guid(0), "Mac@" + guid(1)}, {"Mac@" + guid(2)}};
    expect(linked == added, "the saved groups", "A: players 1 and 2, B: player 3",
           linked == added ? "" : built.value("groups", Json::array()).dump());

    // 3. The cues, with a digit key and through the remote page.
    pressCueKey(window, "1");
    expectEveryPlayer(onPlayingSlide(1), "key 1: Cue 1", "slide 2 playing");
    ASSERT_TRUE(performCueRemotely(show.glassCue, "remote page: Cue 2"));
    expectEveryPlayer(onSlide(2), "Cue 2", "slide 3", WaitOn::playerAndController);
    expectPictureMatches(2, "the picture with transparency under the keyed overlay");

    // 4. Faults: a player restarted mid-video over its old process and a link pulled for 20 s, at once.
    pressCueKey(window, "1");
    expectEveryPlayer(onPlayingSlide(1), "key 1 again", "slide 2 playing");
    const auto cached = cachedClip(1);
    ASSERT_TRUE(cached) << "player 2 keeps no copy of the clip";
    ASSERT_TRUE(network().setLinkUp(playerHost(2), false));
    const auto linkDown = std::chrono::steady_clock::now();
    note("link of player 3", "down", "down");
    restartPlayerOverItsOldProcess(1);
    expect(eventuallyAnnounced(1, onPlayingSlide(1)), "player 2 restarted, its ports free again",
           "slide 2 playing");
    EXPECT_EQ(cachedClip(1), cached) << "the resumed player downloaded the clip again";
    // While the link is down the show goes on for the others.
    pressCueKey(window, "2");
    for (int player = 0; player < 2; ++player)
        expect(eventuallyAnnounced(player, onSlide(2)), "key 2 while player 3 is away",
               "player " + std::to_string(player + 1) + " on slide 3");
    expect(eventually([&] {
               keepWatching();
               return std::chrono::steady_clock::now() - linkDown >= std::chrono::seconds(20);
           }),
           "link down for 20 s", "others still answering");
    ASSERT_TRUE(network().setLinkUp(playerHost(2), true));
    expect(eventuallyAnnounced(2, onSlide(2)), "link of player 3 back", "player 3 caught up on slide 3");

    // The controller restarts: the players go on meanwhile, and are linked again.
    stopController(SIGTERM);
    expectEveryPlayer(onSlide(2), "controller gone", "players keep slide 3");
    startController({show.path});
    ASSERT_TRUE(controllerWindowShown(QStringLiteral("Show"), window));
    // Asked until the restarted controller serves the show's cues and takes this one; the players
    // follow once it has linked them again, which may come after the cue: that wait goes on while
    // the controller works too.
    ASSERT_TRUE(programsReach([&] { return cueTaken(performCueRemotely(show.rollCue)); }))
        << "the restarted controller's remote page";
    expectEveryPlayer(onPlayingSlide(1), "controller back: Cue 1", "slide 2 playing",
                      WaitOn::playerAndController);

    // 5. Quit.
    saveShow(window, show.path);
    pressKeys(window, "ctrl+q", controllerDisplay());
    stopController(0);
    expectSameDocument(show.path, built);
    expect(stagingFolders().isEmpty(), "staging area", "empty", stagingFolders().join(", ").toStdString());
    stopPlayers();
    expect(processesLeft().empty(), "processes", "none left");
}

} // namespace
} // namespace tandrel::test

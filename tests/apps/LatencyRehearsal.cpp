// The show at twenty screens: the three real players and seventeen light gateway peers, each on a
// host of its own, linked by the controller; every cue performed through the remote page reaches
// every player, and the real players show its slide. The time from the cue to the state at each
// player goes on the timeline as a median against its 100 ms aim: a figure of a loaded machine,
// so it is shown, not asserted (speed is for the benchmarks). Then the operator toggles Pause/Play
// everywhere, and every screen ends each toggle in the state the toolbar shows; a show of eight
// light peers takes a hundred toggles.
#include "LightPlayer.h"
#include "RehearsalStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>

namespace tandrel::test {
namespace {

constexpr int cuesPerformed = 9;

class LatencyRehearsal : public RehearsalStage {
protected:
    explicit LatencyRehearsal(int lightPlayers = 17)
        : RehearsalStage(lightPlayers), lightPlayers_(lightPlayers) {}

    // The real players (only the second, with `allReal` false: the light peers' model), the light peers
    // answering as the real players do, under their own guids, without HTTP, and the controller with the
    // show, every screen linked.
    void startShow(bool allReal) {
        for (int player = allReal ? 0 : 1; player < (allReal ? 3 : 2); ++player)
            startPlayer(player);
        ASSERT_TRUE(eventuallyAnnounced(1, [](const GScreenInfo& screen) { return screen.local; }));
        GNodeInfo node = lightPeerNode(*announcedNode(1));
        for (int index = 0; index < lightPlayers_; ++index) {
            node.guid = guid(3 + index);
            light.push_back(std::make_unique<LightPlayer>(network().socketIn(4 + index, AF_INET, SOCK_DGRAM),
                                                          playerPort, node));
            ASSERT_TRUE(light.back()->listening()) << "light player " << index + 1;
        }
        show = buildShowPackage(lightPlayers_);
        ASSERT_FALSE(HasFailure());
        startController({show.path});
        for (int player = allReal ? 0 : 1; player < (allReal ? 3 : 2); ++player)
            expect(eventuallyAnnounced(player, onSlide(0)),
                   "player " + std::to_string(player + 1) + " linked", "slide 1");
        int linked = 0;
        const bool allLinked = bool(programsReach([&] {
            linked = int(std::count_if(light.begin(), light.end(),
                                       [](const auto& player) { return player->states() > 0; }));
            return linked == lightPlayers_;
        }));
        expect(allLinked, "light players linked", "states for all",
               std::to_string(linked) + " with states; the first has " + light.front()->received());
        ASSERT_TRUE(allLinked);
    }

    // The operator presses Ctrl+P (Play/Pause Everywhere) `toggles` times in the show's window, waiting
    // each time for every screen (the light peers and the real players in `real`) to show the toolbar's
    // new state. A cue edits nothing, but the screens' reports may have: either title is the show's
    // window.
    void togglePlayPause(int toggles, const std::vector<int>& real) {
        QString window;
        ASSERT_TRUE(programsReach([&] {
            window = visibleWindow(QStringLiteral("Show*"), controllerDisplay());
            if (window.isEmpty())
                window = visibleWindow(QStringLiteral("Show"), controllerDisplay());
            return !window.isEmpty();
        }));
        bool playing = true;
        for (int toggle = 1; toggle <= toggles; ++toggle) {
            playing = !playing;
            pressKeys(window, QStringLiteral("ctrl+p"), controllerDisplay());
            std::string behind;
            const bool reached = bool(programsReach([&] {
                behind.clear();
                for (std::size_t index = 0; index < light.size(); ++index)
                    if (light[index]->playing() != playing)
                        behind += " light " + std::to_string(index + 1);
                if (!real.empty())
                    keepWatching();
                for (int player : real)
                    if (auto node = announcedNode(player);
                        !node || node->screens.at("Mac").playing != playing)
                        behind += " player " + std::to_string(player + 1);
                return behind.empty();
            }));
            const std::string state = playing ? "playing" : "paused";
            if (!expect(reached, "Pause/Play toggle " + std::to_string(toggle), "every screen " + state,
                        reached ? "" : "still not:" + behind))
                return;
        }
        note("Pause/Play toggled " + std::to_string(toggles) + " times", "every screen followed", "followed");
    }

    int lightPlayers_;
    std::vector<std::unique_ptr<LightPlayer>> light;
    ShowPackage show;
};

class PauseRehearsal : public LatencyRehearsal {
protected:
    PauseRehearsal() : LatencyRehearsal(8) {}
};

TEST_F(LatencyRehearsal, EveryCueReachesTwentyPlayersAndItsMedianCueToStateIsShown) {
    if (!prepareShowMedia())
        GTEST_SKIP() << "no ffmpeg to make the clip";
    startShow(true);
    if (HasFatalFailure())
        return;
    const int lightPlayers = lightPlayers_;
    std::vector<std::vector<double>> latencies(3 + lightPlayers);
    for (int cue = 0; cue < cuesPerformed; ++cue) {
        const bool roll = cue % 2 == 0;
        const std::int64_t slide = roll ? 1 : 2;
        // A real player has the state once it announces the stamp of a newer accepted state, or the
        // cue's slide: the controller's broadcast of the same state carries no stamp, and taken in
        // the same turn as the push it leaves none announced. It shows the slide once the slide's
        // media are ready, which is checked, not timed.
        std::vector<std::optional<double>> stampBefore(3);
        for (std::size_t player = 0; player < stampBefore.size(); ++player)
            if (auto node = announcedNode(int(player)))
                stampBefore[player] = node->screens.at("Mac").seqclock;
        const auto performed = std::chrono::steady_clock::now();
        // A cue answered 202 was held by the controller's main thread, which its time to the
        // screens shows.
        ASSERT_TRUE(performCueRemotely(roll ? show.rollCue : show.glassCue,
                                       "remote page: cue " + std::to_string(cue + 1)));
        const auto milliseconds = [&](std::chrono::steady_clock::time_point at) {
            return std::chrono::duration<double, std::milli>(at - performed).count();
        };
        // Read in one round of scans for all of them.
        std::vector<std::optional<LightPlayer::TimePoint>> seen(3);
        const auto playersBehind = [&] {
            std::string behind;
            for (std::size_t player = 0; player < seen.size(); ++player)
                if (!seen[player])
                    behind += " player " + std::to_string(player + 1) + " announced " +
                              describe(int(player)) + ", stamp before the cue " +
                              (stampBefore[player] ? std::to_string(*stampBefore[player]) : "none") + ";";
            return behind;
        };
        ASSERT_TRUE(programsReach([&] {
            keepWatching();
            for (std::size_t player = 0; player < seen.size(); ++player)
                if (auto node = announcedNode(int(player));
                    !seen[player] && node &&
                    (node->screens.at("Mac").seqclock != stampBefore[player] ||
                     node->screens.at("Mac").slideNumber == slide))
                    seen[player] = std::chrono::steady_clock::now();
            return std::all_of(seen.begin(), seen.end(), [](const auto& at) { return at.has_value(); });
        })) << "a player never took the cue's state:"
            << playersBehind();
        ASSERT_TRUE(programsReach([&] {
            keepWatching();
            for (int player = 0; player < 3; ++player)
                if (auto node = announcedNode(player); !node || node->screens.at("Mac").slideNumber != slide)
                    return false;
            return true;
        })) << "a player never showed slide "
            << slide + 1;
        for (std::size_t player = 0; player < seen.size(); ++player)
            latencies[player].push_back(milliseconds(*seen[player]));
        for (int index = 0; index < lightPlayers; ++index) {
            std::optional<LightPlayer::TimePoint> seen;
            ASSERT_TRUE(programsReach([&] {
                return (seen = light[std::size_t(index)]->arrived(slide, performed)).has_value();
            })) << "light player "
                << index + 1 << " never reached slide " << slide + 1;
            latencies[std::size_t(3 + index)].push_back(milliseconds(*seen));
        }
    }
    for (std::size_t player = 0; player < latencies.size(); ++player) {
        auto& times = latencies[player];
        std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(times.size() / 2), times.end());
        const double median = times[times.size() / 2];
        const std::string who = player < 3 ? "player " + std::to_string(player + 1)
                                           : "light player " + std::to_string(player - 2);
        note(who + ": cue to state, median of " + std::to_string(cuesPerformed), "aim: under 100 ms",
             std::to_string(int(median)) + " ms" + (median < 100 ? "" : " (over the aim)"));
    }
    togglePlayPause(12, {0, 1, 2});
    stopController(SIGTERM);
    stopPlayers();
}

TEST_F(PauseRehearsal, EveryOneOfAHundredPausePlayTogglesReachesEightLightPeers) {
    if (!prepareShowMedia())
        GTEST_SKIP() << "no ffmpeg to make the clip";
    startShow(false);
    if (HasFatalFailure())
        return;
    togglePlayPause(100, {1});
    stopController(SIGTERM);
    stopPlayers();
}

} // namespace
} // namespace tandrel::test

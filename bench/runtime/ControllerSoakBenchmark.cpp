// The controller with fifty light gateway peers subscribed for a long show, faster than a show
// would: a cue is performed (through the remote page) every second instead of every six, so an
// hour's cues pass in ten minutes. Each peer on a host of its own of a virtual network, as in the
// show rehearsal (root, Xvfb and ffmpeg needed). Prints the controller's resident memory at each
// show minute (ten cues) and the trend: flat is a slope within noise.
//
//   build/bench/runtime/tandrel_controller_soak [show minutes [seconds per cue]]
#include "LightPlayer.h"
#include "RehearsalStage.h"
#include "ResidentTrend.h"

#include "support/Eventually.h"
#include "support/RawHTTPClient.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>

namespace tandrel::test {
namespace {

constexpr int lightPlayers = 50;
constexpr int cuesPerShowMinute = 10; // one every six seconds
int showMinutes = 60;
double secondsPerCue = 1.0;

class ControllerSoak : public RehearsalStage {
protected:
    ControllerSoak() : RehearsalStage(lightPlayers) {}
};

TEST_F(ControllerSoak, ResidentMemoryPerShowMinuteWithFiftyPeers) {
    if (!prepareShowMedia())
        GTEST_SKIP() << "no ffmpeg to make the clip";
    // The peers answer as a real player does, under guids of their own, without HTTP.
    startPlayer(1);
    ASSERT_TRUE(eventuallyAnnounced(1, [](const GScreenInfo& screen) { return screen.local; }));
    GNodeInfo node = lightPeerNode(*announcedNode(1));
    killPlayer(1);
    std::vector<std::unique_ptr<LightPlayer>> light;
    for (int index = 0; index < lightPlayers; ++index) {
        node.guid = guid(3 + index);
        light.push_back(std::make_unique<LightPlayer>(network().socketIn(4 + index, AF_INET, SOCK_DGRAM),
                                                      playerPort, node));
        ASSERT_TRUE(light.back()->listening()) << "light player " << index + 1;
    }
    const ShowPackage show = buildShowPackage(lightPlayers);
    ASSERT_FALSE(HasFailure());
    startController({show.path});
    ASSERT_TRUE(eventually([&] {
        return std::all_of(light.begin(), light.end(),
                           [](const auto& player) { return player->states() > 0; });
    })) << "not every light player was linked";

    // A cue the main thread could not perform in time is counted, not retried: the next one
    // comes on time, as the operator's would.
    const auto performCue = [&](const std::string& cue) {
        auto answer = rawHTTPRequest(mediaServerPort, "POST", "/api/cue/" + cue, {}, {},
                                     network().address(controllerHost));
        return answer && answer->status == 200;
    };
    ASSERT_TRUE(eventually([&] { return performCue(show.rollCue); })) << "the remote page performs no cue";
    const long pid = long(controllerProcessId());
    ResidentTrend trend;
    trend.add(residentMegabytes(pid));
    int late = 0;
    for (int minute = 1; minute <= showMinutes; ++minute) {
        for (int cue = 0; cue < cuesPerShowMinute; ++cue) {
            const auto next = std::chrono::steady_clock::now() + std::chrono::duration<double>(secondsPerCue);
            late += performCue(cue % 2 == 0 ? show.glassCue : show.rollCue) ? 0 : 1;
            std::this_thread::sleep_until(next);
        }
        trend.add(residentMegabytes(pid));
        std::printf("show minute %d: resident %.1f MB, %d cues not performed in time so far\n", minute,
                    trend.samples().back(), late);
        std::fflush(stdout);
    }
    std::printf("%d light peers, a cue every %.2f s for %d show minutes (a cue every 6 s)\n", lightPlayers,
                secondsPerCue, showMinutes);
    trend.print("controller");
    for (const auto& player : light)
        EXPECT_GE(player->states(), std::size_t(showMinutes * cuesPerShowMinute - late))
            << player->received();
    stopController(SIGTERM);
}

} // namespace
} // namespace tandrel::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        tandrel::test::showMinutes = std::max(1, std::atoi(argv[1]));
    if (argc > 2)
        tandrel::test::secondsPerCue = std::max(0.05, std::atof(argv[2]));
    return RUN_ALL_TESTS();
}

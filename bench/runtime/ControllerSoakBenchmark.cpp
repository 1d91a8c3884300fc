// The controller with fifty light gateway peers subscribed for a long show, faster than a show
// would: a cue is performed (through the remote page) every second instead of every six, so an
// hour's cues pass in ten minutes. Each peer on a host of its own of a virtual network, as in the
// show rehearsal (root, Xvfb and ffmpeg needed). Prints at each show minute (ten cues) the
// controller's resident memory and share of a core, and the time from each cue asked for to its
// state at each peer (median and 99th percentile); then the memory's trend (flat is a slope within
// noise), whether every peer took the last cue's state, and how long SIGTERM took to end the
// controller. Run it beside a CPU hog (stress-ng --cpu N) to see a controller that falls behind.
//
//   build/bench/runtime/tandrel_controller_soak [show minutes [seconds per cue]]
#include "LightPlayer.h"
#include "RehearsalStage.h"
#include "ResidentTrend.h"
#include "SmokeSize.h"

#include "support/Eventually.h"
#include "support/RawHTTPClient.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tandrel::test {
namespace {

const int lightPlayers = bench::smokeSize(50, 5);
constexpr int cuesPerShowMinute = 10; // one every six seconds
int showMinutes = 60;
double secondsPerCue = 1.0;

using Clock = std::chrono::steady_clock;

// CPU seconds the process has used, user and system, from /proc.
double processCPUSeconds(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto afterName = text.rfind(')');
    if (afterName == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(afterName + 2));
    std::string field;
    double ticks = 0;
    // State is field 3; utime and stime are fields 14 and 15.
    for (int number = 3; number <= 15 && fields >> field; ++number)
        if (number >= 14)
            ticks += std::stod(field);
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

struct AskedCue {
    Clock::time_point asked;
    std::int64_t slide; // counted from 0, as the peers note it
};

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

    // Each cue asks to hear once it is performed, within the time a cue has: 200 then, 202 when the
    // wait ended first (performed all the same, late). A cue the main thread could not perform in
    // time is counted, not retried: the next one comes on time, as the operator's would.
    const std::string wait = "Prefer: wait=" + std::to_string(int(std::ceil(secondsPerCue))) + "\r\n";
    const auto performCue = [&](const std::string& cue) {
        auto answer = rawHTTPRequest(mediaServerPort, "POST", "/api/cue/" + cue, wait, {},
                                     network().address(controllerHost));
        return answer ? answer->status : 0;
    };
    ASSERT_TRUE(eventually([&] {
        const int status = performCue(show.rollCue);
        return status == 200 || status == 202;
    })) << "the remote page takes no cue";
    const long pid = long(controllerProcessId());
    ResidentTrend trend;
    trend.add(residentMegabytes(pid));
    int late = 0;
    std::vector<AskedCue> asked;
    // A cue's state counts when it arrives before the same slide is asked for again.
    const auto latencies = [&](std::size_t first, std::size_t end, std::size_t& missing) {
        std::vector<double> milliseconds;
        for (std::size_t cue = first; cue < end; ++cue)
            for (const auto& player : light) {
                auto arrived = player->arrived(asked[cue].slide, asked[cue].asked);
                if (arrived && (cue + 2 >= asked.size() || *arrived < asked[cue + 2].asked))
                    milliseconds.push_back(
                        std::chrono::duration<double, std::milli>(*arrived - asked[cue].asked).count());
                else
                    ++missing;
            }
        return milliseconds;
    };
    for (int minute = 1; minute <= showMinutes; ++minute) {
        const double cpuBefore = processCPUSeconds(pid);
        const auto minuteStart = Clock::now();
        const std::size_t firstCue = asked.size();
        for (int cue = 0; cue < cuesPerShowMinute; ++cue) {
            const auto now = Clock::now();
            const auto next = now + std::chrono::duration<double>(secondsPerCue);
            const bool glass = cue % 2 == 0;
            asked.push_back({now, glass ? 2 : 1});
            const int status = performCue(glass ? show.glassCue : show.rollCue);
            late += status == 200 ? 0 : 1;
            EXPECT_TRUE(status == 200 || status == 202) << "cue " << asked.size() << " answered " << status;
            std::this_thread::sleep_until(next);
        }
        const double wall = std::chrono::duration<double>(Clock::now() - minuteStart).count();
        const double cpu = (processCPUSeconds(pid) - cpuBefore) / wall;
        trend.add(residentMegabytes(pid));
        // The minute's last cue may still be on its way: its states count with the next minute's
        // figures only when they came before the cue after it, so they are read here as they are.
        std::size_t missing = 0;
        const auto times = latencies(firstCue, asked.size(), missing);
        std::printf("show minute %d: resident %.1f MB, CPU %.0f %% of a core, cue to state at the peers "
                    "median %.1f ms p99 %.1f ms (%zu of %zu not yet), %d cues not performed in time so far\n",
                    minute, trend.samples().back(), 100 * cpu, percentile(times, 0.5),
                    percentile(times, 0.99), missing, times.size() + missing, late);
        std::fflush(stdout);
    }
    std::printf("%d light peers, a cue every %.2f s for %d show minutes (a cue every 6 s)\n", lightPlayers,
                secondsPerCue, showMinutes);
    trend.print("controller");
    std::size_t missing = 0;
    const auto times = latencies(0, asked.size(), missing);
    std::printf(
        "cue to state at the peers over the show: median %.1f ms, p99 %.1f ms, %zu of %zu never came\n",
        percentile(times, 0.5), percentile(times, 0.99), missing, times.size() + missing);
    const AskedCue last = asked.back();
    EXPECT_TRUE(eventually([&] {
        return std::all_of(light.begin(), light.end(), [&](const auto& player) {
            return player->arrived(last.slide, last.asked).has_value();
        });
    })) << "not every peer took the last cue's state";
    const auto signalled = Clock::now();
    EXPECT_TRUE(stopController(SIGTERM));
    std::printf("SIGTERM ended the controller in %.2f s\n",
                std::chrono::duration<double>(Clock::now() - signalled).count());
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

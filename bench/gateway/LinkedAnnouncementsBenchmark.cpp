// A controller's endpoint running a show of 50 linked screens with a cue a second for 30 s (on the
// fake clock): each cue is pushed to every screen, and every screen answers it with an
// announcement, besides the one it sends each second. Counted: announcements sent, handed to the
// directory, and lost (goal: none). With strangers sending costly notices from fresh
// sources as well, the linked screens' announcements must still all come through.
#include "GatewayEndpointFixture.h"
#include "gateway/compression/Compression.h"
#include "model/foundation/SystemLog.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace tandrel {
namespace {

using testing::PeerSocket;
using namespace std::chrono_literals;

constexpr int screenCount = 50;
constexpr int cues = 30;

class CountingDirectory final : public GTandrelClientDelegate {
public:
    std::optional<PlaybackDefaults> playbackDefaults() const override { return std::nullopt; }
    void tandrelDidReceive(GTandrel&, const GNodeInfo&, const Server&) override { ++received; }
    void tandrelWillProcessMessages(GTandrel&) override {}
    void tandrelDidProcessMessages(GTandrel&) override {}
    std::size_t received = 0;
};

// A player's announcement of two screens, as a node with a few displays sends it (about 4 KB).
Json announcement(int screen) {
    GNodeInfo node{.name = "Stage " + std::to_string(screen), .guid = "NODE" + std::to_string(screen)};
    for (int local = 1; local <= 2; ++local) {
        GScreenInfo info{.number = local, .local = true, .name = "Screen " + std::to_string(local)};
        info.size = std::vector<std::int64_t>{1920, 1080};
        info.seqclock = 123456.789;
        info.seqrealm = 4242;
        std::vector<DisplayMode> modes;
        for (int mode = 0; mode < 12; ++mode)
            modes.push_back({1280 + 64 * mode, 720 + 36 * mode, 60, 0, 1280 + 64 * mode, 720 + 36 * mode});
        info.availableModes = modes;
        node.screens["S" + std::to_string(local)] = info;
    }
    return Coding<GNodeInfo>::encode(node);
}

void BM_LinkedScreensAnnounceEachCue(benchmark::State& state, bool freshStrangers) {
    testing::LoopbackGateway gateway;
    auto previous = setLogSink([](std::string_view) {});
    auto endpoint = gateway.makeEndpoint(gateway.configuration(), true);
    CountingDirectory directory;
    endpoint->setClientDelegate(&directory);
    const Recipient to = *endpoint->localAddress();
    std::vector<std::unique_ptr<PeerSocket>> screens;
    std::vector<Json> announcements;
    for (int screen = 1; screen <= screenCount; ++screen) {
        screens.push_back(std::make_unique<PeerSocket>(("127.0.20." + std::to_string(screen)).c_str()));
        announcements.push_back(announcement(screen));
    }
    const Bytes costlyNotice =
        datagramBytes("ann", GTandrelCoder::jsonLZMA,
                      compress(CompressionAlgorithm::lzma, Bytes(std::size_t(900'000), std::uint8_t(' '))));
    std::size_t sent = 0;
    int fresh = 0;
    for (auto _ : state) {
        for (int cue = 0; cue < cues; ++cue) {
            for (int screen = 0; screen < screenCount; ++screen)
                endpoint->sendStateUpdate({{"S1", GScreenState{.slideNumber = cue}}},
                                          screens[screen]->address());
            // The answer to the cue, and the announcement of the second, ten screens at a time (as
            // they come over a network, not all in one socket buffer), each batch handled or given up
            // on before the next.
            for (int round = 0; round < 2; ++round)
                for (int first = 0; first < screenCount; first += 10) {
                    for (int screen = first; screen < first + 10; ++screen) {
                        screens[std::size_t(screen)]->send("ann", announcements[std::size_t(screen)], to);
                        ++sent;
                    }
                    if (freshStrangers)
                        for (int stranger = 0; stranger < 4; ++stranger, ++fresh)
                            PeerSocket(("127.0." + std::to_string(30 + fresh / 250) + "." +
                                        std::to_string(1 + fresh % 250))
                                           .c_str())
                                .send(costlyNotice, to);
                    eventually(
                        [&] {
                            gateway.main.queue.runOneTurn();
                            return directory.received == sent;
                        },
                        300ms);
                }
            gateway.main.clock.advance(1s);
        }
    }
    setLogSink(previous);
    endpoint->close();
    state.counters["announcements_sent"] = double(sent);
    state.counters["announcements_taken"] = double(directory.received);
    state.counters["announcements_lost"] = double(sent - directory.received);
}

BENCHMARK_CAPTURE(BM_LinkedScreensAnnounceEachCue, quiet, false)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_LinkedScreensAnnounceEachCue, freshStrangers, true)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace tandrel

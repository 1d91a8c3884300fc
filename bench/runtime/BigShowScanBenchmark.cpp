// A player taking in a pushed show of thousands of new slides (four video layers each) while a
// controller keeps scanning it: how long until the show is the current composition, and the
// longest wait for a scan's answer meanwhile. The real playback server and gateway endpoint over
// loopback, on a main queue the benchmark turns; the second argument 0 builds the show in one
// main-queue turn (as before the build was sliced), 1 in slices. Nothing is persisted here (the
// persisted copy of the state is the one copy the receiving turn still makes). Run each
// case in a process of its own (--benchmark_filter): a heap grown by an earlier case makes the
// later ones look faster.
#include "GatewayEndpointFixture.h"
#include "SmokeSize.h"
#include "engine/playback/PlaybackManager.h"
#include "model/Composition.h"
#include "model/Edition.h"
#include "runtime/ManagedPlayer.h"
#include "runtime/PlaybackServer.h"
#include "support/LoopbackPlaybackServer.h"
#include "support/ManualMainQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace tandrel {
namespace {

using Clock = std::chrono::steady_clock;

CompositionState bigShow(int slides) {
    CompositionState show;
    show.items.emplace();
    show.slide.emplace();
    for (int s = 0; s < slides; ++s) {
        const std::string slide = "Slide" + std::to_string(s);
        SlideState record{
            .name = slide, .bases = OrderedSet<std::string>{}, .base = IdentifierMap<LayerState>{}};
        for (int l = 0; l < 4; ++l) {
            const std::string layer = slide + "-L" + std::to_string(l);
            record.bases->insert(layer);
            record.base->emplace(layer, LayerState{.name = layer,
                                                   .visibleOn = IdentifierMap<bool>{{"P1", true}},
                                                   .kind = LayerKind::videoFile,
                                                   .media = layer + ".mov"});
        }
        show.items->insert(ItemID{.slide = slide});
        show.slide->emplace(slide, std::move(record));
    }
    return show;
}

void BM_ScansWhileABigShowIsTakenIn(benchmark::State& bench) {
    Edition::setCurrent(Edition::Kind::player);
    const int slides = int(bench.range(0));
    const bool sliced = bench.range(1) != 0;
    const GScreenState pushed{.compstate = bigShow(slides)};
    FakeMainThread main;
    UserDefaults defaults;
    defaults.set(PlaybackServer::remoteControlSetting, true);
    testing::PeerSocket controller;
    PlaybackServerConfiguration configuration = testing::loopbackPlaybackServer(controller.address().port());
    configuration.gateway.limits.replies.perSourcePerSecond = 100'000;
    PlaybackServerServices services;
    services.defaults = &defaults;
    services.gateway.defaults = &defaults;
    PlaybackServer server(configuration, services);
    const Recipient to = *server.tandrel()->localAddress();
    const std::string scanText = "Gtandrel scan ";
    const Bytes scan(scanText.begin(), scanText.end());

    double longestScan = 0;
    double takenIn = 0;
    for (auto _ : bench) {
        auto manager = PlaybackManager::make(Composition::make(nullptr), 0);
        ManagedPlayer player(manager, "bench");
        player.itemsPerTurn = sliced ? player.itemsPerTurn : std::numeric_limits<std::size_t>::max();
        server.addPlayer(player);
        main.queue.drain();
        controller.drain();
        GScreenState decoded = pushed; // the gateway hands over what it decoded
        const auto start = Clock::now();
        // As the gateway hands over a batch of received messages.
        main.queue.post([&] {
            server.resetCoalescedPlaybackState();
            server.receiveState(std::move(decoded), "Mac", false, {});
            server.applyCoalescedPlaybackState();
        });
        while (manager->composition()->slides().size() < std::size_t(slides)) {
            const auto asked = Clock::now();
            controller.send(scan, to);
            bool answered = false;
            while (!answered && Clock::now() - asked < std::chrono::seconds(60)) {
                main.queue.runOneTurn();
                answered = controller.receiveNow().has_value();
                if (!answered)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            longestScan = std::max(longestScan,
                                   std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        }
        takenIn = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        server.removePlayer(player);
    }
    bench.counters["taken_in_ms"] = takenIn;
    bench.counters["longest_scan_ms"] = longestScan;
}
BENCHMARK(BM_ScansWhileABigShowIsTakenIn)
    ->ArgsProduct({{bench::smokeSize(5'000, 200), 20'000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tandrel

// The player directory at show size over loopback: players of one group on machines of four
// screens each, every machine a UDP socket of its own address (127.0.2.x) that answers the
// directory's subscriptions with its announcement, on the fake clock.
//  - BM_PollingCpuPerSecond: process CPU for one second of polling (timers, "sub" requests, the
//    machines' answers, their parsing and merging): the directory's steady load.
//  - BM_LayerEditToLastStateUpdate: wall time from a layer edit in the group's composition to the
//    arrival of the last machine's "state-update" (encoding on the send thread as in the
//    application); one 60 Hz frame is 16.7 ms.
// Argument: the number of machines; players = 4 per machine.
#include "GatewayEndpointFixture.h"
#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "players/PlayerServerManager.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace tandrel::testing {
namespace {

constexpr int screensPerMachine = 4;

struct Machine {
    std::unique_ptr<PeerSocket> socket;
    Bytes announcement; // encoded once: the machine's own work is not what is measured
};

class Show {
public:
    Show(int machineCount, SendQueue::Mode sending) {
        Scene::setCurrent(scene);
        PlayerServerManagerSettings settings;
        settings.gateway.localPort = 0;
        settings.gateway.serverPort = scanPort.address().port();
        settings.gateway.bindAddress = "127.0.0.1";
        settings.gateway.broadcastAddress = "127.0.0.1";
        settings.gateway.sending = sending;
        settings.services.defaults = &defaults;
        settings.services.environment = &environment;
        settings.services.purgatory = &purgatory;
        settings.defaults = &defaults;
        settings.mediaServer = [] { return nullptr; };
        directory = PlayerServerManager::make(settings);

        auto group = scene->groups().front();
        for (int m = 0; m < machineCount; ++m) {
            std::string address = "127.0.2." + std::to_string(m + 1);
            GNodeInfo node{.name = "Machine " + std::to_string(m), .guid = "M" + std::to_string(m)};
            for (int s = 0; s < screensPerMachine; ++s) {
                std::string key = "S" + std::to_string(s);
                node.screens.emplace(
                    key,
                    GScreenInfo{.number = s + 1, .local = true, .profile = "macPlayer", .capabilities = 7});
                PlayerData record;
                record.name = node.name + " " + key;
                record.networkIdentifier = key + "@" + node.guid;
                record.remoteIdentifier = key;
                record.capabilities = 7;
                scene->insertPlayer(record, group, false, nullptr);
            }
            EncodedPayload payload = encodePayloadTree(Coding<GNodeInfo>::encode(node), GTandrelCoder::json);
            machines.push_back({std::make_unique<PeerSocket>(address.c_str()),
                                datagramBytes("ann", payload.coder, payload.bytes)});
        }
        auto composition = group->composition();
        LayerState layer;
        layer.kind = LayerKind::videoFile;
        layer.media = "clip.mov";
        layer.alpha = 1;
        edited = composition->slides().front()->insertBaseLayer(std::nullopt, layer, 0, nullptr);

        directory->setScene(scene);
        answer([](const Machine&) { return true; });
        settle();
    }

    ~Show() {
        directory->stop();
        Scene::setCurrent(nullptr);
    }

    // The machines for which `asked` holds send their announcement; the directory takes them in
    // one batch.
    template <class Asked> void answer(Asked asked) {
        std::size_t sent = 0;
        Recipient to = *directory->client()->localAddress();
        for (const auto& machine : machines)
            if (asked(machine)) {
                machine.socket->send(machine.announcement, to);
                ++sent;
            }
        if (sent == 0)
            return;
        GTandrel& endpoint = *directory->client();
        while (endpoint.queuedMessageCount() < sent || main.queue.pendingTaskCount() == 0)
            std::this_thread::yield();
        main.queue.runOneTurn();
    }

    // Lets pushes, repeats and polls of the past run out, keeping every machine in the directory.
    void settle() {
        main.queue.drain();
        main.clock.advance(Seconds(1));
        main.queue.drain();
        answer([](const Machine& machine) {
            while (machine.socket->receiveNow()) {
            }
            return true;
        });
        // What the answers set off, and its repeats.
        main.queue.drain();
        main.clock.advance(Seconds(0.1));
        main.queue.drain();
    }

    FakeMainThread main;
    UserDefaults defaults;
    NotificationCenter center;
    PlaybackEnvironment environment{defaults, center};
    Purgatory purgatory;
    PeerSocket scanPort;
    std::shared_ptr<Scene> scene = Scene::make(nullptr);
    std::shared_ptr<PlayerServerManager> directory;
    std::vector<Machine> machines;
    std::shared_ptr<Layer> edited;
};

// Whether the datagram is a "state-update" with the edited alpha (and not one sent before the edit).
bool carriesAlpha(const Bytes& datagram, double alpha) {
    auto message = parseDatagram(datagram);
    auto* update = message ? std::get_if<GTandrelMessage::StateUpdate>(&message->payload) : nullptr;
    if (!update)
        return false;
    for (const auto& [screen, state] : update->states)
        if (state.compstate && state.compstate->slide)
            for (const auto& [slide, record] : *state.compstate->slide)
                if (record.base)
                    for (const auto& [layer, layerState] : *record.base)
                        if (layerState.alpha == alpha)
                            return true;
    return false;
}

void BM_PollingCpuPerSecond(benchmark::State& state) {
    const int machineCount = int(state.range(0));
    Show show(machineCount, SendQueue::Mode::callingThread);
    std::int64_t requests = 0;
    for (auto _ : state) {
        show.main.clock.advance(Seconds(1));
        show.answer([&](const Machine& machine) {
            bool asked = false;
            while (machine.socket->receiveNow())
                asked = true;
            requests += asked;
            return asked;
        });
    }
    if (show.directory->servers().size() != show.machines.size())
        state.SkipWithError("machines left the directory");
    state.counters["players"] = machineCount * screensPerMachine;
    state.counters["subs/s"] = benchmark::Counter(double(requests), benchmark::Counter::kAvgIterations);
}

void BM_LayerEditToLastStateUpdate(benchmark::State& state) {
    const int machineCount = int(state.range(0));
    Show show(machineCount, SendQueue::Mode::background);
    double alpha = 0.5;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        show.edited->modifyNew([&](LayerState& change) { change.alpha = alpha; });
        show.main.queue.drain();
        for (const auto& machine : show.machines)
            while (true) {
                auto datagram = machine.socket->receive();
                if (!datagram) {
                    state.SkipWithError("a machine got no state-update");
                    return;
                }
                if (carriesAlpha(*datagram, alpha))
                    break;
            }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        alpha = alpha == 0.5 ? 0.25 : 0.5;
        show.settle();
    }
    state.counters["players"] = machineCount * screensPerMachine;
}

BENCHMARK(BM_PollingCpuPerSecond)
    ->Arg(5)
    ->Arg(20)
    ->Arg(50)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerEditToLastStateUpdate)
    ->Arg(5)
    ->Arg(20)
    ->Arg(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tandrel::testing

// The player manager at network size:
//  - BM_ListBuild: the rows of a directory of N servers, sorted by name, from nothing.
//  - BM_OneServerChange: the rows after one server's battery changed (compare, rebuild, restore
//    the selection).
//  - BM_Reset: a reset of N players answered by one HTTP server on loopback, from the first request
//    to the last answer, on the main thread's event loop (the 300 ms end delay not counted).
#include "gateway/wire/Recipient.h"
#include "media/http/HTTPServer.h"
#include "support/ManualMainQueue.h"
#include "ui/playermanager/PlayerReset.h"
#include "ui/playermanager/QtPlayerRequestTransport.h"
#include "ui/playermanager/ServerRows.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace tandrel {
namespace {

PlayerServerManager::Servers directory(int count) {
    PlayerServerManager::Servers servers;
    for (int i = 0; i < count; ++i) {
        const auto name = "Player " + std::to_string((i * 7919) % count);
        ServerNode node;
        node.server = announcedServer(Recipient(0x7F000001u, std::uint16_t(20000 + i)), name);
        node.server.identifier = "id-" + std::to_string(i);
        node.nodeInfo.name = name;
        GScreenInfo screen;
        screen.profile = "macPlayer";
        screen.battery = GBatteryState{50, GBatteryState::State::unplugged};
        node.nodeInfo.screens["1"] = screen;
        servers[node.server.identifier] = node;
    }
    return servers;
}

void BM_ListBuild(benchmark::State& state) {
    auto servers = directory(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ServerRows::rowsOf(servers));
}
BENCHMARK(BM_ListBuild)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_OneServerChange(benchmark::State& state) {
    auto servers = directory(int(state.range(0)));
    ServerRows rows;
    rows.update(servers);
    rows.setSelectedRows({1, 2, 3});
    std::int64_t level = 0;
    auto& battery = servers["id-7"].nodeInfo.screens["1"].battery;
    for (auto _ : state) {
        battery->level = ++level % 100;
        benchmark::DoNotOptimize(rows.update(servers));
    }
}
BENCHMARK(BM_OneServerChange)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Reset(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    FakeMainThread main;
    HTTPRouter router;
    router.add("/api/emptycache", [](const HTTPRequest&) -> HTTPReply {
        return HTTPResponse(200, "application/json", R"({"success":true})");
    });
    HTTPServer server(std::move(router));
    const auto port = server.listen("127.0.0.1", 0);
    std::vector<PlayerServerInfo> players;
    for (int i = 0; i < state.range(0); ++i) {
        PlayerServerInfo player;
        player.nodeInfo.name = "Player " + std::to_string(i);
        player.nodeInfo.http = port;
        player.server = announcedServer(Recipient(0x7F000001u, 44188), player.nodeInfo.name);
        players.push_back(player);
    }
    QtPlayerRequestTransport transport;
    for (auto _ : state) {
        auto task = resetPlayers(players, nullptr, transport, std::nullopt, nullptr);
        while (task->progress()->state().fractionCompleted < 1.0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
}
BENCHMARK(BM_Reset)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tandrel

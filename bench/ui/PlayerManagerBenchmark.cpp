// The player manager at network size, 1,000 player servers in the directory:
//  - BM_ListBuild: the rows of the directory's servers, sorted by name, from nothing.
//  - BM_OneServerChange: the rows after one server's battery changed (compare, rebuild, restore
//    the selection).
//  - BM_WindowOneServerChange: the same change reaching the window through the directory's
//    notification: the rows, the list's reload with its selection, the inspector.
//  - BM_Reset: a reset of N players, each a fake player with an HTTP server of its own on
//    loopback, from the first request to the last answer (the 300 ms end delay not counted), the
//    requests sent at once; counters give the peak resident memory the reset added.
#include "gateway/wire/Recipient.h"
#include "media/http/HTTPServer.h"
#include "model/PlayerDirectory.h"
#include "model/foundation/UserDefaults.h"
#include "support/ManualMainQueue.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/playermanager/PlayerManagerController.h"
#include "ui/playermanager/PlayerManagerListView.h"
#include "ui/playermanager/PlayerReset.h"
#include "ui/playermanager/QtPlayerRequestTransport.h"
#include "ui/playermanager/ServerRows.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <fstream>
#include <string>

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

void BM_WindowOneServerChange(benchmark::State& state) {
    widgetTestApplication();
    FakeMainThread main;
    UserDefaults defaults;
    auto servers = directory(int(state.range(0)));
    PlayerManagerController::Services services;
    services.defaults = &defaults;
    services.servers = [&]() -> const PlayerServerManager::Servers& { return servers; };
    services.directory = &servers;
    PlayerManagerController window(std::move(services));
    window.listView().select({1, 2, 3});
    std::int64_t level = 0;
    auto& battery = servers["id-7"].nodeInfo.screens["1"].battery;
    for (auto _ : state) {
        battery->level = ++level % 100;
        NotificationCenter::defaultCenter().post(PlayerDirectory::serversDidChangeNotification, &servers);
    }
}
BENCHMARK(BM_WindowOneServerChange)->Arg(1000)->Unit(benchmark::kMillisecond);

// A line of /proc/self/status in MB ("VmRSS", "VmHWM").
double statusMegabytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
    return 0;
}

// Starts the peak of resident memory afresh from what is resident now.
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_Reset(benchmark::State& state) {
    widgetTestApplication();
    FakeMainThread main;
    HTTPRouter router;
    router.add("/api/emptycache", [](const HTTPRequest&) -> HTTPReply {
        return HTTPResponse(200, "application/json", R"({"success":true})");
    });
    HTTPServerLimits limits;
    limits.threads = 1;
    HTTPServer server(std::move(router), limits);
    std::vector<PlayerServerInfo> players;
    for (int i = 0; i < state.range(0); ++i) {
        PlayerServerInfo player;
        player.nodeInfo.name = "Player " + std::to_string(i);
        player.nodeInfo.http = server.listen("127.0.0.1", 0);
        player.server = announcedServer(Recipient(0x7F000001u, 44188), player.nodeInfo.name);
        players.push_back(player);
    }
    QtPlayerRequestTransport transport;
    double added = 0;
    for (auto _ : state) {
        const double before = statusMegabytes("VmRSS");
        resetPeakMemory();
        auto task = resetPlayers(players, nullptr, transport, nullptr, nullptr);
        while (task->progress()->state().fractionCompleted < 1.0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        added = std::max(added, statusMegabytes("VmHWM") - before);
    }
    state.counters["peak_added_MB"] = added;
    state.counters["rss_MB"] = statusMegabytes("VmRSS");
}
BENCHMARK(BM_Reset)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tandrel

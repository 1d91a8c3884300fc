// The player list at show size: a scene of G groups of 10 players (G = 20 and 200, so 200 and
// 2,000 players) shown in the list's view on the offscreen platform. Measured: building the list
// (the model's rows and the view's layout with every group expanded); one player's state change
// reaching its row (its row alone is redrawn, no reset: the cost must not grow with the scene); a
// drag of one player planned over every row of the list; and the process's resident memory with the
// list shown, printed as a counter.
#include "document/SceneDocument.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/foundation/NotificationCenter.h"
#include "support/StagingAreaFixture.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/lists/PlayerListModel.h"
#include "ui/lists/PlayerListServices.h"
#include "ui/lists/PlayerListView.h"
#include "ui/lists/PlayerRowState.h"

#include <QMimeData>
#include <benchmark/benchmark.h>

#include <fstream>
#include <unistd.h>

namespace tandrel {
namespace {

constexpr int playersPerGroup = 10;

class BenchHost final : public PlayerListHost {
public:
    std::shared_ptr<SceneDocument> sceneDocument() const override { return document; }
    void showPlayerInspector() override {}
    void presentAlert(const Alert&) override {}
    NetworkPlayerPicker* networkPlayerPicker() override { return nullptr; }
    PlayerManagerWindow* playerManagerWindow() override { return nullptr; }
    std::shared_ptr<SceneDocument> document;
};

// A staging area, a manual main queue and a document of `groups` groups of ten players.
struct Show {
    explicit Show(int groups) {
        setStagingArea(folder.path() / "Tandrel");
        widgetTestApplication();
        host.document = SceneDocument::make();
        auto& scene = *host.document->scene();
        for (int group = 0; group < groups; ++group) {
            scene.addGroup("Group " + std::to_string(group + 1), 0, true, nullptr);
            for (int player = 0; player < playersPerGroup; ++player) {
                PlayerData record;
                record.name = "Screen " + std::to_string(player + 1);
                scene.insertPlayer(record, scene.groups().back(), false, nullptr);
            }
        }
        scene.removeGroup(0, nullptr);
    }
    TemporaryFolder folder;
    FakeMainThread mainThread;
    BenchHost host;
};

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void buildList(benchmark::State& state) {
    Show show(int(state.range(0)));
    for (auto _ : state) {
        PlayerListModel model;
        PlayerListView view(model, show.host);
        view.resize(400, 800);
        view.sceneDocumentDidChange();
        view.show();
        view.grab(); // lays out and paints what shows
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["players"] = double(state.range(0) * playersPerGroup);
    state.counters["resident MB"] = residentMegabytes();
}
BENCHMARK(buildList)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

void onePlayerChange(benchmark::State& state) {
    Show show(int(state.range(0)));
    PlayerListModel model;
    PlayerListView view(model, show.host);
    view.sceneDocumentDidChange();
    int resets = 0, redraws = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++redraws; });
    const auto& groups = show.host.document->scene()->groups();
    auto player = groups[groups.size() / 2]->players()[5];
    for (auto _ : state) {
        NotificationCenter::defaultCenter().post(PlayerItem::stateDidChangeNotification, player);
        // What the delegate computes to draw that row again.
        benchmark::DoNotOptimize(playerRowState(*player));
    }
    state.counters["resets"] = resets;
    state.counters["redraws per change"] = double(redraws) / double(state.iterations());
}
BENCHMARK(onePlayerChange)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

void dragPlanningOverEveryRow(benchmark::State& state) {
    Show show(int(state.range(0)));
    PlayerListModel model;
    PlayerListView view(model, show.host);
    view.sceneDocumentDidChange();
    const auto& scene = *show.host.document->scene();
    auto rows =
        readPlayerRows(*writePlayerRows({scene.groups()[0]->players()[0]}), PasteboardOrigin::thisProgram);
    const DropPlanner planner = view.controller().planner();
    std::vector<DropPlace> proposals;
    for (int group = 0; group < int(scene.groups().size()); ++group) {
        proposals.push_back({{group}, -1});
        for (int player = 0; player < playersPerGroup; ++player)
            proposals.push_back({{group, player}, -1});
    }
    for (auto _ : state) {
        // The payload is read once per drag; each position is planned as the drag passes it.
        const DropPayload payload = view.controller().dropPayload(rows, DragSource::thisList);
        int moves = 0;
        for (const DropPlace& proposed : proposals)
            moves += planner.plan(proposed, payload, Qt::NoModifier, DragSource::thisList).operation ==
                     DropOperation::move;
        benchmark::DoNotOptimize(moves);
    }
    state.counters["rows"] = double(proposals.size());
    state.SetItemsProcessed(state.iterations() * std::int64_t(proposals.size()));
}
BENCHMARK(dragPlanningOverEveryRow)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tandrel

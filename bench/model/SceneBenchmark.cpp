// One layer edit from the inspector's setter to the player directory's push, in a show of 4 groups
// of N players, each group's composition holding 50 slides of 4 base layers. The edit registers its
// undo and edits the layer's pending record; the group hands the change to its players, which
// prepare, stamp and push; the directory's rate-limited batch goes out when the fake clock passes
// 1/60 s. Reported: time per edit, players pushed per edit, batches per edit, and the growth with N.

#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Player.h"
#include "model/PlayerDirectory.h"
#include "model/PlayerGroup.h"
#include "model/PushRateLimiter.h"
#include "model/Scene.h"
#include "model/SceneDocumentLink.h"
#include "model/Slide.h"
#include "model/foundation/UndoManager.h"
#include "support/ManualMainQueue.h"

#include <benchmark/benchmark.h>

namespace tandrel {
namespace {

constexpr int groupCount = 4;
constexpr int slideCount = 50;
constexpr int layersPerSlide = 4;

class CountingDirectory final : public PlayerDirectory {
public:
    std::int64_t batches = 0;
    std::int64_t pushes = 0;

    const std::unordered_map<std::string, Server>& playersToServer() override { return table_; }
    void playerDidLink(const Server&) override {}
    void updateGammaRateLimited(std::span<const std::shared_ptr<Player>> players) override {
        limiter_.push(players);
    }

private:
    std::unordered_map<std::string, Server> table_;
    PushRateLimiter limiter_{[this](const PushRateLimiter::Batch& players) {
        ++batches;
        pushes += std::int64_t(players.size());
        for (const auto& player : players)
            player->setWantsBroadcast(false);
    }};
};

class Document final : public SceneDocumentLink {
public:
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    std::shared_ptr<UndoManager> undoManager() const override { return undo; }
    std::string displayName() const override { return "Benchmark"; }
    void countEdit() override {}
};

struct Show {
    std::shared_ptr<Scene> scene = Scene::make(nullptr);
    std::shared_ptr<Document> document = std::make_shared<Document>();
    std::shared_ptr<CountingDirectory> directory = std::make_shared<CountingDirectory>();
    std::shared_ptr<Layer> edited;

    explicit Show(int playersPerGroup) {
        scene->setDocument(document);
        scene->setPlayerDirectory(directory);
        for (int g = 1; g < groupCount; ++g)
            scene->addGroup(std::nullopt, 0, true, nullptr);
        for (const auto& group : scene->groups()) {
            auto composition = group->composition();
            performSceneChange(*composition, [&] {
                for (int s = int(composition->slides().size()); s < slideCount; ++s)
                    composition->insertSlide("slide" + std::to_string(s), SlideState{},
                                             composition->items().size(), nullptr);
                for (const auto& slide : composition->slides())
                    for (int l = 0; l < layersPerSlide; ++l) {
                        LayerState layer;
                        layer.kind = LayerKind::videoFile;
                        layer.media = "clip" + std::to_string(l) + ".mov";
                        layer.alpha = 1;
                        slide->insertBaseLayer(std::nullopt, layer, std::size_t(l), nullptr);
                    }
            });
            for (int p = 0; p < playersPerGroup; ++p) {
                PlayerData record;
                record.name = "Screen " + std::to_string(p);
                record.capabilities = 7;
                scene->insertPlayer(record, group, false, nullptr);
            }
        }
        auto slide = scene->groups().front()->composition()->slides()[slideCount / 2];
        edited = slide->baseLayers().begin()->second;
    }
};

// What the layer inspector's setter does: register the restore, then edit the pending record.
void setAlpha(Layer& layer, UndoManager& undo, double alpha) {
    undo.registerUndo(&layer, [old = layer.alpha(), &layer](UndoManager&) {
        layer.modifyNew([old](LayerState& state) { state.alpha = old; });
    });
    layer.modifyNew([alpha](LayerState& state) { state.alpha = alpha; });
}

void BM_LayerEditToPush(benchmark::State& state) {
    FakeMainThread main;
    const int playersPerGroup = int(state.range(0));
    Show show(playersPerGroup);
    main.queue.drain();
    main.clock.advance(Seconds(1));
    show.directory->batches = 0;
    show.directory->pushes = 0;

    double alpha = 0.5;
    for (auto _ : state) {
        setAlpha(*show.edited, *show.document->undo, alpha);
        alpha = alpha == 0.5 ? 0.25 : 0.5;
        main.queue.drain();
        main.clock.advance(PushRateLimiter::defaultInterval);
    }
    state.counters["players"] = groupCount * playersPerGroup;
    state.counters["pushes/edit"] =
        benchmark::Counter(double(show.directory->pushes), benchmark::Counter::kAvgIterations);
    state.counters["batches/edit"] =
        benchmark::Counter(double(show.directory->batches), benchmark::Counter::kAvgIterations);
    state.SetComplexityN(groupCount * playersPerGroup);
}

BENCHMARK(BM_LayerEditToPush)->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Complexity(benchmark::oN);

} // namespace
} // namespace tandrel

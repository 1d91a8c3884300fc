// The layer list at show size: a slide with 200 base layers, 20 of them playing video. Printed:
// the time to build the list's rows and cells; the CPU time of one refresh of the live thumbnails
// (the first, which draws every row in view, and a steady one; with a plain fill, which is the
// list's own cost, and on the GL renderer) and how many rows each drew, which must not pass the rows
// in view; and a drop of 500 files imported in one step (with the number of
// undo steps it left, which must be 1).
#include "document/SceneDocument.h"
#include "media/MediaContainer.h"
#include "media/StagingArea.h"
#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/UndoManager.h"
#include "model/records/PlayerData.h"
#include "support/ManualMainQueue.h"
#include "support/TemporaryFolder.h"
#include "ui/lists/LayerListCompositor.h"
#include "ui/lists/LayerListView.h"
#include "ui/lists/RowThumbnails.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <fstream>

namespace tandrel {
namespace {

constexpr int layerCount = 200;
constexpr int playingVideos = 20;

QApplication& application() {
    static int argc = 1;
    static char name[] = "layer_list_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit, the widgets' statics may go before it, and its end would use them.
    static QApplication& app = *new QApplication(argc, argv);
    return app;
}

class StillCompositor final : public LayerListCompositor {
public:
    StillCompositor(std::shared_ptr<PlayerItem> item, std::shared_ptr<Slide> slide)
        : item_(std::move(item)), slide_(std::move(slide)) {}
    std::shared_ptr<PlayerItem> player() const override { return item_; }
    std::shared_ptr<Slide> currentSlide() const override { return slide_; }
    std::optional<std::string> playerID() const override { return item_->identifier(); }
    const std::vector<std::shared_ptr<Layer>>& selectedLayers() const override { return selected_; }
    void setSelectedLayers(std::vector<std::shared_ptr<Layer>> layers) override {
        selected_ = std::move(layers);
    }
    void updateLoadingState() override {}
    ObjectIdentity notificationSender() const override { return this; }

private:
    std::shared_ptr<PlayerItem> item_;
    std::shared_ptr<Slide> slide_;
    std::vector<std::shared_ptr<Layer>> selected_;
};

// A plain fill, so that the figure is the list's own cost.
class FillRenderer final : public ThumbnailRenderer {
public:
    QImage render(const Frame&, QSize size) override {
        QImage image(size, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::darkCyan);
        return image;
    }
};

struct Show {
    Show() {
        application();
        setStagingArea(folder.path() / "Staging");
        auto& scene = *document->scene();
        scene.insertPlayer(PlayerData{}, scene.groups().front(), false, nullptr);
        screen = scene.groups().front()->players().front();
        slide = scene.groups().front()->composition()->slides().front();
        for (int index = 0; index < layerCount; ++index) {
            const bool video = index % (layerCount / playingVideos) == 0;
            slide->insertBaseLayer(
                "L" + std::to_string(index),
                LayerState{.name = "Layer " + std::to_string(index),
                           .kind = video ? LayerKind::videoFile : LayerKind::blank,
                           .media = video ? std::optional<std::string>("clip.mov") : std::nullopt},
                std::size_t(index), nullptr);
        }
        compositor = std::make_shared<StillCompositor>(screen, slide);
    }

    FakeMainThread mainThread;
    TemporaryFolder folder;
    std::shared_ptr<SceneDocument> document = SceneDocument::make();
    std::shared_ptr<Player> screen;
    std::shared_ptr<Slide> slide;
    std::shared_ptr<StillCompositor> compositor;
};

void ListBuild(benchmark::State& state) {
    Show show;
    for (auto _ : state) {
        LayerListView view;
        view.resize(240, 700);
        view.setCompositor(show.compositor);
        view.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(view.model().rowCount());
    }
    state.counters["rows"] = layerCount;
}
BENCHMARK(ListBuild)->Unit(benchmark::kMillisecond);

// Counts the rows another renderer draws.
class CountingRenderer final : public ThumbnailRenderer {
public:
    explicit CountingRenderer(std::unique_ptr<ThumbnailRenderer> inner) : inner_(std::move(inner)) {}
    QImage render(const Frame& frame, QSize size) override {
        ++drawn;
        return inner_->render(frame, size);
    }
    std::size_t drawn = 0;

private:
    std::unique_ptr<ThumbnailRenderer> inner_;
};

void ThumbnailTick(benchmark::State& state, bool steady, bool onGl) {
    Show show;
    LayerListView view;
    view.resize(240, 700);
    auto inner = onGl ? makeGlThumbnailRenderer() : std::make_unique<FillRenderer>();
    if (!inner) {
        state.SkipWithError("no GL context for the live thumbnails");
        return;
    }
    auto renderer = std::make_unique<CountingRenderer>(std::move(inner));
    CountingRenderer& counting = *renderer;
    view.thumbnails().setRenderer(std::move(renderer));
    view.setCompositor(show.compositor);
    view.show();
    QApplication::processEvents();
    double time = 1;
    std::size_t ticks = 0;
    if (steady)
        view.thumbnails().refresh(time++);
    const std::size_t before = counting.drawn;
    for (auto _ : state) {
        if (!steady) {
            state.PauseTiming();
            view.thumbnails().setVisibleLayers({}); // every row in view starts again
            view.setCompositor(show.compositor);
            state.ResumeTiming();
        }
        view.thumbnails().refresh(time++);
        ++ticks;
    }
    state.counters["rowsInView"] = double(view.thumbnails().liveSourceCount());
    state.counters["rowsDrawnPerTick"] = double(counting.drawn - before) / double(ticks);
    state.counters["layers"] = layerCount;
}
BENCHMARK_CAPTURE(ThumbnailTick, first, false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ThumbnailTick, steady, true, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ThumbnailTick, firstOnGl, false, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ThumbnailTick, steadyOnGl, true, true)->Unit(benchmark::kMicrosecond);

void ImportFiveHundredFiles(benchmark::State& state) {
    Show show;
    std::vector<std::filesystem::path> files;
    std::filesystem::create_directories(show.folder.path() / "Desktop");
    for (int index = 0; index < 500; ++index) {
        files.push_back(show.folder.path() / "Desktop" / ("Still " + std::to_string(index) + ".png"));
        std::ofstream(files.back(), std::ios::binary) << "picture " << index;
    }
    LayerListView view;
    view.setCompositor(show.compositor);
    auto& undo = *show.document->undoManager();
    int undoSteps = 0;
    for (auto _ : state) {
        undo.removeAllActions();
        view.importFiles(files, {LayerSection::overlay, 0});
        state.PauseTiming();
        undoSteps = 0;
        while (undo.canUndo()) {
            undo.undo();
            ++undoSteps;
        }
        state.ResumeTiming();
    }
    state.counters["files"] = double(files.size());
    state.counters["undoSteps"] = undoSteps;
}
BENCHMARK(ImportFiveHundredFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace tandrel

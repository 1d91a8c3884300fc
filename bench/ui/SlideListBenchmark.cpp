// The slide list at show size: a composition of 2,000 slides, each showing one of 200 stills, and
// 100 cue marks between them. Printed: the time to build the list's rows; the cost of one slide's
// rename with the list on screen and without it (the model's own share), with the number of full
// reloads it caused, which must be 0, also once the deferred-reload delay has passed; a scroll through every
// row, drawing each page of cells with its stills (time per cell, and how many stills were decoded, which
// must stay at the 200 of the first pass); and the process's peak resident memory.
#include "SmokeSize.h"
#include "document/SceneDocument.h"
#include "media/MediaContainer.h"
#include "media/StagingArea.h"
#include "model/Composition.h"
#include "model/CueMark.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/ScopedObserver.h"
#include "model/records/CueMarkState.h"
#include "model/records/PlayerData.h"
#include "model/records/SlideData_v1.h"
#include "support/ManualMainQueue.h"
#include "support/TemporaryFolder.h"
#include "ui/controls/ListOutlineView.h"
#include "ui/lists/MediaFileImport.h"
#include "ui/lists/SlideListController.h"
#include "ui/lists/SlideListFixture.h"
#include "ui/lists/SlideListView.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <optional>
#include <thread>

namespace tandrel {
namespace {

const int slideCount = bench::smokeSize(2000, 40);
const int cueMarkCount = bench::smokeSize(100, 2);
const int stillCount = bench::smokeSize(200, 4);

QApplication& slideBenchApplication() {
    static int argc = 1;
    static char name[] = "slide_list_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit, the widgets' statics may go before it, and its end would use them.
    static QApplication& app = *new QApplication(argc, argv);
    return app;
}

struct SlideShow {
    SlideShow() {
        slideBenchApplication();
        setStagingArea(folder.path() / "Staging");
        auto& scene = *document->scene();
        scene.insertPlayer(PlayerData{}, scene.groups().front(), false, nullptr);
        screen = scene.groups().front()->players().front();
        composition = scene.groups().front()->composition();
        auto store = mediaContainerOf(composition.get());
        std::vector<std::string> stills;
        for (int index = 0; index < stillCount; ++index) {
            const auto file = folder.path() / ("Still " + std::to_string(index) + ".png");
            QImage picture(640, 360, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(index * 360 / stillCount, 200, 200));
            picture.save(QString::fromStdString(file.string()));
            stills.push_back(store->importFile(file).rawValue);
        }
        while (!composition->items().empty())
            composition->removeItem(0, nullptr);
        for (int index = 0; index < slideCount; ++index) {
            const std::string& still = stills[std::size_t(index % stillCount)];
            composition->insertSlide(
                "S" + std::to_string(index),
                SlideListController::mediaRecord("Slide " + std::to_string(index), still).upgraded(),
                composition->items().size(), nullptr);
        }
        for (int cue = 0; cue < cueMarkCount; ++cue) {
            const std::string identifier = "C" + std::to_string(cue);
            scene.insertCue(identifier, "Cue " + std::to_string(cue + 1), std::size_t(cue), true, nullptr);
            composition->insertCueMark(identifier, CueMarkState{.name = "Cue " + std::to_string(cue + 1)},
                                       std::size_t(cue * (slideCount + cueMarkCount) / cueMarkCount),
                                       nullptr);
        }
        // Plays nothing: the preview stays on the first slide.
        compositor = std::make_shared<test::FakeListCompositor>(screen, composition);
        compositor->shown = composition->slides().front();
    }

    FakeMainThread mainThread;
    TemporaryFolder folder;
    std::shared_ptr<SceneDocument> document = SceneDocument::make();
    std::shared_ptr<Player> screen;
    std::shared_ptr<Composition> composition;
    std::shared_ptr<test::FakeListCompositor> compositor;
};

void showList(SlideListView& view, const std::shared_ptr<test::FakeListCompositor>& compositor) {
    view.resize(240, 800);
    view.setCompositor(compositor);
    view.show();
    QApplication::processEvents();
}

void peakResidentMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakResidentMB"] = double(usage.ru_maxrss) / 1024;
}

void SlideListBuild(benchmark::State& state) {
    SlideShow show;
    for (auto _ : state) {
        SlideListView view;
        showList(view, show.compositor);
        benchmark::DoNotOptimize(view.model().rowCount());
    }
    state.counters["rows"] = slideCount + cueMarkCount;
    peakResidentMemory(state);
}
BENCHMARK(SlideListBuild)->Unit(benchmark::kMillisecond);

// `withList`: false renames with no list on screen, the model's own share of the cost.
void OneSlideRenamed(benchmark::State& state, bool withList) {
    SlideShow show;
    std::optional<SlideListView> view;
    int reloads = 0;
    if (withList) {
        view.emplace();
        showList(*view, show.compositor);
        QObject::connect(&view->model(), &QAbstractItemModel::modelReset, [&] { ++reloads; });
    }
    auto slide = show.composition->slides()[slideCount / 2];
    int renames = 0;
    for (auto _ : state) {
        slide->setName("Renamed " + std::to_string(++renames));
        QApplication::processEvents();
    }
    show.mainThread.clock.advance(Seconds(SlideListController::reloadDelay.count() / 1000.0));
    QApplication::processEvents();
    state.counters["fullReloads"] = reloads;
}
BENCHMARK_CAPTURE(OneSlideRenamed, withoutList, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OneSlideRenamed, withList, true)->Unit(benchmark::kMicrosecond);

// Draws every page of rows from the top to the bottom of the list; answers the rows drawn.
int scrollThroughAllRows(SlideListView& view) {
    QScrollBar* scroll = view.outlineView()->verticalScrollBar();
    int rows = 0;
    for (int value = 0;; value += scroll->pageStep()) {
        scroll->setValue(std::min(value, scroll->maximum()));
        const QPixmap page = view.outlineView()->viewport()->grab();
        benchmark::DoNotOptimize(page.cacheKey());
        const QRect area = view.outlineView()->viewport()->rect();
        for (QModelIndex row = view.outlineView()->indexAt(area.topLeft()); row.isValid();
             row = view.outlineView()->indexBelow(row)) {
            if (!view.outlineView()->visualRect(row).intersects(area))
                break;
            ++rows;
        }
        if (scroll->value() == scroll->maximum())
            return rows;
    }
}

void ScrollThroughAllCellsWithStills(benchmark::State& state) {
    SlideShow show;
    SlideListView view;
    showList(view, show.compositor);
    int decoded = 0;
    ScopedObserver thumbnails(std::string(MediaContainer::newThumbnailsAvailableNotification), nullptr,
                              [&](const Notification&) { ++decoded; });
    // The first pass asks for every still; they are decoded off the main thread and kept.
    scrollThroughAllRows(view);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (decoded < stillCount && std::chrono::steady_clock::now() < deadline) {
        show.mainThread.queue.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int decodedFirst = decoded;
    int rows = 0;
    for (auto _ : state)
        rows += scrollThroughAllRows(view);
    show.mainThread.queue.drain();
    state.counters["rowsDrawn"] = benchmark::Counter(rows, benchmark::Counter::kAvgIterations);
    state.counters["perCell"] =
        benchmark::Counter(rows, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["stillsDecodedFirstPass"] = decodedFirst;
    state.counters["stillsDecodedLater"] = decoded - decodedFirst;
    peakResidentMemory(state);
}
BENCHMARK(ScrollThroughAllCellsWithStills)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace tandrel

// Time from a "state-update" datagram leaving a controller's socket to the first frame of the
// slide it asks for drawn by a headless player (1920×1080 stills, or 1080p video loops, served by
// the controller's media server and already fetched), in process over loopback, on the real main
// queue; then the process's CPU share and resident memory over a few seconds of showing a still
// (idle) or playing the video loop.
#include "LoopbackPlayer.h"
#include "SmokeSize.h"
#include "support/PngPicture.h"
#include "support/VideoClips.h"

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>

namespace tandrel {
namespace {

double processCPUSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

GScreenState twoSlides(LayerKind kind, const std::string& extension) {
    CompositionState composition;
    composition.items.emplace();
    composition.slide.emplace();
    composition.overlays.emplace();
    composition.overlay.emplace();
    for (const char* slide : {"S1", "S2"}) {
        composition.items->insert(ItemID{slide, std::nullopt});
        LayerState layer;
        layer.kind = kind;
        layer.media = std::string(slide) + extension;
        layer.end = LayerEnding::loop;
        SlideState state;
        state.bases = OrderedSet<std::string>{"L1"};
        state.base = IdentifierMap<LayerState>{{"L1", layer}};
        (*composition.slide)[slide] = std::move(state);
    }
    GScreenState state;
    state.compstate = std::move(composition);
    state.slideNumber = 1;
    return state;
}

// Runs the event loop until `done` holds; false after 20 s.
bool runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void runStateUpdates(benchmark::State& state, bool video) {
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    std::string media[2];
    if (video) {
        auto clip =
            sharedClip("loop1080.mov", "testsrc=size=1920x1080:rate=30:duration=4", "-pix_fmt yuv420p");
        if (!clip) {
            state.SkipWithError("no ffmpeg to make the 1080p clip");
            return;
        }
        media[0] = media[1] = fileBytes(*clip);
    } else {
        media[0] = testing::pngPicture(Qt::red, 1920, 1080);
        media[1] = testing::pngPicture(Qt::blue, 1920, 1080);
    }
    LoopbackPlayer bench([&](const HTTPRequest& request) -> HTTPReply {
        return HTTPResponse(200, video ? "video/quicktime" : "image/png",
                            media[request.parameter("name").starts_with("S1") ? 0 : 1]);
    });
    if (!bench.start()) {
        state.SkipWithError("no port for the media server");
        return;
    }
    ManagedPlayer& player = bench.player();
    HeadlessOutput& output = bench.output();
    bench.subscribe();
    bench.send(video ? twoSlides(LayerKind::videoFile, ".mov") : twoSlides(LayerKind::imageFile, ".png"));
    // Both pictures fetched and drawn once before measuring.
    for (std::int64_t slide : {2, 1}) {
        GScreenState go;
        go.slideNumber = slide;
        bench.send(go);
        const auto before = output.renderedFrames();
        if (!runUntil([&] {
                return player.currentSlideIndex() == slide - 1 && output.renderedFrames() > before;
            })) {
            state.SkipWithError("the player did not show the slides");
            return;
        }
        // A still draws a new frame only when it changes: give its picture time to arrive.
        const auto settled =
            std::chrono::steady_clock::now() +
            bench::smokeSize(std::chrono::milliseconds(2000), std::chrono::milliseconds(100));
        runUntil([&] { return std::chrono::steady_clock::now() > settled; });
    }
    std::int64_t target = 1;
    for (auto _ : state) {
        target = 3 - target;
        GScreenState go;
        go.slideNumber = target;
        const auto start = std::chrono::steady_clock::now();
        bench.send(go);
        std::uint64_t framesAtChange = 0;
        runUntil([&] {
            if (player.currentSlideIndex() != target - 1)
                return false;
            if (!framesAtChange)
                framesAtChange = output.renderedFrames();
            return output.renderedFrames() > framesAtChange;
        });
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["gpu"] = output.rendersOnGPU() ? 1 : 0;
    // What showing the slide costs the process once settled.
    const double cpuBefore = processCPUSeconds();
    const auto measured = std::chrono::steady_clock::now();
    QEventLoop idle; // waits without polling, so the figures are the player's own
    QTimer::singleShot(bench::smokeSize(5000, 100), &idle, &QEventLoop::quit);
    idle.exec();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - measured).count();
    state.counters["cpu_percent"] = 100 * (processCPUSeconds() - cpuBefore) / wall;
    state.counters["resident_MB"] = residentMegabytes();
}
void BM_StateUpdateToFirstFrameOfStill(benchmark::State& state) {
    runStateUpdates(state, false);
}
void BM_StateUpdateToFirstFrameOfVideo(benchmark::State& state) {
    runStateUpdates(state, true);
}
BENCHMARK(BM_StateUpdateToFirstFrameOfStill)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSize(20, 2));
BENCHMARK(BM_StateUpdateToFirstFrameOfVideo)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeSize(20, 2));

} // namespace
} // namespace tandrel

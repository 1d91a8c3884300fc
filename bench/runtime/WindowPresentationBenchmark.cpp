// A player's full-screen window on this machine's X server (run under Xvfb, see below): a 1080p
// video loop (30 frames a second) under four translucent 1920×1080 still overlays, shown for a
// while (60 s unless a number of seconds is given; a second number sets the overlays, for comparison). Prints
// the refreshes and the frames presented a second, the video frames dropped (those the video brought that
// were never presented), and the time from a new frame reaching the view at a refresh to its presentation
// (drawn and swapped).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/runtime/tandrel_window_bench [seconds [overlays]]
#include "app/QtMainQueue.h"
#include "model/Composition.h"
#include "model/ModelFakes.h"
#include "model/foundation/MainQueue.h"
#include "runtime/WindowOutput.h"
#include "support/TemporaryFolder.h"
#include "support/VideoClips.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tandrel {
namespace {

constexpr double videoRate = 30;

using Clock = std::chrono::steady_clock;

CompositionState videoUnderOverlays(int overlayCount) {
    CompositionState composition;
    composition.items.emplace();
    composition.items->insert(ItemID{"S1", std::nullopt});
    LayerState video;
    video.kind = LayerKind::videoFile;
    video.media = "loop.mov";
    video.end = LayerEnding::loop;
    SlideState slide;
    slide.bases = OrderedSet<std::string>{"L1"};
    slide.base = IdentifierMap<LayerState>{{"L1", video}};
    composition.slide.emplace();
    (*composition.slide)["S1"] = std::move(slide);
    composition.overlays.emplace();
    composition.overlay.emplace();
    for (int i = 0; i < overlayCount; ++i) {
        const std::string id = "O" + std::to_string(i + 1);
        LayerState overlay;
        overlay.kind = LayerKind::imageFile;
        overlay.media = "overlay" + std::to_string(i) + ".png";
        overlay.alpha = 0.25;
        overlay.visibleOn = IdentifierMap<bool>{{"S1", true}};
        composition.overlays->insert(id);
        (*composition.overlay)[id] = std::move(overlay);
    }
    return composition;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

int run(double seconds, int overlayCount) {
    auto clip = sharedClip("loop1080.mov", "testsrc2=size=1920x1080:rate=30:duration=10", "-pix_fmt yuv420p");
    if (!clip) {
        std::fprintf(stderr, "ffmpeg could not make the 1080p clip\n");
        return 1;
    }
    TemporaryFolder folder;
    auto resolver = std::make_shared<FakeMediaResolver>();
    resolver->available["loop.mov"] = *clip;
    for (int i = 0; i < overlayCount; ++i) {
        QImage picture(1920, 1080, QImage::Format_ARGB32);
        picture.fill(QColor::fromHsv(i * 90, 200, 255, 160));
        const auto path = folder.path() / ("overlay" + std::to_string(i) + ".png");
        picture.save(QString::fromStdString(path.string()));
        resolver->available["overlay" + std::to_string(i) + ".png"] = path;
    }

    auto manager =
        PlaybackManager::make(Composition::make(resolver, {}, videoUnderOverlays(overlayCount)), 0);
    manager->updateLoadingState(false, nullptr, std::nullopt);
    ManagedPlayer player(manager, "bench");
    WindowOutput output(player, QGuiApplication::primaryScreen());
    SceneViewWindow& window = output.window();

    // A refresh that brings a new frame is timed from its start to the end of its presentation.
    std::uint64_t refreshes = 0;
    std::optional<Clock::time_point> refreshStart;
    std::vector<double> latencies;
    bool measuring = false;
    auto pull = std::move(window.refreshed);
    window.refreshed = [&](DisplayLink& link) {
        ++refreshes;
        refreshStart = Clock::now();
        pull(link);
    };
    window.presented = [&] {
        if (measuring && refreshStart)
            latencies.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - *refreshStart).count());
    };

    // Until the video plays.
    const auto warmUpEnd = Clock::now() + std::chrono::seconds(20);
    while (window.presentedFrames() < 30 && Clock::now() < warmUpEnd)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (window.presentedFrames() < 30) {
        std::fprintf(stderr, "the video did not play (%s)\n", window.failure().c_str());
        return 1;
    }

    const std::uint64_t firstRefresh = refreshes;
    const std::uint64_t firstPresented = window.presentedFrames();
    measuring = true;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const auto presented = double(window.presentedFrames() - firstPresented);
    const auto refreshed = double(refreshes - firstRefresh);
    const double expected = elapsed * videoRate;

    std::printf("1080p video loop (%.0f frames/s) under %d translucent 1080p overlays, %.1f s, %dx%d window, "
                "display %.1f Hz\n",
                videoRate, overlayCount, elapsed, window.width(), window.height(),
                window.screen()->refreshRate());
    std::printf("  refreshes          %8.1f /s\n", refreshed / elapsed);
    std::printf("  frames presented   %8.1f /s\n", presented / elapsed);
    std::printf("  video frames       %8.0f brought, %.0f presented, %.0f dropped (%.2f %%)\n", expected,
                presented, std::max(0.0, expected - presented),
                100 * std::max(0.0, expected - presented) / expected);
    std::printf("  new frame to presentation: median %.2f ms, 99th percentile %.2f ms, max %.2f ms\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99), percentile(latencies, 1));
    return 0;
}

} // namespace
} // namespace tandrel

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    tandrel::QtMainQueue mainQueue;
    tandrel::setMainQueue(&mainQueue);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    const int overlays = argc > 2 ? std::atoi(argv[2]) : 4;
    const int status = tandrel::run(seconds > 0 ? seconds : 60, std::clamp(overlays, 0, 16));
    tandrel::setMainQueue(nullptr);
    return status;
}

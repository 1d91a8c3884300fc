// A headless player playing a show of 1920×1080 stills and short 1080p videos for a long while,
// faster than a show would: a still stays `seconds per still slide` (0.5 s by default) where the
// show gives it 4 s, so an hour of the show passes in seven and a half minutes. A video slide stays
// three times as long; its frames are decoded and drawn in real time, paced by the host clock as
// the decoding threads are, so no fake clock can speed them up. In process over loopback
// (LoopbackPlayer.h).
// Prints the resident memory at each minute of the show and its trend (start, peak, end, slope per
// show minute), and per cycle through the show the largest figure and the means on still and on
// video slides.
//
//   build/bench/runtime/tandrel_player_soak [cycles (15: an hour) [seconds per still slide]]
//
// Memory is flat when the slope of the second half is within noise.
#include "LoopbackPlayer.h"
#include "app/ProcessMemory.h"
#include "media/StagingArea.h"
#include "media/http/HTTPFileResponse.h"
#include "support/PngPicture.h"
#include "support/VideoClips.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace tandrel {
namespace {

constexpr int slideCount = 36;
// A video slide stays long enough for its clip to start and play a while.
constexpr double videoDwellFactor = 3;
// What a still slide lasts in the show being sped up.
constexpr double showSecondsPerStill = 4;

bool isVideoSlide(int index) {
    return index % 3 == 2; // a third of the show
}

std::string mediaName(int index) {
    return (isVideoSlide(index) ? "V" : "P") + std::to_string(index) +
           (isVideoSlide(index) ? ".mov" : ".png");
}

GScreenState show() {
    CompositionState composition;
    composition.items.emplace();
    composition.slide.emplace();
    composition.overlays.emplace();
    composition.overlay.emplace();
    for (int index = 0; index < slideCount; ++index) {
        const std::string id = "S" + std::to_string(index + 1);
        composition.items->insert(ItemID{id, std::nullopt});
        LayerState layer;
        layer.kind = isVideoSlide(index) ? LayerKind::videoFile : LayerKind::imageFile;
        layer.media = mediaName(index);
        layer.end = LayerEnding::loop;
        SlideState slide;
        slide.bases = OrderedSet<std::string>{"L1"};
        slide.base = IdentifierMap<LayerState>{{"L1", layer}};
        (*composition.slide)[id] = std::move(slide);
    }
    GScreenState state;
    state.compstate = std::move(composition);
    state.slideNumber = 1;
    return state;
}

void runFor(double seconds) {
    QEventLoop loop;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
        loop.processEvents(QEventLoop::AllEvents, 5);
}

struct CycleFigures {
    double largest = 0;
    double stills = 0;
    double videos = 0;
};

// The media of the show's slides, made once per process.
bool writeShowMedia(const std::filesystem::path& folder) {
    const auto clipA =
        sharedClip("soakA.mov", "testsrc=size=1920x1080:rate=30:duration=3", "-pix_fmt yuv420p");
    const auto clipB =
        sharedClip("soakB.mov", "mandelbrot=size=1920x1080:rate=30,trim=duration=3", "-pix_fmt yuv420p");
    if (!clipA || !clipB)
        return false;
    std::filesystem::create_directories(folder);
    for (int index = 0; index < slideCount; ++index) {
        const auto file = folder / mediaName(index);
        if (isVideoSlide(index))
            std::filesystem::copy_file(index % 2 ? *clipA : *clipB, file);
        else
            std::ofstream(file, std::ios::binary)
                << testing::pngPicture(QColor::fromHsv(index * 10 % 360, 200, 220), 1920, 1080);
    }
    return true;
}

int soak(int cycles, double dwell) {
    // In the player's cache already, as after an earlier run: the show plays from the first cycle.
    // Served from there too, from files, so that the figures are the player's own.
    std::filesystem::path cached;
    LoopbackPlayer bench([&cached](const HTTPRequest& request) -> HTTPReply {
        const std::string name(request.parameter("name"));
        const int descriptor = ::open((cached / name).c_str(), O_RDONLY | O_CLOEXEC);
        struct stat facts {};
        if (name.find('/') != std::string::npos || descriptor < 0 || ::fstat(descriptor, &facts) != 0)
            return HTTPResponse(404);
        return fileResponse(request, {descriptor, std::uint64_t(facts.st_size), facts.st_mtim,
                                      name.ends_with(".mov") ? "video/quicktime" : "image/png"});
    });
    cached = bench.stagingArea() / persistentCacheDirectoryName;
    if (!writeShowMedia(cached)) {
        std::puts("no ffmpeg to make the 1080p clips");
        return 1;
    }
    if (!bench.start()) {
        std::puts("no port for the media server");
        return 1;
    }
    bench.subscribe();
    bench.send(show());
    runFor(3); // the show is read
    std::printf("%s output, %d slides (a third of them videos), %.2f s each\n",
                bench.output().rendersOnGPU() ? "GPU" : "no GPU", slideCount, dwell);

    std::vector<CycleFigures> figures;
    ResidentTrend trend;
    trend.add(residentMegabytes());
    double showSeconds = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        CycleFigures figure;
        for (int index = 0; index < slideCount; ++index) {
            GScreenState go;
            go.slideNumber = index + 1;
            bench.send(go);
            runFor(isVideoSlide(index) ? videoDwellFactor * dwell : dwell);
            const double resident = residentMegabytes();
            figure.largest = std::max(figure.largest, resident);
            (isVideoSlide(index) ? figure.videos : figure.stills) += resident;
            showSeconds += showSecondsPerStill * (isVideoSlide(index) ? videoDwellFactor : 1);
            if (showSeconds >= 60.0 * double(trend.samples().size())) {
                trend.add(resident);
                std::printf("show minute %zu: resident %.1f MB\n", trend.samples().size() - 1, resident);
                std::fflush(stdout);
            }
        }
        figure.videos /= slideCount / 3;
        figure.stills /= slideCount - slideCount / 3;
        figures.push_back(figure);
        std::fflush(stdout);
    }
    std::puts("");
    for (std::size_t cycle = 0; cycle < figures.size(); ++cycle) {
        const CycleFigures& figure = figures[cycle];
        std::printf(
            "cycle %zu: largest %.1f MB, on stills %.1f MB, while a video plays %.1f MB (%+.1f MB per "
            "playing video)",
            cycle + 1, figure.largest, figure.stills, figure.videos, figure.videos - figure.stills);
        if (cycle > 0)
            std::printf(", stills %+.1f MB since the cycle before",
                        figure.stills - figures[cycle - 1].stills);
        std::puts("");
    }
    std::printf("frames drawn: %llu over %d slide changes, %.0f show minutes\n",
                (unsigned long long)bench.output().renderedFrames(), cycles * slideCount, showSeconds / 60);
    trend.print("player");
    return 0;
}

} // namespace
} // namespace tandrel

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const tandrel::ProcessMemory memory; // as the player program has
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const double dwell = argc > 2 ? std::max(0.05, std::atof(argv[2])) : 0.5;
    return tandrel::soak(cycles, dwell);
}

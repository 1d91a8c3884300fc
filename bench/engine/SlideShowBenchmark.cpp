// A 100-slide show played by a playback manager: slides alternate between 1080p H.264 clips of one
// second, which end by going on to the next slide, and 1080p stills, which the benchmark leaves
// after a second with goToSlide as an operator would. The display ticks at 60 Hz on a fake clock;
// before each pull the driver waits until the picture due is decoded, so the run shows what the
// show costs rather than how fast this machine decodes. Prints, every 5 s of show time, the
// slide, the open video sources of the tree (the playing one and the prerolled ones), the threads
// of the process and its resident memory; then the time from each goToSlide to the first new
// frame of the slide it entered.
//
// usage: slide_show_benchmark [seconds of show time, default 60]

#include "engine/av/VideoOutput.h"
#include "engine/playback/FrameSourceAVQueue.h"
#include "engine/playback/FrameSourcePlayer.h"
#include "engine/playback/PlaybackManager.h"
#include "media/MediaContainer.h"
#include "media/MediaContainerResolver.h"
#include "media/StagingArea.h"
#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Slide.h"
#include "support/ManualMainQueue.h"
#include "support/TemporaryFolder.h"
#include "support/VideoClips.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tandrel;
using WallClock = std::chrono::steady_clock;

namespace {

constexpr int slideCount = 100;
constexpr double refresh = 1.0 / 60;

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int threadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return 0;
}

// The video sources the manager's tree holds: the slide queue's base and its prerolled bases.
int openVideoSources(const PlaybackManager& manager) {
    FrameSourceSlideQueue* queue = manager.slideQueue();
    if (!queue)
        return 0;
    int count = dynamic_cast<FrameSourceAVQueue*>(queue->base().get()) ? 1 : 0;
    for (const auto& [key, source] : queue->preloadedBases())
        count += dynamic_cast<FrameSourceAVQueue*>(source.get()) ? 1 : 0;
    return count;
}

// Waits (at most two seconds of wall time) until the video the slide queue plays has decoded the
// picture due at `hostTime`.
void waitForPicture(const PlaybackManager& manager, double hostTime) {
    auto* video = dynamic_cast<FrameSourceAVQueue*>(manager.slideQueue()->base().get());
    if (!video)
        return;
    const auto deadline = WallClock::now() + std::chrono::seconds(2);
    while (WallClock::now() < deadline) {
        if (video->player().status() == av::QueuePlayer::Status::failed)
            return;
        if (video->player().status() == av::QueuePlayer::Status::readyToPlay) {
            const av::QueuePlayer::ItemTime at = video->player().itemTimeForHostTime(hostTime);
            if (!at.item || at.item->outputs().empty() ||
                at.item->outputs().front()->isDecodedThrough(at.time))
                return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

} // namespace

int main(int argc, char** argv) {
    // Made first and ended last: its end unloads the image plugins the stills were read with, in
    // order, before the process ends (without one they were ended among the statics at exit, one
    // using a block another had freed).
    QCoreApplication application(argc, argv);
    const double showSeconds = argc > 1 ? std::atof(argv[1]) : 60;
    TemporaryFolder root;
    FakeMainThread main;
    setStagingArea(root.path() / "Tandrel");
    const std::filesystem::path folder = root.path() / "Media";
    std::filesystem::create_directories(folder);
    if (!makeVideo(folder / "clip.mp4", "testsrc2=duration=1:size=1920x1080:rate=25",
                   "-c:v libx264 -pix_fmt yuv420p -g 25") ||
        !makeVideo(folder / "still.png", "testsrc2=size=1920x1080", "-frames:v 1")) {
        std::fprintf(stderr, "ffmpeg could not make the media\n");
        return 1;
    }
    // Each slide has media of its own name, as a real show's would: copies of the two files.
    CompositionState state;
    OrderedSet<ItemID> items;
    for (int i = 0; i < slideCount; ++i)
        items.insert(ItemID{.slide = "S" + std::to_string(i)});
    state.items = items;
    auto container = MediaContainer::make(folder, MediaContainer::CachePolicy::temporary);
    auto composition = Composition::make(std::make_shared<MediaContainerResolver>(container), {}, state);
    for (int i = 0; i < slideCount; ++i) {
        const bool video = i % 2 == 0;
        const std::string name = "media" + std::to_string(i) + (video ? ".mp4" : ".png");
        std::filesystem::copy_file(folder / (video ? "clip.mp4" : "still.png"), folder / name);
        LayerState layer{.kind = video ? LayerKind::videoFile : LayerKind::imageFile, .media = name};
        if (video)
            layer.end = LayerEnding::goNextSlide;
        composition->slide("S" + std::to_string(i))->insertBaseLayer("L", layer, 0, nullptr);
    }

    auto manager = PlaybackManager::make(composition, 0);
    manager->setSceneRect({0, 0, 1920, 1080});
    auto hostTime = [&] { return std::chrono::duration<double>(main.clock.now()).count(); };
    const double start = hostTime();

    std::printf("%8s %6s %13s %8s %12s\n", "show s", "slide", "video sources", "threads", "resident MiB");
    std::vector<double> entryMilliseconds;
    std::shared_ptr<Slide> shownSince;
    double enteredAt = start;
    bool waitingForEntry = false;
    WallClock::time_point entryAsked;
    double nextReport = 0;
    while (hostTime() - start < showSeconds) {
        main.clock.advance(Seconds(refresh));
        main.queue.drain();
        const double now = hostTime();
        waitForPicture(*manager, now);
        FrameSourcePlayer& tree = *manager->compositionFrameSource();
        const bool fresh = tree.aquireFrame(now);
        tree.advance(now);
        if (waitingForEntry && fresh) {
            entryMilliseconds.push_back(
                std::chrono::duration<double, std::milli>(WallClock::now() - entryAsked).count());
            waitingForEntry = false;
        }
        std::shared_ptr<Slide> slide = manager->currentSlide();
        if (slide != shownSince) {
            shownSince = slide;
            enteredAt = now;
        }
        // A still is left after a second, as an operator would.
        const bool still = slide && slide->baseLayers().at("L")->kind() == LayerKind::imageFile;
        if (still && now - enteredAt >= 1) {
            const auto index = composition->indexOfSlide(*slide).value_or(0);
            waitingForEntry = true;
            entryAsked = WallClock::now();
            manager->goToSlide(std::int64_t(index) + 2, std::nullopt);
        }
        if (now - start >= nextReport) {
            const auto index = slide ? composition->indexOfSlide(*slide).value_or(0) + 1 : 0;
            std::printf("%8.1f %6zu %13d %8d %12.1f\n", now - start, index, openVideoSources(*manager),
                        threadCount(), double(residentKiB()) / 1024);
            std::fflush(stdout);
            nextReport += 5;
        }
    }
    std::sort(entryMilliseconds.begin(), entryMilliseconds.end());
    if (!entryMilliseconds.empty())
        std::printf("goToSlide to first new frame (%zu entries): median %.1f ms, worst %.1f ms\n",
                    entryMilliseconds.size(), entryMilliseconds[entryMilliseconds.size() / 2],
                    entryMilliseconds.back());
    return 0;
}

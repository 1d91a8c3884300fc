// Live inputs from arrival to a rendered 1920 × 1080 output, at 60 display refreshes a second:
// an NDI stream on the in-process network (a new 1080p BGRA frame before every refresh) and a
// lavfi capture device at 1080p60. For each: the latency from a frame's arrival (the sender's
// send for NDI; the decoded picture's hand-over to the main thread for capture) to its picture
// being drawn, in refreshes and milliseconds; the CPU time the process spent per second of
// input; and, for NDI, how many frames were copied on the CPU on their way (the goal is none).
// The time spent drawing the output is printed as well: without a GPU (Mesa's software renderer)
// it dominates both latency and CPU.
//
// usage: live_input_benchmark [seconds per input, default 3]
#include "engine/capture/FrameSourceNDI.h"
#include "engine/capture/FrameSourceVideoCapture.h"
#include "engine/capture/InProcessNdi.h"
#include "engine/gl/EglContext.h"
#include "engine/gl/GlImageExecutor.h"
#include "engine/gl/GlOffscreenTarget.h"
#include "model/foundation/MainQueue.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace tandrel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int width = 1920, height = 1080;
constexpr double refresh = 1.0 / 60;

double now() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs posted tasks when the refresh loop says so, and remembers when the last one was posted.
class RefreshQueue final : public MainQueue {
public:
    void post(Task task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back({now(), std::move(task)});
    }
    TimerHandle scheduleTimer(Seconds, Task) override { return {}; }
    // Runs what is posted; the posting time of the last task run, or 0.
    double run() {
        std::deque<std::pair<double, Task>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        double last = 0;
        for (auto& [posted, task] : tasks) {
            task();
            last = posted;
        }
        return last;
    }

private:
    std::mutex mutex_;
    std::deque<std::pair<double, Task>> tasks_;
};

struct Gpu {
    std::unique_ptr<EglContext> context = EglContext::create();
    std::unique_ptr<GlImageExecutor> executor = context ? std::make_unique<GlImageExecutor>() : nullptr;
    std::unique_ptr<GlOffscreenTarget> output =
        context ? std::make_unique<GlOffscreenTarget>(width, height) : nullptr;

    // Seconds of every draw: on a machine without a GPU the draw itself is most of the latency.
    std::vector<double> draws;

    void draw(const Frame& frame) {
        const double start = now();
        executor->render(frame.image->cropped({0, 0, width, height}), {0, 0, width, height},
                         output->destination());
        glFinish();
        draws.push_back(now() - start);
    }

    double medianDraw() {
        std::ranges::sort(draws);
        const double median = draws.empty() ? 0 : draws[draws.size() / 2];
        draws.clear();
        return median;
    }
};

struct Figures {
    std::vector<double> latencies; // seconds
    double cpu = 0;
    double inputSeconds = 0;

    void print(const char* what) const {
        if (latencies.empty()) {
            std::printf("%s: no pictures\n", what);
            return;
        }
        std::vector<double> sorted = latencies;
        std::ranges::sort(sorted);
        const double median = sorted[sorted.size() / 2];
        const double worst = sorted.back();
        std::printf("%s: %zu pictures; latency median %.2f ms (%.2f refreshes), worst %.2f ms "
                    "(%.2f refreshes); CPU %.3f s per second of input\n",
                    what, sorted.size(), median * 1e3, median / refresh, worst * 1e3, worst / refresh,
                    cpu / inputSeconds);
    }
};

void waitUntil(double time) {
    const double left = time - now();
    if (left > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(left));
}

Figures ndiInput(Gpu& gpu, int seconds, int& copies) {
    ndi::InProcessNdi network;
    auto sender = network.addSender("BENCH");
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> buffers;
    for (int i = 0; i < 3; ++i)
        buffers.push_back(std::make_shared<const std::vector<std::uint8_t>>(std::size_t(width) * height * 4,
                                                                            std::uint8_t(60 * i)));
    FrameSourceNDI source({.stream = "BENCH"}, {.receiverName = "Bench: here", .backend = &network});

    Figures figures;
    const double cpuStart = cpuSeconds();
    const double start = now();
    const int refreshes = seconds * 60;
    for (int tick = 1; tick <= refreshes; ++tick) {
        const auto& pixels = buffers[std::size_t(tick) % buffers.size()];
        const double sent = now();
        sender->sendVideo(width, height, ndi::fourCCBGRA, width * 4, pixels, tick * 166'667);
        const double hostTime = start + tick * refresh;
        waitUntil(hostTime);
        if (source.aquireFrame(hostTime)) {
            const ImageNode& node = source.currentFrame()->image->node();
            if (node.kind != ImageNodeKind::video || node.video->planes[0].data != pixels->data())
                ++copies;
            gpu.draw(*source.currentFrame());
            figures.latencies.push_back(now() - sent);
        }
        source.advance(hostTime);
    }
    figures.cpu = cpuSeconds() - cpuStart;
    figures.inputSeconds = seconds;
    return figures;
}

class OneDevice final : public CaptureDeviceList {
public:
    std::vector<CaptureDevice> devices() const override {
        return {{.uniqueID = "lavfi-1080p60",
                 .name = "test source",
                 .inputFormat = "lavfi",
                 .url = "testsrc2=size=1920x1080:rate=60,format=yuyv422,realtime"}};
    }
};

Figures captureInput(Gpu& gpu, RefreshQueue& queue, int seconds) {
    OneDevice devices;
    Figures figures;
    const double cpuStart = cpuSeconds();
    {
        FrameSourceVideoCapture source(CaptureParams::parse("X"), devices);
        const double start = now();
        const int refreshes = seconds * 60;
        for (int tick = 1; tick <= refreshes; ++tick) {
            const double hostTime = start + tick * refresh;
            waitUntil(hostTime);
            const double arrived = queue.run();
            if (source.aquireFrame(hostTime) && arrived > 0) {
                gpu.draw(*source.currentFrame());
                figures.latencies.push_back(now() - arrived);
            }
        }
    }
    figures.cpu = cpuSeconds() - cpuStart;
    figures.inputSeconds = seconds;
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    RefreshQueue queue;
    setMainQueue(&queue);
    Gpu gpu;
    if (!gpu.context) {
        std::printf("no EGL device\n");
        return 1;
    }
    int copies = 0;
    const Figures ndi = ndiInput(gpu, seconds, copies);
    ndi.print("NDI 1080p (in-process)");
    std::printf("  of which drawing the output: median %.2f ms\n", gpu.medianDraw() * 1e3);
    std::printf("NDI frames copied on the CPU: %d of %zu\n", copies, ndi.latencies.size());
    captureInput(gpu, queue, seconds).print("capture 1080p60 (lavfi)");
    std::printf("  of which drawing the output: median %.2f ms\n", gpu.medianDraw() * 1e3);
    setMainQueue(nullptr);
    return 0;
}

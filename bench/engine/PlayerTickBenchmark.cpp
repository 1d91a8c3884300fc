// One 60 Hz display tick of a show: every output's player pulled and advanced as its view does.
// Each output plays its own composition of 8 layers (a video base under six stills and a video
// overlay, as live inputs here so that the benchmark needs no media files). Reports the CPU time of
// the tree walk per output when nothing changed (no recipe is built), when one overlay changed and
// when every base changed, for 4 and for 40 outputs; then GPU passes per layer and milliseconds per
// rendered 1920 × 1080 frame on this machine's GPU; last, the programs built and the longest frame
// while the stills come and go.
#include "SmokeSize.h"
#include "engine/FrameSourceBlank.h"
#include "engine/gl/EglContext.h"
#include "engine/gl/GlImageExecutor.h"
#include "engine/gl/GlOffscreenTarget.h"
#include "engine/image/PixelBuffer.h"
#include "engine/playback/FrameSourcePlayer.h"
#include "engine/playback/LayerMedia.h"
#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Slide.h"
#include "support/ManualMainQueue.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>

namespace tandrel {
namespace {

// Full HD but in the smoke run, where pictures that size take most of a minute to make and draw.
const int width = bench::smokeSize(1920, 320), height = bench::smokeSize(1080, 180);
constexpr int stillsPerOutput = 6;

// A picture of its own shade per input; a still hands it out once, a video a new picture whenever
// told: one of two made beforehand (the tree walk alone), or new pixels to upload, as decoded video
// brings (freshPixels).
class BenchInput final : public FrameSource {
public:
    BenchInput(double shade, int width, int height) : width_(width), height_(height), shade_(shade) {
        for (Frame& frame : made_)
            frame = picture();
    }
    bool newPicture = true;
    bool freshPixels = false;

protected:
    std::optional<Frame> aquireNextFrame(double) override {
        if (!newPicture)
            return std::nullopt;
        newPicture = false;
        return freshPixels ? picture() : made_[count_++ % 2];
    }

private:
    Frame picture() {
        const auto value = std::uint8_t(int(shade_ * 255 + count_++) % 256);
        std::vector<std::uint8_t> bytes(std::size_t(width_) * std::size_t(height_) * 4, value);
        Frame frame;
        frame.image = ImageRecipe::pixels(PixelBuffer::rgba8(width_, height_, std::move(bytes)));
        return frame;
    }

    int width_;
    int height_;
    double shade_;
    int count_ = 0;
    Frame made_[2];
};

struct Output {
    std::shared_ptr<Composition> composition;
    std::shared_ptr<FrameSourcePlayer> player;
    std::shared_ptr<BenchInput> base;
    std::shared_ptr<BenchInput> video;
};

struct Show {
    FakeMainThread main;
    std::map<std::string, std::shared_ptr<BenchInput>> inputs;
    std::vector<Output> outputs;
    double now = 1;

    explicit Show(int count) {
        LayerMedia::setLiveSourceFactory([this](const MediaKey& key) -> std::shared_ptr<FrameSource> {
            const auto& name = std::get<MediaKey::VideoNDI>(key.value()).sourceName;
            return inputs.at(name);
        });
        for (int o = 0; o < count; ++o)
            outputs.push_back(makeOutput(o));
        tick(); // the first pictures
    }
    ~Show() { LayerMedia::setLiveSourceFactory({}); }

    LayerState live(const std::string& name, double shade, bool video) {
        inputs[name] = std::make_shared<BenchInput>(shade, video ? width : 640, video ? height : 360);
        LayerState state{
            .visibleOn = IdentifierMap<bool>{{"S", true}}, .kind = LayerKind::videoNDI, .media = name};
        return state;
    }

    Output makeOutput(int index) {
        const std::string prefix = std::to_string(index) + "-";
        CompositionState initial;
        initial.items = OrderedSet<ItemID>{ItemID{.slide = std::string("S")}};
        Output output;
        output.composition = Composition::make(nullptr, {}, initial);
        output.composition->slide("S")->insertBaseLayer(std::string("B"), live(prefix + "base", 0.2, true), 0,
                                                        nullptr);
        LayerState video = live(prefix + "video", 0.9, true);
        video.blend = LayerBlending::screen;
        output.composition->insertOverlayLayer("V", video, 0, nullptr);
        for (int s = 0; s < stillsPerOutput; ++s) {
            LayerState still = live(prefix + "still" + std::to_string(s), 0.1 * s, false);
            still.layout = LayerLayout::rectBox;
            still.rectBox = LayerRect{-0.2 + 0.05 * s, -0.2, 0.2, 0.2};
            output.composition->insertOverlayLayer("I" + std::to_string(s), still, std::size_t(s + 1),
                                                   nullptr);
        }
        output.player = FrameSourcePlayer::make(output.composition,
                                                CanvasInfo{.rect = {0, 0, double(width), double(height)}});
        output.player->setRate(1);
        output.player->setVolume(1);
        output.base = inputs.at(prefix + "base");
        output.video = inputs.at(prefix + "video");
        return output;
    }

    // One refresh of every output; how many handed out a new frame.
    int tick() {
        now += 1.0 / 60;
        int fresh = 0;
        for (Output& output : outputs) {
            fresh += output.player->aquireFrame(now) ? 1 : 0;
            output.player->advance(now);
        }
        return fresh;
    }
};

enum class Change { nothing, oneOverlay, everyBase };

void tick(benchmark::State& state, Change change) {
    Show show(int(state.range(0)));
    int fresh = 0;
    std::size_t recomposed = 0;
    for (auto _ : state) {
        for (Output& output : show.outputs) {
            if (change == Change::oneOverlay)
                output.video->newPicture = true;
            if (change == Change::everyBase)
                output.base->newPicture = true;
        }
        fresh = show.tick();
        recomposed = show.outputs.front().player->recomposedEntries();
    }
    state.counters["per_output"] =
        benchmark::Counter(double(show.outputs.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["new_frames"] = fresh;
    state.counters["recomposed_entries"] = double(recomposed);
}

BENCHMARK_CAPTURE(tick, nothing_changed, Change::nothing)->Arg(4)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tick, one_overlay_changed, Change::oneOverlay)
    ->Arg(4)
    ->Arg(40)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tick, every_base_changed, Change::everyBase)
    ->Arg(4)
    ->Arg(40)
    ->Unit(benchmark::kMicrosecond);

// One output of a show drawn on this machine's GPU: render() pulls a refresh and draws it.
struct DrawnOutput {
    std::unique_ptr<EglContext> context;
    std::unique_ptr<GlImageExecutor> executor;
    std::unique_ptr<GlOffscreenTarget> target;
    Show show{1};
    Output& output = show.outputs.front();

    // None, `state` skipped, without an EGL device.
    static std::unique_ptr<DrawnOutput> make(benchmark::State& state) {
        auto context = EglContext::create();
        if (!context) {
            state.SkipWithError("no EGL device");
            return nullptr;
        }
        auto drawn = std::make_unique<DrawnOutput>();
        drawn->context = std::move(context);
        drawn->executor = std::make_unique<GlImageExecutor>();
        drawn->target = std::make_unique<GlOffscreenTarget>(width, height);
        return drawn;
    }

    void render() {
        show.tick();
        executor->render(*output.player->currentFrame()->image, {0, 0, double(width), double(height)},
                         target->destination());
        glFinish();
    }
};

// Renders one output whose video overlay has a new picture every refresh.
void renderedFrame(benchmark::State& state) {
    auto drawn = DrawnOutput::make(state);
    if (!drawn)
        return;
    drawn->output.video->freshPixels = true;
    auto render = [&] {
        drawn->output.video->newPicture = true;
        drawn->render();
    };
    const int layers = 1 + 1 + stillsPerOutput;
    render(); // every layer drawn: the passes a layer costs
    const int coldPasses = drawn->executor->lastStatistics().passes;
    for (int warmUp = 0; warmUp < bench::smokeSize(3, 0); ++warmUp)
        render();
    for (auto _ : state)
        render();
    const int steadyPasses = drawn->executor->lastStatistics().passes;
    state.counters["passes_per_layer"] = double(coldPasses) / layers;
    state.counters["passes_per_frame"] = steadyPasses;
    std::printf("one %d x %d output of %d layers: %d GPU passes when every layer is drawn (%.2f per layer), "
                "%d per frame when only the video overlay changes\n",
                width, height, layers, coldPasses, double(coldPasses) / layers, steadyPasses);
}

BENCHMARK(renderedFrame)->Iterations(bench::smokeSize(10, 1))->Unit(benchmark::kMillisecond)->UseRealTime();

// A still's media as it comes and goes: a picture, a failure (a frame without one), or nothing yet.
class ComingStill final : public FrameSource {
public:
    explicit ComingStill(std::optional<Frame> frame) : frame_(std::move(frame)) {}

protected:
    std::optional<Frame> aquireNextFrame(double) override { return std::exchange(frame_, std::nullopt); }

private:
    std::optional<Frame> frame_;
};

// One output whose six stills (still files, in boxes over the video base and overlay) come and go as
// their media does on a show: at each refresh one still, picked at random, is not at hand (its
// base a blank standing in), loading, shown or failed. Every refresh is rendered; reports the
// programs built once the slide's own are (the refreshes that took) and the longest and mean frame.
// Run it with MESA_SHADER_CACHE_DISABLE=true to see compiles as a first show meets them.
void stillsComingAndGoing(benchmark::State& state) {
    auto drawn = DrawnOutput::make(state);
    if (!drawn)
        return;
    Output& output = drawn->output;
    std::vector<std::shared_ptr<FrameSourceLayer>> stills;
    for (int s = 0; s < stillsPerOutput; ++s) {
        auto layer = output.composition->overlayLayers().at("I" + std::to_string(s));
        layer->modifyNew([&](LayerState& still) {
            still.kind = LayerKind::imageFile;
            still.media = "still" + std::to_string(s) + ".png";
        });
        stills.push_back(output.player->sourcePlaying(*layer));
    }
    std::vector<std::uint8_t> bytes(std::size_t(640) * 360 * 4, 180);
    const Frame picture{ImageRecipe::pixels(PixelBuffer::rgba8(640, 360, std::move(bytes)))};
    std::mt19937 random(1);
    const RenderStatistics& statistics = drawn->executor->lastStatistics();
    auto render = [&] {
        const auto start = std::chrono::steady_clock::now();
        output.base->newPicture = true;
        output.video->newPicture = true;
        drawn->render();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    // The slide's own programs: a pass drawn in parts builds one new part's every other refresh,
    // so two refreshes in a row that build none have built them all.
    int settling = 0;
    for (int quiet = 0; quiet < 2 && settling < 200; ++settling) {
        render();
        quiet = statistics.programsBuilt > 0 ? 0 : quiet + 1;
    }
    int built = 0, refreshes = 0;
    double longest = 0, total = 0;
    for (auto _ : state) {
        for (int refresh = 0; refresh < bench::smokeSize(60, 6); ++refresh, ++refreshes) {
            FrameSourceLayer& still = *stills[random() % stills.size()];
            switch (random() % 4) {
            case 0:
                still.setBase(std::make_shared<FrameSourceBlank>());
                break;
            case 1:
                still.setBase(std::make_shared<ComingStill>(std::nullopt));
                break;
            case 2:
                still.setBase(std::make_shared<ComingStill>(picture));
                break;
            default:
                still.setBase(std::make_shared<ComingStill>(Frame{}));
            }
            const double ms = render();
            built += statistics.programsBuilt;
            longest = std::max(longest, ms);
            total += ms;
        }
    }
    const double mean = refreshes ? total / refreshes : 0;
    state.counters["programs_built"] = built;
    state.counters["longest_frame_ms"] = longest;
    state.counters["mean_frame_ms"] = mean;
    std::printf("six stills coming and going over %d refreshes (after %d refreshes building the slide's "
                "programs): %d programs built, longest frame %.1f ms, mean %.1f ms\n",
                refreshes, settling, built, longest, mean);
}

BENCHMARK(stillsComingAndGoing)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tandrel

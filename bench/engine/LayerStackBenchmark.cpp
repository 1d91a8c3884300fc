// Renders a 1920 × 1080 output of 1, 4, 8 and 16 full-screen layers, each with a new picture every
// frame (as video delivers): with neutral settings; with per-pixel settings only (opacity, colour
// controls, final colour, an orientation, a non-normal blend), which fold into the compositing
// pass, filling the screen or in a small box; with key, perspective, blur, colour controls and a non-normal
// blend on every layer; with the lens blur at the largest radius it computes with (32 pixels on the full
// picture); and with video layers (4:2:0 planes, a new picture every frame), full size and neutral or
// smaller, scaled to fill and with per-pixel settings. Reports milliseconds per frame and the GPU passes
// of a frame.
#include "engine/FrameProcessor.h"
#include "engine/gl/EglContext.h"
#include "engine/gl/GlImageExecutor.h"
#include "engine/gl/GlOffscreenTarget.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <optional>

namespace tandrel {
namespace {

constexpr int width = 1920, height = 1080;

struct Layer : FrameProcessorConfiguration {
    FrameProcessorSettings settings;
    FrameProcessor processor{*this};
    FrameProcessorSettings processorSettings() const override { return settings; }
};

FrameProcessorSettings busySettings() {
    FrameProcessorSettings s;
    s.key = LayerTransparency::chromaKeyGreen;
    s.layout = FrameProcessorLayout::perspective({{0.05, 0.02}, {0.97, 0.06}, {0.02, 0.95}, {0.93, 0.98}});
    s.blurType = BlurType::fog;
    s.blurRadius = 0.05;
    s.temperatureShift = 0.1;
    s.vibrance = 0.2;
    s.saturation = 1.2;
    s.contrast = 1.1;
    s.opacity = 0.8;
    s.outputBlending = LayerBlending::screen;
    return s;
}

FrameProcessorSettings perPixelSettings(FrameProcessorLayout layout) {
    FrameProcessorSettings s;
    s.orientation = ImageOrientation::upMirrored;
    s.layout = layout;
    s.fillMode = FillMode::aspectFill;
    s.saturation = 1.2;
    s.brightness = 0.05;
    s.contrast = 1.1;
    s.gamma.master = {0.02f, 1.1f, 0.95f};
    s.opacity = 0.8;
    s.outputBlending = LayerBlending::screen;
    return s;
}

FrameProcessorSettings lensSettings() {
    FrameProcessorSettings s;
    s.blurType = BlurType::lens;
    s.blurRadius = 32.0 / width; // 32 pixels, so nothing is scaled down
    return s;
}

struct Gpu {
    std::unique_ptr<EglContext> context = EglContext::create();
    std::unique_ptr<GlImageExecutor> executor = context ? std::make_unique<GlImageExecutor>() : nullptr;
    std::unique_ptr<GlOffscreenTarget> output =
        context ? std::make_unique<GlOffscreenTarget>(width, height) : nullptr;
    std::vector<std::uint8_t> pattern = [] {
        std::vector<std::uint8_t> bytes(std::size_t(width) * height * 4);
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            std::size_t x = (i / 4) % width, y = (i / 4) / width;
            bytes[i] = std::uint8_t(x / 8), bytes[i + 1] = std::uint8_t(y / 5), bytes[i + 2] = 128,
            bytes[i + 3] = 255;
        }
        return bytes;
    }();

    static Gpu& shared() {
        static Gpu gpu;
        return gpu;
    }
};

using Source = std::function<ImageRecipe()>;

ImageRecipe pictureSource() {
    return ImageRecipe::pixels(PixelBuffer::rgba8(width, height, Gpu::shared().pattern));
}

// The planes of a w × h 4:2:0 picture (limited range), made once; every call answers a new picture of
// them, as a playing video delivers.
Source videoSource(int w, int h) {
    auto planes = std::make_shared<std::vector<std::uint8_t>>(std::size_t(w) * h * 3 / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            (*planes)[std::size_t(y) * w + std::size_t(x)] = std::uint8_t(16 + (x + y) % 220);
    for (std::size_t i = std::size_t(w) * h; i < planes->size(); ++i)
        (*planes)[i] = std::uint8_t(64 + i % 128);
    return [=] {
        auto picture = std::make_shared<av::VideoPicture>();
        picture->width = w;
        picture->height = h;
        picture->format.chromaShiftX = picture->format.chromaShiftY = 1;
        const std::uint8_t* data = planes->data();
        picture->planes = {av::VideoPlane{data, w, w, h},
                           av::VideoPlane{data + std::ptrdiff_t(w) * h, w / 2, w / 2, h / 2},
                           av::VideoPlane{data + std::ptrdiff_t(w) * h * 5 / 4, w / 2, w / 2, h / 2}};
        picture->identity = av::VideoPicture::nextIdentity();
        picture->storage = planes;
        return ImageRecipe::video(std::move(picture));
    };
}

// Composites the processed layers over black and draws the output; the GPU passes of the frame.
int renderFrame(Gpu& gpu, std::vector<Layer>& layers, const Source& newSource) {
    ImageRecipe stack = ImageRecipe::constantColor(Color::black());
    for (Layer& layer : layers) {
        ImageRecipe source = newSource();
        Frame processed = layer.processor.process(Frame{source});
        stack = processed.image->blended(processed.blending, stack);
    }
    gpu.executor->render(stack.cropped({0, 0, width, height}), {0, 0, width, height},
                         gpu.output->destination());
    glFinish();
    return gpu.executor->lastStatistics().passes;
}

void layerStack(benchmark::State& state, std::optional<FrameProcessorSettings> settings, const char* kind,
                Source source = pictureSource) {
    Gpu& gpu = Gpu::shared();
    if (!gpu.context) {
        state.SkipWithError("no EGL device");
        return;
    }
    std::vector<Layer> layers(std::size_t(state.range(0)));
    for (Layer& layer : layers) {
        layer.processor.parentRect = {0, 0, width, height};
        if (settings)
            layer.settings = *settings;
    }
    std::vector<Layer> none;
    int basePasses = renderFrame(gpu, none, source);
    // Warm-up: compiles the shader programs and fills the texture pool, as a running show has.
    int passes = 0;
    for (int frame = 0; frame < 6; ++frame)
        passes = renderFrame(gpu, layers, source);
    for (auto _ : state)
        passes = renderFrame(gpu, layers, source);
    state.counters["passes_per_frame"] = passes;
    state.counters["base_passes"] = basePasses;
    state.counters["blends_folded"] = gpu.executor->lastStatistics().blends;
    std::printf("%s, %zu layers: %d GPU passes per frame (%d with no layer)\n", kind, layers.size(), passes,
                basePasses);
}

// 1, 4, 8 and 16 layers, two frames each.
void stackSizes(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(layerStack, neutral, std::nullopt, "neutral")->Apply(stackSizes);
BENCHMARK_CAPTURE(layerStack, perPixel, perPixelSettings(FrameProcessorLayout::fillSpace()), "per-pixel")
    ->Apply(stackSizes);
// Boxes of about a tenth of the screen.
BENCHMARK_CAPTURE(layerStack, perPixelBox,
                  perPixelSettings(FrameProcessorLayout::rectBox({-0.4, -0.45, 0.4, 0.45})),
                  "per-pixel in a box")
    ->Apply(stackSizes);
BENCHMARK_CAPTURE(layerStack, busy, busySettings(), "busy")
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(layerStack, video, std::nullopt, "video", videoSource(width, height))->Apply(stackSizes);
// 1280 × 720 pictures filling the output: resampled by 1.5.
BENCHMARK_CAPTURE(layerStack, videoPerPixel, perPixelSettings(FrameProcessorLayout::fillSpace()),
                  "video, scaled, per-pixel", videoSource(1280, 720))
    ->Apply(stackSizes);
BENCHMARK_CAPTURE(layerStack, lens, lensSettings(), "lens")
    ->Arg(1)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace tandrel

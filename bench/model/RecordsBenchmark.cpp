// Coding a show-sized composition record (200 slides of 4 base layers each, 10 overlay layers)
// to and from JSON text and binary property lists; the "bytes" counter is the coded size.
#include "model/foundation/coding/Coding.h"
#include "model/records/CompositionState.h"

#include <benchmark/benchmark.h>

namespace tandrel {
namespace {

LayerState sampleLayer(const std::string& name, int index) {
    LayerState layer;
    layer.name = name;
    layer.visibleOn = IdentifierMap<bool>{{"P1", true}, {"P2", index % 2 == 0}};
    layer.layout = LayerLayout::rectBox;
    layer.rectBox = LayerRect{-0.5, -0.75, 0.5, 0.75};
    layer.kind = LayerKind::videoFile;
    layer.media = name + ".mov";
    layer.fillMode = Inheritable<FillMode>{FillMode::aspectFill};
    layer.alpha = 0.75;
    layer.saturation = 1.1;
    layer.gamma = GammaCurve::identity();
    layer.end = LayerEnding::goNextSlide;
    layer.inTimeTrim = 1.5;
    return layer;
}

CompositionState sampleComposition() {
    CompositionState state;
    state.overlays.emplace();
    state.items.emplace();
    state.overlay.emplace();
    state.slide.emplace();
    for (int o = 0; o < 10; ++o) {
        std::string id = "Overlay" + std::to_string(o);
        state.overlays->insert(id);
        state.overlay->emplace(id, sampleLayer(id, o));
    }
    for (int s = 0; s < 200; ++s) {
        std::string id = "Slide" + std::to_string(s);
        state.items->insert(ItemID{.slide = id});
        SlideState slide;
        slide.name = "Slide number " + std::to_string(s);
        slide.bases.emplace();
        slide.base.emplace();
        for (int l = 0; l < 4; ++l) {
            std::string layerID = id + "~L" + std::to_string(l);
            slide.bases->insert(layerID);
            slide.base->emplace(layerID, sampleLayer(layerID, l));
        }
        slide.baseSelection.emplace();
        slide.baseSelection->values[std::nullopt] = id + "~L0";
        state.slide->emplace(id, std::move(slide));
    }
    state.mediaBase = "http://studio.local:48184/media/";
    return state;
}

const CompositionState& composition() {
    static const CompositionState state = sampleComposition();
    return state;
}

void EncodeJSON(benchmark::State& state) {
    std::size_t size = 0;
    for (auto _ : state) {
        auto text = encodeJSON(composition());
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = double(size);
}

void DecodeJSON(benchmark::State& state) {
    auto text = encodeJSON(composition());
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeJSON<CompositionState>(text));
    state.counters["bytes"] = double(text.size());
}

void EncodeBinaryPlist(benchmark::State& state) {
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = encodePlist(composition(), PlistFormat::binary);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(size);
}

void DecodeBinaryPlist(benchmark::State& state) {
    auto bytes = encodePlist(composition(), PlistFormat::binary);
    for (auto _ : state)
        benchmark::DoNotOptimize(decodePlist<CompositionState>(bytes));
    state.counters["bytes"] = double(bytes.size());
}

BENCHMARK(EncodeJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeBinaryPlist)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeBinaryPlist)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tandrel

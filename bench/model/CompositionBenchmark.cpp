// The live composition model at show size (50 slides of 4 base layers each): one layer edit
// climbing layer -> slide -> composition with its notifications, and taking in a whole received
// composition record, into a new composition (every object made) and into one that already shows
// it (every object reused).
#include "model/Composition.h"
#include "model/Edition.h"
#include "model/Layer.h"
#include "model/Slide.h"

#include <benchmark/benchmark.h>

namespace tandrel {
namespace {

constexpr int slideCount = 50;
constexpr int layersPerSlide = 4;

CompositionState receivedComposition(int slides = slideCount) {
    CompositionState state;
    state.items.emplace();
    state.slide.emplace();
    for (int s = 0; s < slides; ++s) {
        const std::string slide = "Slide" + std::to_string(s);
        SlideState record{
            .name = slide, .bases = OrderedSet<std::string>{}, .base = IdentifierMap<LayerState>{}};
        for (int l = 0; l < layersPerSlide; ++l) {
            const std::string layer = slide + "-L" + std::to_string(l);
            record.bases->insert(layer);
            record.base->emplace(layer, LayerState{.name = layer,
                                                   .visibleOn = IdentifierMap<bool>{{"P1", true}},
                                                   .kind = LayerKind::videoFile,
                                                   .media = layer + ".mov",
                                                   .alpha = 0.75,
                                                   .inTimeTrim = 1.5});
        }
        record.baseSelection = SlideState::BaseSelection{{{std::nullopt, slide + "-L0"}}};
        state.items->insert(ItemID{.slide = slide});
        state.slide->emplace(slide, std::move(record));
    }
    return state;
}

void BM_LayerEditClimbsToComposition(benchmark::State& bench) {
    Edition::setCurrent(Edition::Kind::player);
    auto composition = Composition::make(nullptr, {}, receivedComposition());
    auto layer = composition->slides()[slideCount / 2]->baseLayers().begin()->second;
    double alpha = 0;
    for (auto _ : bench) {
        alpha = alpha < 1 ? alpha + 0.001 : 0;
        layer->modifyNew([&](LayerState& change) { change.alpha = alpha; });
    }
    benchmark::DoNotOptimize(composition->state());
}
BENCHMARK(BM_LayerEditClimbsToComposition);

void BM_ReadWholeStateIntoNewComposition(benchmark::State& bench) {
    Edition::setCurrent(Edition::Kind::player);
    const CompositionState received = receivedComposition();
    for (auto _ : bench) {
        auto composition = Composition::make(nullptr);
        composition->readState(received);
        benchmark::DoNotOptimize(composition->items().size());
    }
}
BENCHMARK(BM_ReadWholeStateIntoNewComposition)->Unit(benchmark::kMicrosecond);

void BM_ReadWholeStateIntoShownComposition(benchmark::State& bench) {
    Edition::setCurrent(Edition::Kind::player);
    const CompositionState received = receivedComposition();
    auto composition = Composition::make(nullptr, {}, received);
    for (auto _ : bench) {
        composition->readState(received);
        benchmark::DoNotOptimize(composition->items().size());
    }
}
BENCHMARK(BM_ReadWholeStateIntoShownComposition)->Unit(benchmark::kMicrosecond);

// A big show taken in: the cost per slide must stay flat as the show doubles.
void BM_ReadBigShowIntoNewComposition(benchmark::State& bench) {
    Edition::setCurrent(Edition::Kind::player);
    const CompositionState received = receivedComposition(int(bench.range(0)));
    for (auto _ : bench) {
        auto composition = Composition::make(nullptr);
        composition->readState(received);
        benchmark::DoNotOptimize(composition->items().size());
    }
    bench.SetComplexityN(bench.range(0));
}
BENCHMARK(BM_ReadBigShowIntoNewComposition)
    ->Arg(2'500)
    ->Arg(5'000)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tandrel

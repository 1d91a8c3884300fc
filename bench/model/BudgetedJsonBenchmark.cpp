// What decoding JSON costs with a decoding budget in scope, as outside input is read: an array of
// many empty objects, and as many entries refused by a top-level key filter. The time per entry must
// stay flat as the count doubles (the complexity line reads N).

#include "model/foundation/coding/Coding.h"
#include "model/foundation/coding/DecodingBudget.h"
#include "model/foundation/coding/JsonText.h"

#include <benchmark/benchmark.h>

#include <string>

namespace tandrel {
namespace {

std::string emptyObjects(std::size_t count) {
    std::string text = R"({"slides":[)";
    for (std::size_t i = 0; i < count; ++i)
        text += i ? ",{}" : "{}";
    return text + "]}";
}

// Counts that double, so a linear cost shows as a flat time per entry.
void doublingSizes(benchmark::internal::Benchmark* benchmark) {
    for (std::int64_t count : {20'000, 40'000, 80'000, 160'000})
        benchmark->Arg(count);
    benchmark->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
}

void DecodeEmptyObjectsWithinBudget(benchmark::State& state) {
    const std::string text = emptyObjects(std::size_t(state.range(0)));
    for (auto _ : state) {
        DecodingBudget budget(std::size_t(1) << 40);
        benchmark::DoNotOptimize(parseJsonText(text));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(DecodeEmptyObjectsWithinBudget)->Apply(doublingSizes);

void DecodeRefusedEntriesWithinBudget(benchmark::State& state) {
    std::string text = "{";
    for (std::int64_t i = 0; i < state.range(0); ++i)
        text += (i ? ",\"" : "\"") + std::to_string(i) + R"(":{"a":[{},{}]})";
    text += "}";
    const TopLevelKeyFilter onlyFirst = [](std::string_view key) { return key == "0"; };
    for (auto _ : state) {
        DecodingBudget budget(std::size_t(1) << 40);
        benchmark::DoNotOptimize(parseJsonText(text, onlyFirst));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(DecodeRefusedEntriesWithinBudget)->Apply(doublingSizes);

} // namespace
} // namespace tandrel

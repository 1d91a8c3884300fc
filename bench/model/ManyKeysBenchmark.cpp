// What one hostile object costs to decode: many distinct keys, or a few thousand keys repeated
// hundreds of thousands of times, as JSON text and as both property-list forms.

#include "model/foundation/coding/Coding.h"
#include "model/foundation/coding/JsonText.h"
#include "model/foundation/coding/PropertyList.h"
#include "support/ManyKeys.h"

#include <benchmark/benchmark.h>

namespace tandrel {
namespace {

using testing::ManyKeys;

constexpr ManyKeys kDistinct{100'000, 0}, kRepeated{20'000, 400'000};

void DecodeJson(benchmark::State& state, ManyKeys keys) {
    std::string text = testing::manyKeysJson(keys);
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJsonText(text));
}
BENCHMARK_CAPTURE(DecodeJson, distinct, kDistinct)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeJson, repeated, kRepeated)->Unit(benchmark::kMillisecond);

void DecodeXmlPlist(benchmark::State& state, ManyKeys keys) {
    std::string text = testing::manyKeysXmlPlist(keys);
    std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(parsePlist(bytes));
}
BENCHMARK_CAPTURE(DecodeXmlPlist, distinct, kDistinct)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeXmlPlist, repeated, kRepeated)->Unit(benchmark::kMillisecond);

void DecodeBinaryPlist(benchmark::State& state, ManyKeys keys) {
    auto bytes = testing::manyKeysBinaryPlist(keys);
    for (auto _ : state)
        benchmark::DoNotOptimize(parsePlist(bytes));
}
BENCHMARK_CAPTURE(DecodeBinaryPlist, distinct, kDistinct)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBinaryPlist, repeated, kRepeated)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tandrel

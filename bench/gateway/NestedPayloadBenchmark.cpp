// What one "state-update" of nested objects costs its receiver, through the whole codec (xz, JSON,
// records): objects nested `depth` deep (the top-level one included), each also holding a second
// key, as a peer may send them.
// The time per decode should grow with the depth no faster than the payload; past the nesting
// bound the payload is refused at once.

#include "gateway/compression/Compression.h"
#include "gateway/wire/Datagram.h"
#include "model/foundation/SystemLog.h"

#include <benchmark/benchmark.h>

#include <string>

namespace tandrel {
namespace {

Bytes nestedObjectsPayload(std::size_t depth) {
    std::string text = R"({"Mac":)";
    for (std::size_t i = 1; i < depth; ++i)
        text += R"({"a":)";
    text += "1";
    for (std::size_t i = 1; i < depth; ++i)
        text += R"(,"b":1})";
    text += "}";
    return compress(CompressionAlgorithm::lzma, Bytes(text.begin(), text.end()));
}

void DecodeNestedObjects(benchmark::State& state) {
    const auto depth = std::size_t(state.range(0));
    const Bytes payload = nestedObjectsPayload(depth);
    // Each refusal is logged; the log would be measured with it.
    auto previous = setLogSink([](std::string_view) {});
    bool decoded = false;
    for (auto _ : state) {
        auto message = makeMessage("state-update", payload, GTandrelCoder::jsonLZMA);
        decoded = message.has_value();
        benchmark::DoNotOptimize(message);
    }
    state.counters["depth"] = double(depth);
    state.counters["wire"] = double(payload.size());
    state.counters["ns_per_level"] =
        benchmark::Counter(double(depth) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(decoded ? "decoded" : "refused");
    setLogSink(previous);
}
BENCHMARK(DecodeNestedObjects)
    ->RangeMultiplier(2)
    ->Range(128, 8192)
    ->Arg(16'000)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tandrel

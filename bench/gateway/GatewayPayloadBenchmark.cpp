// Encode (record to wire bytes) and decode (wire bytes to record) throughput of each payload coder
// on a ~100 KiB "state-update" of two screens, in its JSON and property-list families, with the
// wire size as a counter. The codec-level figures are in CompressionBenchmark.

#include "GatewaySamples.h"
#include "gateway/wire/PayloadCoding.h"

#include <benchmark/benchmark.h>

#include <string>

namespace tandrel {
namespace {

// About 100 KiB of JSON.
const ScreenStates& stateUpdate() {
    static const ScreenStates states = samples::stateUpdate(50);
    return states;
}

// Serialisation and compression under the coder itself, without the promotion of long
// uncompressed payloads to LZFSE, so that each coder is measured as it is.
EncodedPayload encodeAs(GTandrelCoder coder) {
    return compressPayload(serializePayload(stateUpdate(), coder), coder);
}

void addCounters(benchmark::State& state, GTandrelCoder coder, const EncodedPayload& encoded) {
    const auto serialized = serializePayload(stateUpdate(), coder).size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * serialized));
    state.counters["serialized"] = static_cast<double>(serialized);
    state.counters["wire"] = static_cast<double>(encoded.bytes.size());
    state.counters["wire_ratio"] =
        static_cast<double>(encoded.bytes.size()) / static_cast<double>(serialized);
    if (encoded.coder != coder)
        state.SetLabel("sent as " + std::string(coderName(encoded.coder)));
}

void encode(benchmark::State& state, GTandrelCoder coder) {
    EncodedPayload encoded;
    for (auto _ : state) {
        encoded = encodeAs(coder);
        benchmark::DoNotOptimize(encoded.bytes.data());
    }
    addCounters(state, coder, encoded);
}

void decode(benchmark::State& state, GTandrelCoder coder) {
    const EncodedPayload encoded = encodeAs(coder);
    for (auto _ : state) {
        ScreenStates states = decodePayload<ScreenStates>(encoded.bytes, encoded.coder);
        benchmark::DoNotOptimize(states.size());
    }
    addCounters(state, coder, encoded);
}

const bool registered = [] {
    for (GTandrelCoder coder : allGTandrelCoders) {
        std::string name(coderName(coder));
        benchmark::RegisterBenchmark(("encode/" + name).c_str(), encode, coder)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("decode/" + name).c_str(), decode, coder)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace
} // namespace tandrel

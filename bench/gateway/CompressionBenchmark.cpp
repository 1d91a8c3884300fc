// Encode and decode throughput of each payload coder on a ~100 KiB screen-state JSON and its
// binary property-list form, with the compressed size and its ratio to zlib's as counters.

#include "SamplePayloads.h"
#include "gateway/compression/Compression.h"

#include <benchmark/benchmark.h>
#include <string>

namespace tandrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

enum class PayloadKind { json, propertyList };

const Bytes& payload(PayloadKind kind) {
    static const Bytes json = samples::screenStateJson(100 * 1024);
    static const Bytes propertyList = samples::screenStatePropertyList(100 * 1024);
    return kind == PayloadKind::json ? json : propertyList;
}

void addSizeCounters(benchmark::State& state, const Bytes& input, const Bytes& compressed) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["input"] = static_cast<double>(input.size());
    state.counters["compressed"] = static_cast<double>(compressed.size());
    state.counters["size_vs_zlib"] = static_cast<double>(compressed.size()) /
                                     static_cast<double>(compress(CompressionAlgorithm::zlib, input).size());
}

void encode(benchmark::State& state, CompressionAlgorithm algorithm, PayloadKind kind) {
    const Bytes& input = payload(kind);
    Bytes compressed;
    for (auto _ : state) {
        compressed = compress(algorithm, input);
        benchmark::DoNotOptimize(compressed.data());
    }
    addSizeCounters(state, input, compressed);
}

void decode(benchmark::State& state, CompressionAlgorithm algorithm, PayloadKind kind) {
    const Bytes& input = payload(kind);
    const Bytes compressed = compress(algorithm, input);
    for (auto _ : state) {
        DecompressionResult result = decompress(algorithm, compressed);
        if (!result.ok()) {
            state.SkipWithError("decompression failed");
            return;
        }
        benchmark::DoNotOptimize(result.bytes().data());
    }
    addSizeCounters(state, input, compressed);
}

const bool registered = [] {
    const std::pair<CompressionAlgorithm, const char*> algorithms[] = {
        {CompressionAlgorithm::lzfse, "lzfse"},   {CompressionAlgorithm::zlib, "zlib"},
        {CompressionAlgorithm::lzma, "lzma"},     {CompressionAlgorithm::lz4, "lz4"},
        {CompressionAlgorithm::lz4Raw, "lz4Raw"},
    };
    const std::pair<PayloadKind, const char*> kinds[] = {{PayloadKind::json, "json"},
                                                         {PayloadKind::propertyList, "plist"}};
    for (const auto& [kind, kindName] : kinds) {
        for (const auto& [algorithm, name] : algorithms) {
            benchmark::RegisterBenchmark((std::string("encode/") + kindName + "/" + name).c_str(), encode,
                                         algorithm, kind);
            benchmark::RegisterBenchmark((std::string("decode/") + kindName + "/" + name).c_str(), decode,
                                         algorithm, kind);
        }
    }
    return true;
}();

} // namespace
} // namespace tandrel

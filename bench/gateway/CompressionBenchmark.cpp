// Encode and decode throughput of the payload compressions over a fixed corpus, with the compressed
// size, its ratio to zlib's raw deflate and each side's peak heap use as counters (the LZFSE match
// finder's tables persist per thread, so after the first call they are not part of it). zlib and liblz4
// run in the same process as yardsticks. Then what the first 64 KiB of a stream cost: of streams
// claiming or holding 1 GiB, beside an honest stream of 64 KiB and the start of one of 1 MiB, and
// of LZFSE blocks that make the decoder work without output.

#include "CompressionCorpus.h"
#include "PrefixBombs.h"
#include "SamplePayloads.h"
#include "gateway/compression/Compression.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// Heap accounting for the peak-memory counter: the live bytes allocated through operator new, and
// their high-water mark since the last reset.
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* countedAllocate(std::size_t size) {
    auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (block == nullptr)
        throw std::bad_alloc();
    *block = size;
    const std::size_t live = liveBytes.fetch_add(size) + size;
    std::size_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

void countedFree(void* pointer) noexcept {
    if (pointer == nullptr)
        return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
    liveBytes.fetch_sub(*block);
    std::free(block);
}

} // namespace

void* operator new(std::size_t size) {
    return countedAllocate(size);
}
void* operator new[](std::size_t size) {
    return countedAllocate(size);
}
void operator delete(void* pointer) noexcept {
    countedFree(pointer);
}
void operator delete[](void* pointer) noexcept {
    countedFree(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    countedFree(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    countedFree(pointer);
}

namespace tandrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

void addSizeCounters(benchmark::State& state, const Bytes& input, const Bytes& compressed) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["input"] = static_cast<double>(input.size());
    state.counters["ratio"] = static_cast<double>(compressed.size()) / static_cast<double>(input.size());
    state.counters["size_vs_zlib"] = static_cast<double>(compressed.size()) /
                                     static_cast<double>(compress(CompressionAlgorithm::zlib, input).size());
}

// Heap taken by one call beyond what was live before it (zlib and liblz4 allocate with malloc and
// are not seen here).
template <typename Call> double peakHeapOf(Call call) {
    const std::size_t before = liveBytes.load();
    peakBytes.store(before);
    call();
    return static_cast<double>(peakBytes.load() - before);
}

void encode(benchmark::State& state, CompressionAlgorithm algorithm, const bench::CorpusEntry* entry) {
    Bytes compressed;
    for (auto _ : state) {
        compressed = compress(algorithm, entry->bytes);
        benchmark::DoNotOptimize(compressed.data());
    }
    addSizeCounters(state, entry->bytes, compressed);
    state.counters["peak_heap"] = peakHeapOf([&] { compressed = compress(algorithm, entry->bytes); });
}

void decode(benchmark::State& state, CompressionAlgorithm algorithm, const bench::CorpusEntry* entry) {
    const Bytes compressed = compress(algorithm, entry->bytes);
    for (auto _ : state) {
        DecompressionResult result = decompress(algorithm, compressed, entry->bytes.size());
        if (!result.ok()) {
            state.SkipWithError("decompression failed");
            return;
        }
        benchmark::DoNotOptimize(result.bytes().data());
    }
    addSizeCounters(state, entry->bytes, compressed);
    state.counters["peak_heap"] =
        peakHeapOf([&] { benchmark::DoNotOptimize(decompress(algorithm, compressed, entry->bytes.size())); });
}

void decodePrefix(benchmark::State& state, CompressionAlgorithm algorithm, Bytes stream) {
    for (auto _ : state) {
        DecompressionResult result = decompressPrefix(algorithm, stream, samples::kBombPrefix);
        if (!result.ok()) {
            state.SkipWithError("no prefix");
            return;
        }
        benchmark::DoNotOptimize(result.bytes().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * samples::kBombPrefix));
    state.counters["input"] = static_cast<double>(stream.size());
    state.counters["peak_heap"] = peakHeapOf(
        [&] { benchmark::DoNotOptimize(decompressPrefix(algorithm, stream, samples::kBombPrefix)); });
}

// A stream refused or not, what reading it costs.
void decodeHostile(benchmark::State& state, CompressionAlgorithm algorithm, Bytes stream) {
    for (auto _ : state)
        benchmark::DoNotOptimize(decompressPrefix(algorithm, stream, samples::kBombPrefix).ok());
    state.counters["input"] = static_cast<double>(stream.size());
}

void registerPrefixes() {
    benchmark::RegisterBenchmark("prefix/lzfse-idle-blocks-1MiB", decodeHostile, CompressionAlgorithm::lzfse,
                                 samples::lzfseIdleBlocks())
        ->Unit(benchmark::kMicrosecond);
    for (const samples::PrefixBomb& bomb : samples::prefixBombs())
        benchmark::RegisterBenchmark(("prefix/" + bomb.name).c_str(), decodePrefix, bomb.algorithm,
                                     bomb.stream)
            ->Unit(benchmark::kMicrosecond);
    const std::pair<CompressionAlgorithm, const char*> algorithms[] = {
        {CompressionAlgorithm::lzfse, "lzfse"},
        {CompressionAlgorithm::zlib, "zlib"},
        {CompressionAlgorithm::lzma, "lzma"},
        {CompressionAlgorithm::lz4, "lz4"},
        {CompressionAlgorithm::lz4Raw, "lz4Raw"}};
    for (const auto& [algorithm, name] : algorithms) {
        for (const std::size_t size : {samples::kBombPrefix, std::size_t(1) << 20}) {
            const std::string label =
                size == samples::kBombPrefix ? "prefix/honest-64KiB/" : "prefix/honest-1MiB/";
            benchmark::RegisterBenchmark((label + name).c_str(), decodePrefix, algorithm,
                                         compress(algorithm, samples::screenStateJson(size)))
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

const bool registered = [] {
    const std::pair<CompressionAlgorithm, const char*> algorithms[] = {
        {CompressionAlgorithm::lzfse, "lzfse"},
        {CompressionAlgorithm::zlib, "zlib"},
        {CompressionAlgorithm::lz4, "lz4"},
    };
    for (const bench::CorpusEntry& entry : bench::compressionCorpus()) {
        for (const auto& [algorithm, name] : algorithms) {
            benchmark::RegisterBenchmark(("encode/" + entry.name + "/" + name).c_str(), encode, algorithm,
                                         &entry)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("decode/" + entry.name + "/" + name).c_str(), decode, algorithm,
                                         &entry)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    // The slow, strong coder only on the gateway's own payload.
    const bench::CorpusEntry& state = bench::compressionCorpus().front();
    benchmark::RegisterBenchmark("encode/state-json/lzma", encode, CompressionAlgorithm::lzma, &state)
        ->Unit(benchmark::kMicrosecond);
    registerPrefixes();
    return true;
}();

} // namespace
} // namespace tandrel

// What the bounds on received states cost an honest show: a set-state of 1,000 slides in xz, decoded
// as a player receives it (its screens named, its work bounded and charged as a stranger's), beside
// Python's lzma and json.loads on the same bytes, and beside the same records decoded without
// bounds or charges. In processor time a decode; the counter "of_python" is the player's time over
// Python's.

#include "GatewaySamples.h"
#include "SmokeSize.h"
#include "gateway/wire/Datagram.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

namespace tandrel {
namespace {

constexpr std::size_t slides = 1000;

const EncodedPayload& honestSetState() {
    static const EncodedPayload payload = encodePayload(samples::setState(slides), GTandrelCoder::jsonLZMA);
    return payload;
}

// Python's processor seconds a decode of the payload, over `rounds` decodes in one process.
double pythonSecondsPerDecode(int rounds) {
    const auto file = std::filesystem::temp_directory_path() / "tandrel-honest-set-state.xz";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(honestSetState().bytes.data()),
               std::streamsize(honestSetState().bytes.size()));
    const std::string command = "python3 -c 'import json, lzma, sys, time\n"
                                "data = open(sys.argv[1], \"rb\").read()\n"
                                "start = time.process_time()\n"
                                "for _ in range(" +
                                std::to_string(rounds) +
                                "): json.loads(lzma.decompress(data))\n"
                                "print((time.process_time() - start) / " +
                                std::to_string(rounds) + ")' " + file.string();
    double seconds = 0;
    if (FILE* python = ::popen(command.c_str(), "r")) {
        if (std::fscanf(python, "%lf", &seconds) != 1)
            seconds = 0;
        ::pclose(python);
    }
    std::filesystem::remove(file);
    return seconds;
}

void honestSetStateAsReceived(benchmark::State& state) {
    ReceivingScreens screens{"NodeOne", {"A1"}};
    const Bytes& payload = honestSetState().bytes;
    for (auto _ : state) {
        PayloadWork work;
        work.allowed = std::size_t(400) << 20;
        auto message = makeMessage("set-state", payload, GTandrelCoder::jsonLZMA, &screens, nullptr, &work);
        benchmark::DoNotOptimize(message);
    }
    const auto cpu = [] {
        timespec now{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    // The player's own time, measured the same way as Python's, and that of the same records
    // decoded without bounds or charges.
    const int rounds = bench::smokeSize(10, 1);
    const auto perDecode = [&](const auto& decode) {
        const double start = cpu();
        for (int round = 0; round < rounds; ++round)
            decode();
        return (cpu() - start) / rounds;
    };
    // Batches of each alternate and each keeps its quickest, so that the machine's other load
    // weighs on neither side more than on the other.
    double python = std::numeric_limits<double>::max();
    double player = python;
    double unbounded = python;
    for (int trial = 0; trial < bench::smokeSize(5, 1); ++trial) {
        if (const double seconds = pythonSecondsPerDecode(rounds); seconds > 0)
            python = std::min(python, seconds);
        player = std::min(player, perDecode([&] {
                              PayloadWork work;
                              benchmark::DoNotOptimize(makeMessage(
                                  "set-state", payload, GTandrelCoder::jsonLZMA, &screens, nullptr, &work));
                          }));
        unbounded = std::min(unbounded, perDecode([&] {
                                 benchmark::DoNotOptimize(decodePayload<std::vector<GMultiScreenState>>(
                                     payload, GTandrelCoder::jsonLZMA));
                             }));
    }
    state.counters["wire_bytes"] = double(payload.size());
    state.counters["player_ms"] = player * 1000;
    state.counters["unbounded_ms"] = unbounded * 1000;
    const bool pythonRan = python < std::numeric_limits<double>::max();
    state.counters["python_ms"] = pythonRan ? python * 1000 : 0;
    state.counters["of_python"] = pythonRan ? player / python : 0;
}

BENCHMARK(honestSetStateAsReceived)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeSize(3, 1));

} // namespace
} // namespace tandrel

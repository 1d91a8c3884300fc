#pragma once
// bench/smoke.sh runs every benchmark once to show that it still runs, not to measure anything: it
// sets TANDREL_BENCH_SMOKE, and a benchmark whose real size takes minutes then takes the size given
// for the smoke run instead, one that takes seconds. Without it the real sizes hold.
#include <cstdlib>
#include <string_view>

namespace tandrel::bench {

inline bool smokeRun() {
    const char* value = std::getenv("TANDREL_BENCH_SMOKE");
    return value && *value && std::string_view(value) != "0";
}

// `real` when measuring, `smoke` in the smoke run.
template <class T> T smokeSize(T real, T smoke) {
    return smokeRun() ? smoke : real;
}

} // namespace tandrel::bench

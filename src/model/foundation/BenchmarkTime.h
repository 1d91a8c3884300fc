#pragma once

// Elapsed time on the host clock, for diagnostics and the benchmarks.

#include "model/foundation/SourcePlace.h"
#include <chrono>
#include <iostream>
#include <string>
#include <string_view>

namespace tandrel {

class BenchmarkTime {
public:
    BenchmarkTime();

    // Seconds since creation.
    double elapsed() const;

    // Prints "benchmark: <ms, %6.3f>ms <label> <file> <line>" and a line feed.
    void report(std::string_view label, SourcePlace where = SourcePlace::current(),
                std::ostream& out = std::cout) const;

    // The line report prints for `seconds`, without the line feed.
    static std::string reportLine(double seconds, std::string_view label, std::string_view file,
                                  unsigned line);

    // Seconds `work` took, run once.
    template <class Work> static double measure(Work&& work) {
        BenchmarkTime time;
        std::forward<Work>(work)();
        return time.elapsed();
    }

private:
    std::chrono::nanoseconds start_;
};

} // namespace tandrel

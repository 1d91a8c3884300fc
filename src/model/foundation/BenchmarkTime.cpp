/*
 * Reads elapsed time since construction from whatever clock hostClock() returns at each call, so
 * installing a different clock between construction and elapsed() mixes two time bases.
 */
#include "model/foundation/BenchmarkTime.h"

#include "model/foundation/HostClock.h"

#include <cstdio>

namespace tandrel {

BenchmarkTime::BenchmarkTime() : start_(hostClock().now()) {}

double BenchmarkTime::elapsed() const {
    // A difference of 1500000 ns converts to 0.0015 seconds.
    return std::chrono::duration<double>(hostClock().now() - start_).count();
}

void BenchmarkTime::report(std::string_view label, SourcePlace where, std::ostream& out) const {
    out << reportLine(elapsed(), label, where.file, where.line) << '\n';
}

std::string BenchmarkTime::reportLine(double seconds, std::string_view label, std::string_view file,
                                      unsigned line) {
    char milliseconds[64];
    // For example, 0.0015 s becomes " 1.500ms", space-padded to a width of six before the unit.
    std::snprintf(milliseconds, sizeof milliseconds, "%6.3fms", seconds * 1000);
    std::string text = "benchmark: ";
    text += milliseconds;
    text += ' ';
    text += label;
    text += ' ';
    text += file;
    text += ' ';
    text += std::to_string(line);
    return text;
}

} // namespace tandrel

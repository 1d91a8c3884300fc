#pragma once
// The body of a differential fuzzer: `difference` describes how two readings of one input differ,
// empty when they agree; it runs within the input's processor-time limit, and any difference it
// finds is printed and aborts, so that libFuzzer keeps the input.
#include "fuzz/InputProcessorTime.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tandrel::fuzz {

template <class Difference>
int abortOnDifference(const std::uint8_t* data, std::size_t size, Difference difference) {
    const InputProcessorTime limit;
    const std::string found = difference(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!found.empty()) {
        std::fprintf(stderr, "%s\n", found.c_str());
        std::abort();
    }
    return 0;
}

} // namespace tandrel::fuzz

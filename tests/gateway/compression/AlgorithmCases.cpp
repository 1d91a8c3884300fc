/*
 * Turns each compression algorithm into a short name, which names the parameterised test cases and
 * shows the algorithm in gtest's failure messages.
 */
#include "AlgorithmCases.h"

namespace tandrel::samples {

const char* algorithmName(CompressionAlgorithm algorithm) {
    switch (algorithm) {
    case CompressionAlgorithm::lzfse:
        return "lzfse";
    case CompressionAlgorithm::zlib:
        return "zlib";
    case CompressionAlgorithm::lzma:
        return "lzma";
    case CompressionAlgorithm::lz4:
        return "lz4";
    case CompressionAlgorithm::lz4Raw:
        return "lz4Raw";
    }
    // Reached only by a value outside the five named algorithms, such as an integer cast to the
    // enum.
    return "unknown";
}

std::string algorithmCaseName(const ::testing::TestParamInfo<CompressionAlgorithm>& info) {
    return algorithmName(info.param);
}

} // namespace tandrel::samples

namespace tandrel {

// Declared in the enum's own namespace so gtest finds it by argument-dependent lookup.
void PrintTo(CompressionAlgorithm algorithm, std::ostream* os) {
    *os << samples::algorithmName(algorithm);
}

} // namespace tandrel

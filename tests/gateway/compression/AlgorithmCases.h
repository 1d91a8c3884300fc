#pragma once
// The algorithms the parameterised compression tests run over, and their names in the test lists.
#include "gateway/compression/Compression.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tandrel::samples {

inline constexpr CompressionAlgorithm everyAlgorithm[] = {
    CompressionAlgorithm::lzfse, CompressionAlgorithm::zlib, CompressionAlgorithm::lzma,
    CompressionAlgorithm::lz4, CompressionAlgorithm::lz4Raw};

const char* algorithmName(CompressionAlgorithm algorithm);

// Names each case by its algorithm.
std::string algorithmCaseName(const ::testing::TestParamInfo<CompressionAlgorithm>& info);

} // namespace tandrel::samples

namespace tandrel {

// Test lists and failure messages show the algorithm by name.
void PrintTo(CompressionAlgorithm algorithm, std::ostream* os);

} // namespace tandrel

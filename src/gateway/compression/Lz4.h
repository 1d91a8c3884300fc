#pragma once

#include "gateway/compression/DecompressionResult.h"
#include "gateway/compression/OutputLimit.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tandrel {

// The platform's LZ4 framing: "bv41" blocks (decoded size, encoded size, LZ4 block) and "bv4-"
// stored blocks (size, bytes), ended by "bv4$".
std::vector<std::uint8_t> compressLz4Framed(std::span<const std::uint8_t> input);
DecompressionResult decompressLz4Framed(std::span<const std::uint8_t> input, OutputLimit limit);

// One bare LZ4 block holding the whole input.
std::vector<std::uint8_t> compressLz4Raw(std::span<const std::uint8_t> input);
DecompressionResult decompressLz4Raw(std::span<const std::uint8_t> input, OutputLimit limit);

} // namespace tandrel

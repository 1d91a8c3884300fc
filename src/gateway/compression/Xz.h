#pragma once

#include "gateway/compression/DecompressionResult.h"
#include "gateway/compression/OutputLimit.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tandrel {

// An .xz stream as the platform's LZMA algorithm writes it: preset 6, CRC64 check.
std::vector<std::uint8_t> compressXz(std::span<const std::uint8_t> input);
DecompressionResult decompressXz(std::span<const std::uint8_t> input, OutputLimit limit);

} // namespace tandrel

#pragma once

#include "gateway/compression/DecompressionResult.h"
#include "gateway/compression/OutputLimit.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tandrel {

// A DEFLATE stream without the zlib header and checksum, as the platform's zlib algorithm writes.
std::vector<std::uint8_t> compressRawDeflate(std::span<const std::uint8_t> input);
DecompressionResult decompressRawDeflate(std::span<const std::uint8_t> input, OutputLimit limit);

} // namespace tandrel

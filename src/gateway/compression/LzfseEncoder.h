#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tandrel::lzfse {

// Writes an LZFSE stream of FSE-coded "bvx2" blocks (a block that would not shrink is stored as
// "bvx-"), ended by "bvx$". Matches come from hash chains with one-step lazy evaluation.
std::vector<std::uint8_t> encodeLzfse(std::span<const std::uint8_t> input);

} // namespace tandrel::lzfse

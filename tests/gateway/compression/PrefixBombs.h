#pragma once

#include "gateway/compression/Compression.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Streams of every algorithm whose output is (or whose block headers claim it is) about 1 GiB, from
// inputs of at most a few MiB: what a hostile sender offers a reader that wants only the start.
// Shared by the compression tests and benchmark.

namespace tandrel::samples {

inline constexpr std::size_t kBombPrefix = 64 * 1024;

struct PrefixBomb {
    std::string name;
    CompressionAlgorithm algorithm;
    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> start; // the first kBombPrefix bytes it decodes to
};

const std::vector<PrefixBomb>& prefixBombs();

// About 1 MiB of LZFSE blocks that decode to nothing, each with 40,000 literals and 10,000 sequences
// whose symbols take no bits, then an honest block: work for a reader without any output.
std::vector<std::uint8_t> lzfseIdleBlocks();

} // namespace tandrel::samples

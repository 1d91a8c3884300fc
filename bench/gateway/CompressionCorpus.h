#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The fixed inputs the codec benchmark measures: what the gateway sends (state updates, property
// lists) and the shapes a general-purpose coder meets (text, machine code, mixed, low entropy).

namespace tandrel::bench {

struct CorpusEntry {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

const std::vector<CorpusEntry>& compressionCorpus();

} // namespace tandrel::bench

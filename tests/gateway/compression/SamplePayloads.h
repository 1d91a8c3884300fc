#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Payloads shaped like what the gateway compresses, shared by the compression tests and benchmark.

namespace tandrel::samples {

// Compact JSON of a multi-screen state (screens, slides, layers with media URLs), about targetSize bytes.
std::vector<std::uint8_t> screenStateJson(std::size_t targetSize);
// The same document as a binary property list without its "bplist" prefix, as it travels.
std::vector<std::uint8_t> screenStatePropertyList(std::size_t targetSize);
std::vector<std::uint8_t> randomBytes(std::size_t size, unsigned seed);
// A short phrase repeated, with a counter now and then so it is not one single run.
std::vector<std::uint8_t> repetitiveText(std::size_t size);

} // namespace tandrel::samples

#include "support/ExpandingPlist.h"

#include <string_view>

namespace tandrel::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

void appendBigEndian(Bytes& out, std::uint64_t value, int size) {
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

// An array marker with its count (always written as a four-byte integer) and `count` one-byte
// references to `element`.
void appendArray(Bytes& out, std::size_t count, std::uint8_t element) {
    out.push_back(0xAF);
    out.push_back(0x12);
    appendBigEndian(out, count, 4);
    out.insert(out.end(), count, element);
}

} // namespace

std::vector<std::uint8_t> expandingBinaryPlist(const std::string& key, std::size_t outer, std::size_t inner) {
    constexpr std::string_view signature = "bplist00";
    constexpr int offsetSize = 4;
    Bytes out(signature.begin(), signature.end());
    std::vector<std::uint64_t> offsets;
    // 0: {key: 2}, 1: key, 2: [3 × outer], 3: [4 × inner], 4: "x"
    offsets.push_back(out.size());
    out.insert(out.end(), {0xD1, 1, 2});
    offsets.push_back(out.size());
    out.push_back(std::uint8_t(0x50 | key.size()));
    out.insert(out.end(), key.begin(), key.end());
    offsets.push_back(out.size());
    appendArray(out, outer, 3);
    offsets.push_back(out.size());
    appendArray(out, inner, 4);
    offsets.push_back(out.size());
    out.insert(out.end(), {0x51, 'x'});
    const std::uint64_t tableOffset = out.size();
    for (auto offset : offsets)
        appendBigEndian(out, offset, offsetSize);
    out.insert(out.end(), 6, 0);
    out.push_back(offsetSize);
    out.push_back(1); // reference size
    appendBigEndian(out, offsets.size(), 8);
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, tableOffset, 8);
    return out;
}

} // namespace tandrel::testing

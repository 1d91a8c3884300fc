#pragma once
// Objects with very many keys, as a hostile peer or file would write them: an object whose "name"
// is "kept" and whose "junk" holds `distinct` keys "k0", "k1", ... with the value 0, after which the
// last of them is written `repeats` times more, the last time with the value 1. A reader that looks
// keys up one by one takes time quadratic in the count.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tandrel::testing {

struct ManyKeys {
    std::size_t distinct = 0;
    std::size_t repeats = 0;

    std::string lastKey() const { return "k" + std::to_string(distinct - 1); }
    // What the last key reads as: the last value written for it.
    int lastValue() const { return repeats > 0 ? 1 : 0; }
};

std::string manyKeysJson(const ManyKeys& keys);
std::string manyKeysXmlPlist(const ManyKeys& keys);
std::vector<std::uint8_t> manyKeysBinaryPlist(const ManyKeys& keys);

} // namespace tandrel::testing

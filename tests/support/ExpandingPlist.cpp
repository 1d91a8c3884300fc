#include "support/ExpandingPlist.h"

#include "support/BinaryPlistAssembly.h"

namespace tandrel::testing {

std::vector<std::uint8_t> expandingBinaryPlist(const std::string& key, std::size_t outer, std::size_t inner) {
    // 0: {key: 2}, 1: key, 2: [3 × outer], 3: [4 × inner], 4: "x"; references take one byte.
    std::vector<PlistBytes> objects(5);
    objects[0] = {0xD1, 1, 2};
    appendCounted(objects[1], 0x5, key.size());
    objects[1].insert(objects[1].end(), key.begin(), key.end());
    appendCounted(objects[2], 0xA, outer);
    objects[2].insert(objects[2].end(), outer, 3);
    appendCounted(objects[3], 0xA, inner);
    objects[3].insert(objects[3].end(), inner, 4);
    objects[4] = {0x51, 'x'};
    return assembleBinaryPlist(objects, 1);
}

std::vector<std::uint8_t> sharedDictionariesBinaryPlist(const std::string& key, std::size_t fanout,
                                                        std::size_t levels, std::size_t paddingBytes) {
    // 0: {key: 2, "notes": padding}, 1: key, 2 .. levels + 1: the dictionaries, each of the keys
    // after them, all holding the next one (the last: the string); then the string "x"; then the
    // keys "k0", ...; then "notes" and the padding. References take two bytes.
    const std::size_t text = levels + 2, firstKey = levels + 3, notes = firstKey + fanout;
    std::vector<PlistBytes> objects(notes + 2);
    objects[0] = {0xD2};
    for (std::size_t reference : {std::size_t(1), notes, std::size_t(2), notes + 1})
        appendBigEndian(objects[0], reference, 2);
    objects[notes] = {0x55, 'n', 'o', 't', 'e', 's'};
    appendCounted(objects[notes + 1], 0x4, paddingBytes);
    objects[notes + 1].resize(objects[notes + 1].size() + paddingBytes, 0);
    appendCounted(objects[1], 0x5, key.size());
    objects[1].insert(objects[1].end(), key.begin(), key.end());
    for (std::size_t level = 0; level < levels; ++level) {
        PlistBytes& dictionary = objects[2 + level];
        appendCounted(dictionary, 0xD, fanout);
        for (std::size_t i = 0; i < fanout; ++i)
            appendBigEndian(dictionary, firstKey + i, 2);
        for (std::size_t i = 0; i < fanout; ++i)
            appendBigEndian(dictionary, 3 + level, 2);
    }
    objects[text] = {0x51, 'x'};
    for (std::size_t i = 0; i < fanout; ++i) {
        const std::string name = "k" + std::to_string(i);
        appendCounted(objects[firstKey + i], 0x5, name.size());
        objects[firstKey + i].insert(objects[firstKey + i].end(), name.begin(), name.end());
    }
    return assembleBinaryPlist(objects, 2);
}

} // namespace tandrel::testing

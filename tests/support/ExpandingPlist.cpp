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

} // namespace tandrel::testing

/*
 * Builds binary property list bytes for tests. Fixed-width big-endian integers, count markers,
 * signature, the caller's objects, an offset table of where each object starts, and a 32-byte
 * trailer are written in that order.
 */
#include "support/BinaryPlistAssembly.h"

namespace tandrel::testing {

void appendBigEndian(PlistBytes& out, std::uint64_t value, unsigned size) {
    // Writes the low `size` bytes, highest first; value 0x1234 with size 2 gives 0x12, 0x34.
    for (unsigned shift = size * 8; shift > 0; shift -= 8)
        out.push_back(std::uint8_t(value >> (shift - 8)));
}

void appendCounted(PlistBytes& out, std::uint8_t kind, std::uint64_t count) {
    // Counts 0 to 14 fit the low nibble; 0xF there means an integer object follows, 0x12 being a
    // four-byte one.
    if (count < 15) {
        out.push_back(std::uint8_t(kind << 4 | count));
        return;
    }
    out.push_back(std::uint8_t(kind << 4 | 0xF));
    out.push_back(0x12);
    appendBigEndian(out, count, 4);
}

PlistBytes assembleBinaryPlist(const std::vector<PlistBytes>& objects, unsigned referenceSize) {
    PlistBytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    PlistBytes offsets;
    for (const PlistBytes& object : objects) {
        // Taken before the insert, so it is the object's start; the first is 8, just past the
        // signature.
        appendBigEndian(offsets, out.size(), 4);
        out.insert(out.end(), object.begin(), object.end());
    }
    const std::uint64_t offsetTable = out.size();
    out.insert(out.end(), offsets.begin(), offsets.end());
    out.insert(out.end(), 6, 0);
    out.push_back(4); // offset size
    out.push_back(std::uint8_t(referenceSize));
    appendBigEndian(out, objects.size(), 8);
    appendBigEndian(out, 0, 8); // the top object
    appendBigEndian(out, offsetTable, 8);
    return out;
}

} // namespace tandrel::testing

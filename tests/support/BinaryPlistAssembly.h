#pragma once
// Binary property lists put together object by object, for tests that need lists no writer makes.
#include <cstdint>
#include <vector>

namespace tandrel::testing {

using PlistBytes = std::vector<std::uint8_t>;

void appendBigEndian(PlistBytes& out, std::uint64_t value, unsigned size);
// A marker with a count: in its low four bits, or after it as a four-byte integer object.
void appendCounted(PlistBytes& out, std::uint8_t kind, std::uint64_t count);
// The list of `objects`, object 0 the top one: the signature, the objects, four-byte offsets and
// the trailer.
PlistBytes assembleBinaryPlist(const std::vector<PlistBytes>& objects, unsigned referenceSize);

} // namespace tandrel::testing

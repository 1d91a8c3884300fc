#pragma once
#include "model/foundation/coding/Json.h"

#include <cstdint>
#include <vector>

namespace tandrel {

// The binary property list ("bplist00") of a tree, in one pass: objects in depth-first order (a
// dictionary's keys and values in turn), equal keys and equal scalars (data excepted) stored once, integers
// and reals in their smallest exact width. Strings are written with their length, an embedded NUL included. A
// null is written as the string "$null".
std::vector<std::uint8_t> writeBinaryPlist(const Json& tree);

} // namespace tandrel

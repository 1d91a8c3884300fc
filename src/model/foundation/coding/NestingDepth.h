#pragma once
// How deeply a tree read from outside may nest, one bound for every reader (JSON text, binary and
// XML property lists). The readers and everything that walks a tree afterwards (writing it out,
// comparing it, decoding records from it) recurse once per level, so deeper input could exhaust
// the stack; no record this system writes comes near it.
#include "model/foundation/coding/Json.h"

#include <cstddef>

namespace tandrel {

inline constexpr std::size_t kMaxNestingDepth = 512;

// Throws CodingError when a container would open `depth` containers deep (the outermost is 1).
inline void checkNestingDepth(std::size_t depth) {
    if (depth > kMaxNestingDepth)
        throw CodingError("The data is nested too deeply.");
}

} // namespace tandrel

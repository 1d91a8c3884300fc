#pragma once
#include "model/foundation/coding/Json.h"

#include <cstdint>
#include <span>

namespace tandrel {

// True when the bytes carry the binary property-list signature ("bplist00").
bool isBinaryPlist(std::span<const std::uint8_t> bytes);

// Reads a binary property list into the neutral tree. Every offset, count and reference is checked
// against the bytes; damaged input, an object that contains itself, a non-string dictionary key, an
// integer past 64 bits or a tree grown past its budget by shared objects throws CodingError. With a
// budget in scope (DecodingBudget.h) each node and text is charged as it is read.
Json readBinaryPlist(std::span<const std::uint8_t> bytes, const TopLevelKeyFilter& keep = {});

} // namespace tandrel

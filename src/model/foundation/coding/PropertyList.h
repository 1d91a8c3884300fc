#pragma once
#include "model/foundation/coding/Json.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tandrel {

enum class PlistFormat { binary, xml };

// Property lists have no null: a null (an absent element of a list) is written as the string
// "$null", and that string reads back as null. Integers stay integers, reals stay reals, byte
// fields become <data>. The binary form keeps every string whole; XML cannot hold a NUL.
std::vector<std::uint8_t> plistBytes(const Json& tree, PlistFormat format);

// Reads a binary or XML property list with checked readers of our own (never libplist's, which
// aborts on some hostile input); throws CodingError when the bytes are neither, or damaged.
// Integers read as signed 64-bit (unsigned past the signed range, a wider one fails), dates as
// seconds since 2001-01-01 (a real), UIDs as unsigned integers, "$null" as null. `keep` applies to
// binary lists only (an XML list is read whole).
Json parsePlist(std::span<const std::uint8_t> bytes, const TopLevelKeyFilter& keep = {});

} // namespace tandrel

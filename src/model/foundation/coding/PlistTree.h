#pragma once
// How property-list values map onto the neutral tree, shared by the binary and XML readers and
// the writer.
#include "model/foundation/coding/Json.h"

#include <string>
#include <string_view>

namespace tandrel {

// Property lists have no null: a null is written as this string, and the string reads as null.
inline constexpr std::string_view kPlistNullMarker = "$null";

// Containers nested deeper than this fail, so hostile input cannot exhaust the stack.
inline constexpr int kMaxPlistDepth = 512;

// Throws CodingError when a value sits deeper than kMaxPlistDepth.
void checkPlistDepth(int depth);

// The tree value of a string read from a property list: the null marker reads as null.
Json plistStringValue(std::string text);

// Appends the UTF-8 form of a Unicode code point (at most U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);

} // namespace tandrel

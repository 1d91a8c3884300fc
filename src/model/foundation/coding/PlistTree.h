#pragma once
// How property-list values map onto the neutral tree, shared by the binary and XML readers and
// the writer.
#include "model/foundation/coding/Json.h"

#include <string>
#include <string_view>

namespace tandrel {

// Property lists have no null: a null is written as this string, and the string reads as null.
inline constexpr std::string_view kPlistNullMarker = "$null";

// The tree value of a string read from a property list: the null marker reads as null.
Json plistStringValue(std::string text);

// The length of the well-formed UTF-8 sequence at `text[i]`, its code point in `point`; 0 when
// none starts there (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF).
std::size_t utf8Sequence(std::string_view text, std::size_t i, char32_t& point);

// Appends the UTF-8 form of a Unicode code point (at most U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);

} // namespace tandrel

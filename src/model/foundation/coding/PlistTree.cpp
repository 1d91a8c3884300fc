/*
 * Helpers shared by the property-list readers and writer: mapping the null marker back to null,
 * reading one well-formed UTF-8 sequence, and writing a code point as UTF-8.
 */
#include "model/foundation/coding/PlistTree.h"

#include <nlohmann/json.hpp>

namespace tandrel {

// Only an exact match becomes null, so a string field holding the marker itself reads back as
// null.
Json plistStringValue(std::string text) {
    if (text == kPlistNullMarker)
        return nullptr;
    return text;
}

// `i` must index a byte of `text`; it is read before any length check.
std::size_t utf8Sequence(std::string_view text, std::size_t i, char32_t& point) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // C0 and C1 could only start overlong forms, and leads from F5 up would pass U+10FFFF, so they
    // start no sequence.
    std::size_t length = lead < 0x80                   ? 1
                         : lead >= 0xC2 && lead < 0xE0 ? 2
                         : lead >= 0xE0 && lead < 0xF0 ? 3
                         : lead >= 0xF0 && lead < 0xF5 ? 4
                                                       : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, so it is refused as overlong; F4 90 80 80 gives 0x110000
    // and is refused as too large.
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000))
        return 0;
    point = value;
    return length;
}

// U+20AC takes three bytes: E2 82 AC.
void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | (codePoint >> 6));
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += char(0xE0 | (codePoint >> 12));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xF0 | (codePoint >> 18));
        out += char(0x80 | ((codePoint >> 12) & 0x3F));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

} // namespace tandrel

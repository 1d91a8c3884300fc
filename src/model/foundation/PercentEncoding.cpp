/*
 * Turns text into %XX escapes with uppercase hex digits, and turns escapes back into bytes. The
 * decoder accepts hex digits of either case, and it fails the whole text on a truncated or non-hex
 * escape instead of passing that escape through.
 */
#include "model/foundation/PercentEncoding.h"

namespace tandrel {

namespace {

// Maps one hex digit of either case to 0 through 15, and anything else to -1, which percentDecode
// takes as a malformed escape.
int percentHexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string percentEncodeComponent(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : text) {
        // Taken as unsigned, so a UTF-8 byte such as 0xC3 splits into the digits C and 3 and is
        // written as %C3.
        auto byte = static_cast<unsigned char>(c);
        bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                          byte == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '%') {
            decoded += text[index];
            continue;
        }
        // An escape needs the percent sign and two more characters, so "%4" at the end of the text
        // fails.
        if (text.size() - index < 3)
            return std::nullopt;
        int high = percentHexDigitValue(text[index + 1]);
        int low = percentHexDigitValue(text[index + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        index += 2;
    }
    return decoded;
}

} // namespace tandrel

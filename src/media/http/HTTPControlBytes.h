#pragma once
// The bytes no line of a request (its head, a chunk's line, a trailer) may hold: control characters
// other than a tab (CR, LF and NUL among them), and DEL. Readers differ on what such a byte means,
// so every reader here refuses it.
#include <algorithm>
#include <string_view>

namespace tandrel {

inline bool isHTTPControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

inline bool hasHTTPControlByte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), isHTTPControlByte);
}

} // namespace tandrel

#pragma once
// The optional blanks (spaces and tabs) HTTP allows around header values and their parts.
#include <string_view>

namespace tandrel {

inline std::string_view withoutHTTPBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace tandrel

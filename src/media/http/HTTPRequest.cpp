/*
 * Header lookups compare names without ASCII case and scan the headers in the order received, so
 * the first matching header is the one returned; route parameters are looked up by exact name.
 */
#include "media/http/HTTPRequest.h"

#include <algorithm>

namespace tandrel {

namespace {
// Only A to Z are folded, so any other byte, including non-ASCII ones, must match exactly.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Sizes are compared first, so std::equal never reads past the end of b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::string> HTTPRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name))
            return value;
    return std::nullopt;
}

std::optional<std::string> HTTPRequest::headerAsWritten(std::string_view name) const {
    for (std::size_t i = 0; i < headers.size(); ++i)
        if (equalsIgnoringCase(headers[i].first, name))
            return (i < extraLeadingBlanks.size() ? extraLeadingBlanks[i] : std::string()) +
                   headers[i].second;
    return std::nullopt;
}

std::vector<std::string> HTTPRequest::headerValues(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name))
            values.push_back(value);
    return values;
}

std::string HTTPRequest::parameter(std::string_view name) const {
    auto found = parameters.find(name);
    // A missing parameter and a parameter whose value is empty both give an empty string.
    return found == parameters.end() ? std::string() : found->second;
}

} // namespace tandrel

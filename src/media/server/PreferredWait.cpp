#include "media/server/PreferredWait.h"

#include "media/http/HTTPBlanks.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tandrel {
namespace {

// A delta-seconds value, quoted or not; none unless it is all digits.
std::optional<std::chrono::seconds> waitSeconds(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return std::isdigit(c); }))
        return std::nullopt;
    // Digits past the longest wait change nothing, and cannot overflow.
    constexpr auto longest = longestPreferredWait.count();
    long long seconds = 0;
    for (char digit : value)
        seconds = std::min<long long>(seconds * 10 + (digit - '0'), longest);
    return std::chrono::seconds(seconds);
}

} // namespace

std::optional<std::chrono::seconds> preferredWait(const HTTPRequest& request) {
    for (const std::string& header : request.headerValues("Prefer")) {
        std::string_view rest = header;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            std::string_view preference = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            // Parameters after a semicolon qualify the preference; "wait" takes none.
            preference = withoutHTTPBlanks(preference.substr(0, preference.find(';')));
            const auto equals = preference.find('=');
            if (equals == std::string_view::npos ||
                !equalsIgnoringCase(withoutHTTPBlanks(preference.substr(0, equals)), "wait"))
                continue;
            return waitSeconds(withoutHTTPBlanks(preference.substr(equals + 1)));
        }
    }
    return std::nullopt;
}

} // namespace tandrel

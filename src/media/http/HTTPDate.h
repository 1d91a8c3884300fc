#pragma once
// Dates in HTTP headers: "Sun, 06 Nov 1994 08:49:37 GMT", in English whatever the locale.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

std::string httpDate(std::time_t time);

// The time a date in the form httpDate writes stands for; none for any other text (the older
// forms a client may still send are not taken, so a condition on them is ignored).
std::optional<std::time_t> parseHTTPDate(std::string_view text);

} // namespace tandrel

#pragma once
// Dates in HTTP headers: "Sun, 06 Nov 1994 08:49:37 GMT", in English whatever the locale.
#include <ctime>
#include <string>

namespace tandrel {

std::string httpDate(std::time_t time);

} // namespace tandrel

/*
 * Writes and reads the one date form of HTTP headers: httpDate splits a time into UTC parts with
 * gmtime_r and prints them with the English names of the two tables, and parseHTTPDate checks the
 * same 29-character layout field by field before timegm turns the parts back into a time.
 */
#include "media/http/HTTPDate.h"

#include <cstdio>

namespace tandrel {

namespace {
constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The number the digits at `text[at, at + count)` spell, or -1.
int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    // The caller must have checked that text holds at + count bytes; any non-digit gives -1, which
    // every range check below refuses.
    int value = 0;
    for (std::size_t index = at; index < at + count; ++index) {
        if (text[index] < '0' || text[index] > '9')
            return -1;
        value = value * 10 + (text[index] - '0');
    }
    return value;
}
} // namespace

std::string httpDate(std::time_t time) {
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    // 29 characters and the terminator fit; the modulo keeps both table indexes in range.
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[parts.tm_wday % 7],
                  parts.tm_mday, months[parts.tm_mon % 12], parts.tm_year + 1900, parts.tm_hour, parts.tm_min,
                  parts.tm_sec);
    return text;
}

std::optional<std::time_t> parseHTTPDate(std::string_view text) {
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT")
        return std::nullopt;
    std::tm parts{};
    // -1 stands for no month matched, refused below.
    parts.tm_mon = -1;
    for (int month = 0; month < 12; ++month)
        if (text.substr(8, 3) == months[month])
            parts.tm_mon = month;
    bool knownDay = false;
    for (const char* day : days)
        knownDay = knownDay || text.substr(0, 3) == day;
    // Offsets in the example: day at 5, month at 8, year at 12, hour 17, minute 20, second 23;
    // "1994" gives tm_year 94.
    parts.tm_mday = digitsAt(text, 5, 2);
    parts.tm_year = digitsAt(text, 12, 4) - 1900;
    parts.tm_hour = digitsAt(text, 17, 2);
    parts.tm_min = digitsAt(text, 20, 2);
    parts.tm_sec = digitsAt(text, 23, 2);
    // A second of 60 is let through, as a leap second.
    if (!knownDay || parts.tm_mon < 0 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_year < 0 ||
        parts.tm_hour < 0 || parts.tm_hour > 23 || parts.tm_min < 0 || parts.tm_min > 59 ||
        parts.tm_sec < 0 || parts.tm_sec > 60)
        return std::nullopt;
    return ::timegm(&parts);
}

} // namespace tandrel

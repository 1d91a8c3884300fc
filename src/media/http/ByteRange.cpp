/*
 * Turns a Range header value into one of three answers for a file of a given size, and checks an
 * If-Range value against the file's validators. selectRange strips blanks around each part,
 * accepts the unit "bytes" in any letter case, and turns lists away. It then splits the range at
 * its dash and parses each side with number.
 */
#include "media/http/ByteRange.h"

#include "media/http/HTTPBlanks.h"

#include <limits>
#include <string>

namespace tandrel {

namespace {

// Decimal digits only; values past 2^64 saturate, which answers the same as any huge number.
std::optional<std::uint64_t> number(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    constexpr auto most = std::numeric_limits<std::uint64_t>::max();
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Before multiplying, checks whether value*10+digit would pass the maximum and clamps if
        // so; once clamped it stays at the maximum, so "99999999999999999999999" reads as the
        // largest value.
        value = value > (most - digit) / 10 ? most : value * 10 + digit;
    }
    return value;
}

bool isBytesUnit(std::string_view unit) {
    if (unit.size() != 5)
        return false;
    for (std::size_t index = 0; index < 5; ++index)
        if ((unit[index] | 0x20) != "bytes"[index])
            return false;
    return true;
}

} // namespace

RangeSelection selectRange(std::optional<std::string_view> range, std::uint64_t size) {
    const RangeSelection whole;
    if (!range)
        return whole;
    std::string_view value = withoutHTTPBlanks(*range);
    auto equals = value.find('=');
    if (equals == std::string_view::npos || !isBytesUnit(withoutHTTPBlanks(value.substr(0, equals))))
        return whole;
    std::string_view spec = withoutHTTPBlanks(value.substr(equals + 1));
    if (spec.find(',') != std::string_view::npos)
        return whole;
    auto dash = spec.find('-');
    if (dash == std::string_view::npos)
        return whole;
    auto firstText = withoutHTTPBlanks(spec.substr(0, dash));
    auto lastText = withoutHTTPBlanks(spec.substr(dash + 1));
    RangeSelection unsatisfiable{RangeSelection::Kind::unsatisfiable};

    if (firstText.empty()) { // the last n bytes
        auto count = number(lastText);
        if (!count)
            return whole;
        // "-0" asks for no bytes, and an empty file has no last bytes to give.
        if (*count == 0 || size == 0)
            return unsatisfiable;
        std::uint64_t taken = std::min(*count, size);
        // For size 1000, "-300" gives 700..999; "-5000" is cut to 0..999.
        return {RangeSelection::Kind::part, size - taken, size - 1};
    }
    auto first = number(firstText);
    if (!first)
        return whole;
    std::optional<std::uint64_t> last;
    if (!lastText.empty()) {
        last = number(lastText);
        // A last byte before the first one is malformed, so the whole file is sent rather than a
        // 416.
        if (!last || *last < *first)
            return whole;
    }
    if (*first >= size)
        return unsatisfiable;
    // By this point first < size, so size - 1 cannot wrap. With size 1000, "500-" and "500-2000"
    // both give 500..999.
    return {RangeSelection::Kind::part, *first, std::min(last.value_or(size - 1), size - 1)};
}

bool ifRangeHolds(std::optional<std::string_view> ifRange, const FileValidators& validators) {
    if (!ifRange)
        return true;
    std::string_view value = withoutHTTPBlanks(*ifRange);
    // Any value that opens with a quote or "W/" is taken as an entity tag and compared exactly;
    // anything else is taken as a date.
    if (!value.empty() && (value.front() == '"' || value.substr(0, 2) == "W/"))
        return value == validators.entityTag; // a weak tag never equals our strong one
    // Requiring a non-empty value means an empty lastModified, which marks a weak date, never
    // matches.
    return !value.empty() && value == validators.lastModified;
}

} // namespace tandrel

#include "media/http/HTTPRawHead.h"

#include "media/http/HTTPRequest.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tandrel {

namespace {

struct Line {
    std::string_view text; // without its end
    std::size_t next;      // where the next line begins
};

// The line at `from`, when its end has arrived.
std::optional<Line> lineAt(std::string_view bytes, std::size_t from) {
    const auto feed = bytes.find('\n', from);
    if (feed == std::string_view::npos)
        return std::nullopt;
    std::size_t end = feed;
    if (end > from && bytes[end - 1] == '\r')
        --end;
    return Line{bytes.substr(from, end - from), feed + 1};
}

bool endsHeaderLines(std::string_view line) {
    return line.empty() || line.front() == '\0';
}

// A plain decimal number within 64 bits, as libmicrohttpd reads a length.
bool isReadableLength(std::string_view value) {
    if (value.empty())
        return false;
    std::uint64_t number = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (number > (UINT64_MAX - digit) / 10)
            return false;
        number = number * 10 + digit;
    }
    return true;
}

struct Header {
    std::string_view name;
    std::string_view value;
};

} // namespace

std::optional<std::size_t> headerLinesEnd(std::string_view bytes) {
    std::size_t from = 0;
    while (auto line = lineAt(bytes, from)) {
        if (endsHeaderLines(line->text))
            return line->next;
        from = line->next;
    }
    return std::nullopt;
}

bool refusedUnread(std::string_view headerLines) {
    std::vector<Header> headers;
    std::size_t from = 0;
    while (auto line = lineAt(headerLines, from)) {
        from = line->next;
        auto text = line->text;
        if (endsHeaderLines(text) && !text.empty())
            return true; // libmicrohttpd ends the head at a line that begins with a NUL
        if (text.empty())
            break;
        if (text.front() == ' ' || text.front() == '\t')
            return true;
        // libmicrohttpd reads each line as a C string.
        text = text.substr(0, text.find('\0'));
        const auto colon = text.find(':');
        if (colon == std::string_view::npos)
            return false; // it refuses the line itself, once
        if (colon == 0)
            return true;
        auto value = text.substr(colon + 1);
        value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
        headers.push_back({text.substr(0, colon), value});
    }
    const auto named = [&](std::string_view name) {
        return std::find_if(headers.begin(), headers.end(),
                            [name](const Header& header) { return equalsIgnoringCase(header.name, name); });
    };
    if (named("Transfer-Encoding") != headers.end())
        return false;
    const auto length = named("Content-Length");
    return length != headers.end() && !isReadableLength(length->value);
}

std::string_view headerLinesRead(const char* from, std::size_t most) {
    bool lineBegins = true;
    bool lastLine = false; // a line that begins with a NUL ends the header lines
    std::size_t at = 0;
    for (; at < most; ++at) {
        const char c = from[at];
        if (c == '\0' && from[at + 1] == '\0')
            break;
        if (lineBegins) {
            if (c == '\n')
                return {from, at + 1};
            if (c == '\r' && from[at + 1] == '\n')
                return {from, at + 2};
            lastLine = c == '\0';
        }
        if (c == '\n' && lastLine)
            return {from, at + 1};
        lineBegins = c == '\n';
    }
    return {from, at};
}

} // namespace tandrel

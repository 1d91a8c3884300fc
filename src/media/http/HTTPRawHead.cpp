#include "media/http/HTTPRawHead.h"

#include "media/http/HTTPHeadChecks.h"
#include "media/http/HTTPRequest.h"

#include <algorithm>

namespace tandrel {

namespace {

using Reading = HTTPRawHeadReading;

Reading refused(int status) {
    return {Reading::State::refused, status, 0, std::nullopt};
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A byte a header value may hold: visible ASCII, blanks, and bytes past ASCII (obs-text).
bool isValueByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return isBlank(c) || (byte > 0x20 && byte != 0x7F);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A target of a form a server takes: a path ("/..."), a URI with its scheme ("http://host/..."),
// or "*". The authority alone is only for tunnels, which no server here makes.
bool isTargetForm(std::string_view target) {
    if (target.front() == '/' || target == "*")
        return true;
    const auto schemeEnd = target.find("://");
    const auto scheme = target.substr(0, schemeEnd);
    const auto isSchemeCharacter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '+' || c == '-' ||
               c == '.';
    };
    return schemeEnd != std::string_view::npos && !scheme.empty() && !isDigit(scheme.front()) &&
           std::all_of(scheme.begin(), scheme.end(), isSchemeCharacter);
}

// method SP request-target SP HTTP-version, each separated by exactly one space.
bool isRequestLine(std::string_view line) {
    const auto firstSpace = line.find(' ');
    const auto lastSpace = line.rfind(' ');
    if (firstSpace == std::string_view::npos || firstSpace == lastSpace)
        return false;
    const auto target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const auto version = line.substr(lastSpace + 1);
    const bool visibleTarget = !target.empty() && std::all_of(target.begin(), target.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7F;
    });
    return isHTTPToken(line.substr(0, firstSpace)) && visibleTarget && isTargetForm(target) &&
           version.size() == 8 && version.substr(0, 5) == "HTTP/" && isDigit(version[5]) &&
           version[6] == '.' && isDigit(version[7]);
}

// A body length as every reader takes it: digits only, within 64 bits.
std::optional<std::uint64_t> plainLength(std::string_view value) {
    if (value.empty())
        return std::nullopt;
    std::uint64_t number = 0;
    for (char c : value) {
        if (!isDigit(c))
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (number > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        number = number * 10 + digit;
    }
    return number;
}

// The header of a line that is well formed (name, colon, value of allowed bytes).
std::optional<HTTPRawHeader> headerOf(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || !isHTTPToken(line.substr(0, colon)))
        return std::nullopt;
    auto value = line.substr(colon + 1);
    if (!std::all_of(value.begin(), value.end(), isValueByte))
        return std::nullopt;
    const auto leading = std::min(value.find_first_not_of(" \t"), value.size());
    const auto extra = leading > 1 ? value.substr(1, leading - 1) : std::string_view();
    value.remove_prefix(leading);
    while (!value.empty() && isBlank(value.back()))
        value.remove_suffix(1);
    return HTTPRawHeader{line.substr(0, colon), value, extra};
}

// The line without the CR of its end.
std::string_view withoutEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// Where the request line begins: past the empty lines before it.
std::size_t requestLineStart(std::string_view bytes) {
    std::size_t at = 0;
    for (;;) {
        if (bytes.substr(at, 1) == "\n")
            at += 1;
        else if (bytes.substr(at, 2) == "\r\n")
            at += 2;
        else
            return at;
    }
}

} // namespace

HTTPRawHeadReading readRawHead(std::string_view bytes, const HTTPHeadLimits& limits) {
    std::size_t at = requestLineStart(bytes);
    std::size_t headers = 0;
    std::optional<std::uint64_t> length;
    bool coded = false;
    for (bool requestLine = true;; requestLine = false) {
        const auto feed = bytes.find('\n', at);
        const auto end = feed == std::string_view::npos ? bytes.size() : feed + 1;
        const auto line = withoutEnd(bytes.substr(at, end - at - (feed == std::string_view::npos ? 0 : 1)));
        if (line.size() > limits.maximumLineBytes || end > limits.maximumHeadBytes ||
            end + headers * limits.memoryPerHeader > limits.memoryBytes)
            return refused(431);
        if (feed == std::string_view::npos) {
            // Refused as soon as a byte no line may hold has come (a CR may yet be the line's end), or
            // a request line whose method is no token.
            const auto isControl = [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; };
            const auto space = line.find(' ');
            const bool badMethod =
                requestLine && space != std::string_view::npos && !isHTTPToken(line.substr(0, space));
            return std::any_of(line.begin(), line.end(), isControl) || badMethod ? refused(400) : Reading{};
        }
        at = end;
        if (requestLine) {
            if (!isRequestLine(line))
                return refused(400);
            continue;
        }
        if (line.empty())
            return {Reading::State::complete, 0, end,
                    coded ? std::nullopt : std::optional(length.value_or(0))};
        if (++headers > limits.maximumHeaderCount)
            return refused(431);
        const auto header = headerOf(line);
        if (!header)
            return refused(400);
        if (equalsIgnoringCase(header->name, "Transfer-Encoding"))
            coded = true;
        if (!equalsIgnoringCase(header->name, "Content-Length"))
            continue;
        // From the value to the line's end: trailing blanks are refused too, as libmicrohttpd would
        // not read the length.
        const auto declared =
            plainLength(line.substr(static_cast<std::size_t>(header->value.data() - line.data())));
        if (!declared || (length && *length != *declared))
            return refused(400);
        length = declared;
    }
}

int chunkedBodyStatus(std::string_view body, const HTTPHeadLimits& limits) {
    std::size_t at = 0;
    for (;;) {
        const auto end = body.find("\r\n", at);
        const auto line = body.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (line.size() > limits.maximumLineBytes)
            return 431;
        const auto sizeEnd = std::min(line.find(';'), line.size());
        const auto isHex = [](char c) {
            return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        };
        const auto size = line.substr(0, sizeEnd);
        const auto extensions = line.substr(sizeEnd);
        if (!std::all_of(size.begin(), size.end(), isHex) ||
            !std::all_of(extensions.begin(), extensions.end(), isValueByte))
            return 400;
        if (size.size() > 16)
            return 0; // past any body the engine takes: it refuses it as too large
        if (end == std::string_view::npos)
            return 0; // the rest of the line has yet to come
        if (size.empty())
            return 400;
        std::uint64_t length = 0;
        for (char c : size)
            length = length * 16 + static_cast<std::uint64_t>(isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
        at = end + 2;
        if (length == 0) {
            // Trailer lines, as header lines, up to the empty line.
            for (;;) {
                const auto trailerEnd = body.find("\r\n", at);
                const auto trailer = body.substr(
                    at, trailerEnd == std::string_view::npos ? std::string_view::npos : trailerEnd - at);
                if (trailer.size() > limits.maximumLineBytes)
                    return 431;
                if (trailerEnd == std::string_view::npos || trailer.empty())
                    return 0;
                if (!headerOf(trailer))
                    return 400;
                at = trailerEnd + 2;
            }
        }
        if (body.size() - at < length) // the data has yet to come
            return 0;
        at += length;
        const auto after = body.substr(at, 2);
        if (after != std::string_view("\r\n").substr(0, after.size()))
            return 400;
        if (after.size() < 2)
            return 0;
        at += 2;
    }
}

std::vector<HTTPRawHeader> rawHeadersOf(std::string_view head) {
    std::vector<HTTPRawHeader> headers;
    std::size_t at = requestLineStart(head);
    at = head.find('\n', at);
    while (at != std::string_view::npos && at + 1 < head.size()) {
        const auto feed = head.find('\n', at + 1);
        const auto line = withoutEnd(head.substr(at + 1, feed - at - 1));
        if (line.empty())
            break;
        if (auto header = headerOf(line))
            headers.push_back(*header);
        at = feed;
    }
    return headers;
}

} // namespace tandrel

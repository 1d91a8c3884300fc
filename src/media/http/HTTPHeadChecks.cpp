#include "media/http/HTTPHeadChecks.h"

#include <algorithm>
#include <cstring>

namespace tandrel {

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// A header that frames the body under a name that merely begins like one of the framing headers:
// one reader would frame the body by it and another would not.
bool isDisguisedFraming(std::string_view name) {
    for (std::string_view framing :
         {std::string_view("Content-Length"), std::string_view("Transfer-Encoding")})
        if (startsWithIgnoringCase(name, framing))
            return name.size() > framing.size();
    return false;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A target of a form a server takes: a path ("/..."), or a URI with its scheme ("http://host/...").
// The authority alone is only for tunnels, which no server here makes; "*" only asks what the server
// as a whole can do, which none here answers.
bool isTargetForm(std::string_view target) {
    if (target.empty())
        return false;
    if (target.front() == '/')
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

// A body length as every reader takes it: digits only (no sign, no list), within 64 bits.
bool isPlainLength(std::string_view value) {
    if (value.empty() || value.size() > 20 || !std::all_of(value.begin(), value.end(), isDigit))
        return false;
    return value.size() < 20 || value <= "18446744073709551615";
}

} // namespace

bool isHTTPTokenCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool isHTTPToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isHTTPTokenCharacter);
}

std::optional<int> malformedHeadStatus(const HTTPRequest& request, std::string_view version) {
    if (!isTargetForm(request.path))
        return 400;
    const auto lengths = request.headerValues("Content-Length");
    for (const auto& length : lengths)
        if (!isPlainLength(length) || length != lengths.front())
            return 400;
    for (const auto& header : request.headers)
        if (isDisguisedFraming(header.first))
            return 400;
    const auto hosts = request.headerValues("Host");
    if (hosts.size() > 1 || (hosts.empty() && version != "HTTP/1.0"))
        return 400;
    const auto codings = request.headerValues("Transfer-Encoding");
    if (!codings.empty()) {
        // A client of HTTP/1.0 knows no transfer coding: one that says it has one frames its body
        // in a way of its own.
        if (request.header("Content-Length") || version == "HTTP/1.0")
            return 400;
        if (codings.size() > 1 || !equalsIgnoringCase(codings.front(), "chunked"))
            return 501;
    }
    return std::nullopt;
}

bool takeAbsoluteTarget(HTTPRequest& request) {
    // The scheme the client used to reach us (a proxy in front may have taken TLS off) is no concern
    // of the request's.
    std::size_t schemeSize = 0;
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")})
        if (startsWithIgnoringCase(request.path, scheme))
            schemeSize = scheme.size();
    if (schemeSize == 0)
        return true;
    const std::string target = request.path.substr(schemeSize);
    const auto slash = target.find('/');
    const std::string authority = target.substr(0, slash);
    if (authority.empty() || authority.find('@') != std::string::npos)
        return false;
    request.path = slash == std::string::npos ? "/" : target.substr(slash);
    // Each header goes with its blanks, so that the others keep theirs.
    std::size_t kept = 0;
    for (std::size_t index = 0; index < request.headers.size(); ++index) {
        if (equalsIgnoringCase(request.headers[index].first, "Host"))
            continue;
        if (kept != index) {
            request.headers[kept] = std::move(request.headers[index]);
            if (index < request.extraLeadingBlanks.size())
                request.extraLeadingBlanks[kept] = std::move(request.extraLeadingBlanks[index]);
        }
        ++kept;
    }
    request.headers.resize(kept);
    request.extraLeadingBlanks.resize(kept);
    request.headers.emplace_back("Host", authority);
    request.extraLeadingBlanks.emplace_back();
    return true;
}

} // namespace tandrel

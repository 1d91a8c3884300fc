#include "media/server/SameOriginCheck.h"
#include "model/foundation/coding/Coding.h"

#include "model/foundation/UserDefaults.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace tandrel {

namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The host part of a Host header value ("name", "name:port", "1.2.3.4:port", "[::1]:port").
std::optional<std::string> hostPart(const std::string& value) {
    if (value.empty())
        return std::nullopt;
    if (value.front() == '[') {
        auto close = value.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        auto rest = value.substr(close + 1);
        // Text after the closing bracket other than a port, such as "[::1]x", is malformed.
        if (!rest.empty() && rest.front() != ':')
            return std::nullopt;
        // The brackets are kept: "[::1]:8080" gives "[::1]", which is the form `isAddressLiteral`
        // expects.
        return value.substr(0, close + 1);
    }
    auto colon = value.find(':');
    // Without a colon, npos takes the whole value, so "name" stays "name" and "name:8080" gives
    // "name".
    return value.substr(0, colon);
}

bool isAddressLiteral(const std::string& host) {
    unsigned char buffer[sizeof(in6_addr)];
    // The size check keeps "[]" from being taken as an IPv6 literal; it then fails the IPv4 parse
    // instead.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), buffer) == 1;
    return inet_pton(AF_INET, host.c_str(), buffer) == 1;
}

bool namesThisServer(const std::string& hostValue, const std::vector<std::string>& ownHostNames) {
    auto host = hostPart(hostValue);
    if (!host)
        return false;
    // Any literal passes without being matched to this machine's own addresses; only names are
    // checked against the list.
    if (isAddressLiteral(*host))
        return true;
    std::string name = lowercased(*host);
    // A fully qualified name may end in a dot, so "host.example." and "host.example" compare
    // equal.
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    return std::any_of(ownHostNames.begin(), ownHostNames.end(), [&](const std::string& own) {
        std::string candidate = lowercased(own);
        if (!candidate.empty() && candidate.back() == '.')
            candidate.pop_back();
        // An empty entry, or one that was only ".", never matches, not even an empty host.
        return !candidate.empty() && candidate == name;
    });
}

// Whether `origin` ("scheme://authority") is this server's own, as reached through `host`.
bool isOwnOrigin(const std::optional<std::string>& host, const std::string& origin) {
    return host && lowercased(origin) == "http://" + lowercased(*host);
}

// The origin part of a URL: everything before the path, query or fragment after "scheme://".
std::string urlOrigin(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    return url.substr(0, url.find_first_of("/?#", scheme + 3));
}

} // namespace

std::vector<std::string> settingHostNames(const UserDefaults& defaults) {
    const std::optional<Json> value = defaults.object(remoteHostNamesSetting);
    std::vector<std::string> names;
    auto add = [&](const std::string& text) {
        std::size_t start = 0;
        while (start < text.size()) {
            // Commas, spaces and tabs all separate, and runs of them yield empty pieces, which are
            // skipped: "a, b" gives "a" and "b".
            std::size_t end = text.find_first_of(", \t", start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start)
                names.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    };
    // A value of any other kind, or array entries that are not texts, add nothing.
    if (value && value->is_string())
        add(value->get<std::string>());
    else if (value && value->is_array())
        for (const Json& entry : *value)
            if (entry.is_string())
                add(entry.get<std::string>());
    return names;
}

RequestSite requestSite(const HTTPRequest& request) {
    return {request.header("Host"), request.header("Origin"), request.header("Sec-Fetch-Site"),
            request.header("Referer")};
}

bool isOwnHost(const std::optional<std::string>& host, const std::vector<std::string>& ownHostNames) {
    return !host || namesThisServer(*host, ownHostNames);
}

std::optional<std::string> hostOfHeader(const std::optional<std::string>& host) {
    auto part = host ? hostPart(*host) : std::nullopt;
    // A value such as ":8080" has an empty host part, which counts as none.
    if (part && part->empty())
        return std::nullopt;
    return part;
}

HTTPResponse foreignSiteRefusal() {
    return HTTPResponse::json(403, "error", "Requests from other sites are refused.");
}

HTTPRouter::Guard ownHostGuard(std::function<std::vector<std::string>()> ownHostNames) {
    return
        [ownHostNames = std::move(ownHostNames)](const HTTPRequest& request) -> std::optional<HTTPResponse> {
            // The names are fetched anew for each request, so a changed setting takes effect
            // without rebuilding the guard.
            if (isOwnHost(request.header("Host"), ownHostNames()))
                return std::nullopt;
            return foreignSiteRefusal();
        };
}

bool isSameOriginRequest(const RequestSite& site, const std::vector<std::string>& ownHostNames) {
    // Checked first: a browser's own cross-site marker refuses the request even when every other
    // header looks like this server's.
    if (site.fetchSite && lowercased(*site.fetchSite) == "cross-site")
        return false;
    if (!isOwnHost(site.host, ownHostNames))
        return false;
    // A page of this server sends its own origin; anything else (including "null") is foreign.
    if (site.origin && !isOwnOrigin(site.host, *site.origin))
        return false;
    // A missing Referer passes; a present one must share the origin, so a form posted from another
    // site's page is refused.
    return !site.referer || isOwnOrigin(site.host, urlOrigin(*site.referer));
}

} // namespace tandrel

#pragma once
// Whether a request to the remote interface comes from this server's own page (or from software
// that is no browser), so that a page of another site cannot perform cues through a visitor's
// browser, also not by pointing a name of its own at this computer's address.
#include "media/http/HTTPRouter.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

class UserDefaults;

struct RequestSite {
    std::optional<std::string> host;      // "Host"
    std::optional<std::string> origin;    // "Origin"
    std::optional<std::string> fetchSite; // "Sec-Fetch-Site"
    std::optional<std::string> referer;   // "Referer"
};

// The headers of the request that tell where it comes from.
RequestSite requestSite(const HTTPRequest& request);

// Accepted: a Host (when given) that is an IP address literal or one of `ownHostNames` (compared
// without case, with or without port), and an Origin and a Referer (when given) whose origin is
// "http://" followed by that same Host; a browser's "cross-site" marker is refused. Browsers that
// send no Origin on a form's POST still name the page in the Referer.
bool isSameOriginRequest(const RequestSite& site, const std::vector<std::string>& ownHostNames);

// Whether a request's Host is an IP address literal or one of `ownHostNames`; a request without
// Host (HTTP/1.0) passes.
bool isOwnHost(const std::optional<std::string>& host, const std::vector<std::string>& ownHostNames);

// The host part of a Host header value: "name", "192.0.2.7" or "[::1]", without the port; none
// when the value is missing or malformed.
std::optional<std::string> hostOfHeader(const std::optional<std::string>& host);

// The answer to a request that another site sent.
HTTPResponse foreignSiteRefusal();

// A guard for all of a server's routes, so that a page reached through a name of its own pointed
// at this computer (DNS rebinding) can use none of them: requests whose Host is not this server's
// are refused. The names are asked for each request, as settings may change.
HTTPRouter::Guard ownHostGuard(std::function<std::vector<std::string>()> ownHostNames);

// The setting that lists further names users reach this computer by (a name given to it in their
// DNS, a reverse proxy's name): a list of texts, or one text of names separated by commas or
// spaces, as the command line gives it.
inline constexpr const char* remoteHostNamesSetting = "RemoteTandrelHostNames";
// The names the setting holds in `defaults` (none for a value of another kind).
std::vector<std::string> settingHostNames(const UserDefaults& defaults);

} // namespace tandrel

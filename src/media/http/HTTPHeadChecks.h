#pragma once
// The strict reading of a request head beyond its grammar (which HTTPHeadLines holds it to as it
// reads). A head that one reader could take one way and another reader another (a proxy in front,
// say) is refused, never guessed at: a framing header's name with more after it, a target of no form a
// server takes, a missing or repeated Host, a Content-Length that is not plain digits or differs
// from another, Content-Length beside Transfer-Encoding, Transfer-Encoding from HTTP/1.0. A transfer coding
// other than chunked is not implemented. A target in absolute form ("http://host/path", or https) is
// taken as the protocol asks: its path is routed ("/" when it has none) and its authority stands for
// the Host.
#include "media/http/HTTPRequest.h"

#include <optional>
#include <string_view>

namespace tandrel {

// Whether the character may be part of a token (a method, a header name).
bool isHTTPTokenCharacter(char c);
// Whether the text is a token: one or more of those characters.
bool isHTTPToken(std::string_view text);

// The status that refuses the head (400 or 501), or none. `version` is the request line's.
std::optional<int> malformedHeadStatus(const HTTPRequest& request, std::string_view version);

// Turns an absolute-form target into its path, its authority into the only Host; false when the
// target is absolute but malformed.
bool takeAbsoluteTarget(HTTPRequest& request);

} // namespace tandrel

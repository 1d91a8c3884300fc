#pragma once
// The "wait" preference of a request's Prefer headers (RFC 7240): how long the client is willing to
// wait for the work it asks for to be done before it is answered.
#include "media/http/HTTPRequest.h"

#include <chrono>
#include <optional>

namespace tandrel {

// The longest wait honoured: a longer one is cut to it, so that no connection waits for long.
inline constexpr std::chrono::seconds longestPreferredWait{60};

// The wait the request prefers, cut to `longestPreferredWait`; none when it states none or a
// malformed one (such a request is answered at once).
std::optional<std::chrono::seconds> preferredWait(const HTTPRequest& request);

} // namespace tandrel

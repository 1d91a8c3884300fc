#pragma once
// The conditional headers of a GET or HEAD of a file, in the order the protocol evaluates them:
// If-Match, else If-Unmodified-Since (412 when they fail), then If-None-Match, else
// If-Modified-Since (304 when the client already has the content). If-Range is ByteRange's.
#include "media/http/HTTPRequest.h"

#include <ctime>
#include <optional>
#include <string_view>

namespace tandrel {

// The status the preconditions answer for a file whose strong entity tag (with its quotes) and
// modification time are these; none when the request goes ahead.
std::optional<int> preconditionStatus(const HTTPRequest& request, std::string_view entityTag,
                                      std::time_t modified);

} // namespace tandrel

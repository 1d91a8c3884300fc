#pragma once
// The status line and headers of an answer as they go over the wire, written by the protocol's
// serializer (Boost.Beast's): the response's headers, Date and, when given, Content-Length.
#include "media/http/HTTPResponse.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tandrel {

std::string answerHead(const HTTPResponse& response, std::optional<std::uint64_t> contentLength);

} // namespace tandrel

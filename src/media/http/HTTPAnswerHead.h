#pragma once
// The status line and headers of an answer as they go over the wire, written by the protocol's
// serializer (Boost.Beast's): the response's headers, Date and, when given, Content-Length.
#include "media/http/HTTPResponse.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tandrel {

// Whether each of the response's headers can be written as it stands: a name of token characters, a
// value without CR, LF or another control byte but tab (which would end the header early and let a value
// write headers or a body of its own), and neither past what the serializer takes.
bool writableHeaders(const HTTPResponse& response);

// Of a response whose headers are writable.
std::string answerHead(const HTTPResponse& response, std::optional<std::uint64_t> contentLength);

} // namespace tandrel

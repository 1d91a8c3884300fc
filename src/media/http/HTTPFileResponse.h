#pragma once
// The answer to a GET or HEAD of an open file: 200 with the whole file, 206 with the one range asked
// for, or 416 (304 or 412 when the request's preconditions say so); with its type, "Accept-Ranges: bytes", a
// strong entity tag (size and modification time) and Last-Modified, so that a client resumes only the same
// content.
#include "media/http/HTTPRequest.h"
#include "media/http/HTTPResponse.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace tandrel {

struct OpenFileFacts {
    int descriptor = -1;
    std::uint64_t size = 0;
    timespec modified{};
    std::string contentType;
};

std::string strongEntityTag(std::uint64_t size, const timespec& modified);

HTTPResponse fileResponse(const HTTPRequest& request, const OpenFileFacts& file);

} // namespace tandrel

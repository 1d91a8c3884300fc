/*
 * Builds the response to a GET or HEAD of an opened file. It derives an entity tag from size and
 * modification time and checks the request's preconditions first. It then resolves Range into a
 * 416, a 206 for one part or a 200 for the whole, handing the descriptor and byte span on as the
 * body.
 */
#include "media/http/HTTPFileResponse.h"

#include "media/http/ByteRange.h"
#include "media/http/HTTPDate.h"
#include "media/http/HTTPPreconditions.h"

#include <cstdio>

namespace tandrel {

std::string strongEntityTag(std::uint64_t size, const timespec& modified) {
    char text[64];
    // Size, seconds and nanoseconds in hex, quoted: a 4096-byte file modified at second 16,
    // nanosecond 255 gives "1000-10.ff".
    std::snprintf(text, sizeof text, "\"%llx-%llx.%lx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(modified.tv_sec),
                  static_cast<unsigned long>(modified.tv_nsec));
    return text;
}

namespace {

// Whether the file's Last-Modified date stands for one content only: once a second has passed since
// the modification, as a file rewritten within the second its date names keeps that date.
bool dateIsStrong(const timespec& modified) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    constexpr std::int64_t second = 1'000'000'000;
    // The nanosecond difference may be negative: modified at 1.2 s and now 2.1 s gives 1e9 - 1e8 =
    // 9e8, under a second, so the date is weak.
    const std::int64_t since =
        (std::int64_t(now.tv_sec) - modified.tv_sec) * second + (now.tv_nsec - modified.tv_nsec);
    return since >= second;
}

} // namespace

HTTPResponse fileResponse(const HTTPRequest& request, const OpenFileFacts& file) {
    const std::string entityTag = strongEntityTag(file.size, file.modified);
    const std::string lastModified = httpDate(file.modified.tv_sec);
    if (auto status = preconditionStatus(request, entityTag, file.modified.tv_sec)) {
        HTTPResponse refusal(*status);
        if (*status == 304) // what the client has is current: its validators, no body
            refusal.setHeader("ETag", entityTag).setHeader("Last-Modified", lastModified);
        return refusal;
    }
    auto range = request.header("Range");
    const FileValidators validators{entityTag, dateIsStrong(file.modified) ? std::string_view(lastModified)
                                                                           : std::string_view()};
    // A failed If-Range drops the Range, so the whole file goes out with 200.
    if (range && !ifRangeHolds(request.header("If-Range"), validators))
        range.reset();
    auto selection = selectRange(range, file.size);

    HTTPResponse response;
    response.setHeader("Accept-Ranges", "bytes");
    const std::string size = std::to_string(file.size);
    // A 416 carries only the total size in Content-Range, with no type, validators or body.
    if (selection.kind == RangeSelection::Kind::unsatisfiable) {
        response.status = 416;
        response.setHeader("Content-Range", "bytes */" + size);
        return response;
    }
    response.setHeader("Content-Type", file.contentType);
    response.setHeader("ETag", entityTag);
    response.setHeader("Last-Modified", lastModified);
    HTTPFileBody body{file.descriptor, 0, file.size};
    if (selection.kind == RangeSelection::Kind::part) {
        response.status = 206;
        body.offset = selection.first;
        // Bounds are inclusive: bytes 100-199 of a 1000-byte file give length 100 and "bytes
        // 100-199/1000".
        body.length = selection.last - selection.first + 1;
        response.setHeader("Content-Range", "bytes " + std::to_string(selection.first) + "-" +
                                                std::to_string(selection.last) + "/" + size);
    }
    // A zero-byte file gets a 200 with no file body attached.
    if (body.length > 0)
        response.file = body;
    return response;
}

} // namespace tandrel

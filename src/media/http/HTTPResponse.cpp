/*
 * Builds responses and edits their header list, treating header names without ASCII case so that
 * setting a header replaces the first entry of that name rather than adding a second one.
 */
#include "media/http/HTTPResponse.h"
#include "model/foundation/coding/Coding.h"

#include "media/http/HTTPRequest.h"
#include "model/foundation/coding/JsonText.h"

namespace tandrel {

HTTPResponse::HTTPResponse(int status, std::string contentType, std::string body)
    : status(status), body(std::move(body)) {
    // The content type is an ordinary header entry, so a later setHeader("content-type", ...)
    // replaces it.
    headers.emplace_back("Content-Type", std::move(contentType));
}

HTTPResponse HTTPResponse::json(int status, std::string_view key, std::string_view text) {
    // The key and text become a one-member JSON object, serialized by jsonText.
    return {status, "application/json", jsonText(Json{{std::string(key), std::string(text)}})};
}

HTTPResponse HTTPResponse::unavailable() {
    // Transfers end and give their descriptors back within seconds.
    constexpr int retryAfterSeconds = 2;
    // Built with the status alone, so it has no body and no Content-Type header.
    HTTPResponse response(503);
    response.setHeader("Retry-After", std::to_string(retryAfterSeconds));
    return response;
}

HTTPResponse& HTTPResponse::setHeader(std::string name, std::string value) {
    for (auto& [key, existing] : headers) {
        // Only the first entry of that name is replaced; any later entry of the same name is left
        // as it is.
        if (equalsIgnoringCase(key, name)) {
            existing = std::move(value);
            return *this;
        }
    }
    // A name not yet present is appended, so headers keep the order in which they were first set.
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

std::optional<std::string> HTTPResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name))
            return value;
    return std::nullopt;
}

} // namespace tandrel

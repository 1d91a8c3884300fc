#pragma once
// A response a handler gives the engine: status, headers, and a body that is either text in memory
// or a stretch of an open file, which the engine sends with sendfile (or in turns).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tandrel {

class HTTPTransferTurns;

// `length` bytes from `offset` of the open file `descriptor`. The engine takes the descriptor over
// with `takeOver` when given (a transfer then holds one descriptor for its file, not two; the engine
// closes it); else it sends from a duplicate, so the file only has to stay open until the response
// is handed over.
struct HTTPFileBody {
    int descriptor = -1;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    // When given (it must outlive the server), each step of the body is read in a turn of these, then
    // sent as the client takes it; else the whole body goes by sendfile as the client takes it.
    HTTPTransferTurns* turns = nullptr;
    std::function<int()> takeOver;
};

struct HTTPResponse {
    int status = 200;
    // Besides these the engine writes Date, Content-Length and, when the connection ends,
    // Connection: close.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<HTTPFileBody> file; // sent instead of `body`
    // Held until the response has been sent or the connection has gone (a transfer slot, say).
    std::shared_ptr<const void> heldUntilSent;

    HTTPResponse() = default;
    explicit HTTPResponse(int status) : status(status) {}
    HTTPResponse(int status, std::string contentType, std::string body);

    // {"<key>": "<text>"}, with bytes that are not UTF-8 in the text replaced.
    static HTTPResponse json(int status, std::string_view key, std::string_view text);
    // 503 with a time to try again after: the server lacks descriptors or memory for now, which
    // says nothing of whether what was asked for exists.
    static HTTPResponse unavailable();

    HTTPResponse& setHeader(std::string name, std::string value);
    std::optional<std::string> header(std::string_view name) const;
};

} // namespace tandrel

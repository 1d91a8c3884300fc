#pragma once
// What a handler returns: a response now, or a promise to answer later. A later answer frees the
// engine's thread: the connection waits (costing no thread) until the pending answer is given from
// any thread, the client goes, or the server stops.
#include "media/http/HTTPRequest.h"
#include "media/http/HTTPResponse.h"

#include <functional>
#include <memory>
#include <variant>

namespace tandrel {

class HTTPPendingAnswer;

struct HTTPReply {
    // Called once the connection waits, on the engine's thread; keeps the pending answer (or hands it
    // on, to the main queue, say) and answers through it.
    using Later = std::function<void(const std::shared_ptr<HTTPPendingAnswer>&)>;

    HTTPReply(HTTPResponse response) : content(std::move(response)) {}
    static HTTPReply later(Later start) {
        HTTPReply reply{HTTPResponse()};
        reply.content = std::move(start);
        return reply;
    }

    std::variant<HTTPResponse, Later> content;
};

// Runs on one of the engine's threads and must not block: work that has to wait answers later.
using HTTPHandler = std::function<HTTPReply(const HTTPRequest&)>;

} // namespace tandrel

#pragma once
// The body of a request as the protocol's parser (Boost.Beast's) reads it, framed as its head says
// (HTTPHeadLines has read the head, and HTTPHeadChecks held its framing to a plain length or chunked):
// by its length or its chunks, as its bytes arrive. The parser keeps its state between arrivals, so
// each byte is read once. What it refuses is answered by a status: 400 for malformed chunk framing,
// 413 for a body past its bound, 431 for a chunk line or trailer past the line limit; the body's own
// refusals (its sink's) are passed on.
#include "media/http/HTTPRequest.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tandrel {

class HTTPRequestReader {
public:
    // Takes bytes of the body; answers 0, or the status that refuses the request.
    using BodySink = std::function<int(std::string_view)>;

    // The body the head declares: none, a length, or chunks.
    struct Framing {
        std::uint64_t length = 0;
        bool chunked = false;
    };
    static Framing framingOf(const HTTPRequest& request);

    HTTPRequestReader(std::uint64_t maximumBodyBytes, std::size_t maximumLineBytes, Framing framing);
    ~HTTPRequestReader();
    HTTPRequestReader(const HTTPRequestReader&) = delete;
    HTTPRequestReader& operator=(const HTTPRequestReader&) = delete;

    // Whether the request is whole: no body follows its head, or the whole body has come.
    bool done() const;

    struct BodyProgress {
        std::size_t taken = 0; // the bytes of `bytes` that belong to the body
        int status = 0;        // the refusal, or 0
    };
    // Reads what has come of the body from the front of `bytes`; a request whole (done()) takes none
    // of what follows.
    BodyProgress readBody(std::string_view bytes, const BodySink& sink);

private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
};

} // namespace tandrel

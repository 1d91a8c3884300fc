#pragma once
// Fire-and-forget HTTP posts: the caller never waits for the network; the completion reports the
// status, or none when no response came (refused, reset, timed out).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

struct HTTPPostRequest {
    std::string url;
    std::string contentType;
    std::vector<std::uint8_t> body;
    std::chrono::milliseconds timeout; // for the whole exchange
};

// Runs on the poster's own thread; the response body is never read.
using HTTPPostCompletion = std::function<void(std::optional<int> status)>;

class HTTPPoster {
public:
    virtual ~HTTPPoster() = default;
    // Returns at once. A request the poster cannot take is logged and dropped, its completion
    // never called (it says nothing about the peer).
    virtual void post(HTTPPostRequest request, HTTPPostCompletion completion) = 0;
};

} // namespace tandrel

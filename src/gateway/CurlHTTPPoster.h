#pragma once
// HTTP posts through libcurl: one worker thread drives every transfer at once, so a slow peer
// holds up no other. Only plain HTTP, no proxy, no redirects, no header but the content type.
#include "gateway/HTTPPoster.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace tandrel {

class CurlHTTPPoster final : public HTTPPoster {
public:
    // Posts beyond `maximumPending` (queued or in flight) are dropped with a log entry.
    explicit CurlHTTPPoster(std::size_t maximumPending = 64);
    // Abandons the transfers still running; their completions are not called.
    ~CurlHTTPPoster() override;
    CurlHTTPPoster(const CurlHTTPPoster&) = delete;
    CurlHTTPPoster& operator=(const CurlHTTPPoster&) = delete;

    void post(HTTPPostRequest request, HTTPPostCompletion completion) override;

private:
    struct Transfer;
    void run();

    const std::size_t maximumPending_;
    void* multi_; // CURLM
    std::mutex mutex_;
    std::deque<std::unique_ptr<Transfer>> queued_;
    std::size_t pending_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace tandrel

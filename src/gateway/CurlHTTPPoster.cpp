/*
 * Runs HTTP posts on one worker thread through a libcurl multi handle. post queues a Transfer
 * under the mutex and wakes the worker. The worker moves the queue out, starts each transfer and
 * drives them all, then calls each completion on the worker thread with the response code, or none
 * on failure. pending_ counts posts that are queued or in flight, and drops only after a
 * completion returns.
 */
#include "gateway/CurlHTTPPoster.h"

#include "model/foundation/Topic.h"

#include <curl/curl.h>

#include <map>
#include <memory>
#include <mutex>

namespace tandrel {

// Owns the request for the whole transfer: libcurl reads the body and the header list from here
// without copying them.
struct CurlHTTPPoster::Transfer {
    HTTPPostRequest request;
    HTTPPostCompletion completion;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;

    ~Transfer() {
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
};

namespace {

std::size_t discardBody(char*, std::size_t size, std::size_t count, void*) {
    // Claims every byte so libcurl keeps going; the body of the answer is not kept.
    return size * count;
}

void initializeCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Each post has a connection of its own: bytes a peer sends past the length it announced would
// otherwise be read as the next post's answer, and the failed post silence the peer.
bool configure(CURL* easy, const HTTPPostRequest& request, curl_slist* headers) {
    // Stops at the first option libcurl refuses. An empty proxy turns proxies off, and the
    // protocol list allows only plain http.
    return curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size())) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(request.timeout.count())) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discardBody) == CURLE_OK;
}

} // namespace

CurlHTTPPoster::CurlHTTPPoster(std::size_t maximumPending) : maximumPending_(maximumPending) {
    // The worker starts last because its loop uses the multi handle.
    initializeCurlOnce();
    multi_ = curl_multi_init();
    worker_ = std::thread([this] { run(); });
}

CurlHTTPPoster::~CurlHTTPPoster() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Wakes the worker from its poll so it sees stopping_ without waiting out the second; the join
    // comes before the multi handle is freed.
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    worker_.join();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void CurlHTTPPoster::post(HTTPPostRequest request, HTTPPostCompletion completion) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    {
        std::lock_guard lock(mutex_);
        // With the default limit of 64, a 65th post while 64 are queued or running is dropped, and
        // its completion is never called.
        if (stopping_ || pending_ >= maximumPending_) {
            logTopic(Topic::gtandrelSend, "Too many HTTP posts pending, dropped the post to",
                     transfer->request.url);
            return;
        }
        ++pending_;
        queued_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void CurlHTTPPoster::run() {
    auto* multi = static_cast<CURLM*>(multi_);
    std::map<CURL*, std::unique_ptr<Transfer>> running;
    auto finish = [this](Transfer& transfer, std::optional<int> status) {
        if (transfer.completion)
            transfer.completion(status);
        std::lock_guard lock(mutex_);
        --pending_;
    };
    for (;;) {
        std::deque<std::unique_ptr<Transfer>> starting;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                break;
            // Takes every queued post at once, so the lock is held only for the swap.
            starting.swap(queued_);
        }
        for (auto& transfer : starting) {
            transfer->easy = curl_easy_init();
            transfer->headers =
                curl_slist_append(nullptr, ("Content-Type: " + transfer->request.contentType).c_str());
            // Only the content type goes out: no "Accept", no "Expect: 100-continue" round trip.
            transfer->headers = curl_slist_append(transfer->headers, "Accept:");
            transfer->headers = curl_slist_append(transfer->headers, "Expect:");
            // A transfer that cannot be set up finishes at once with no status.
            if (!transfer->easy || !transfer->headers ||
                !configure(transfer->easy, transfer->request, transfer->headers) ||
                curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
                finish(*transfer, std::nullopt);
                continue;
            }
            CURL* easy = transfer->easy;
            running.emplace(easy, std::move(transfer));
        }
        int active = 0;
        curl_multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            auto entry = running.find(message->easy_handle);
            if (entry == running.end())
                continue;
            // Only a finished transfer with a positive response code gets a status; a timeout or a
            // refused connection gives none.
            std::optional<int> status;
            long code = 0;
            if (message->data.result == CURLE_OK &&
                curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK &&
                code > 0)
                status = int(code);
            // The handle leaves the multi handle before the Transfer is destroyed, because the
            // Transfer's destructor cleans up the easy handle.
            curl_multi_remove_handle(multi, message->easy_handle);
            std::unique_ptr<Transfer> transfer = std::move(entry->second);
            running.erase(entry);
            finish(*transfer, status);
        }
        // Sleeps until there is traffic or a wakeup from post or the destructor, and at most one
        // second.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // On stop, running transfers leave the multi handle and are freed with the map; their
    // completions are never called.
    for (auto& [easy, transfer] : running)
        curl_multi_remove_handle(multi, easy);
}

} // namespace tandrel

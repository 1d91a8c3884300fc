#include "media/HTTPFetch.h"

#include <curl/curl.h>

#include <QString>
#include <QUrl>

#include <algorithm>
#include <mutex>

namespace tandrel {

namespace {

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One transfer's body on its way to the stream; a body that is not the 200 answer's is not kept.
struct CurlTransfer {
    CURL* handle;
    std::ostream& out;
    const std::atomic<bool>& cancelled;
    std::size_t maximumBytes;
    std::size_t written = 0;
    bool writeFailed = false;
    bool tooLong = false;

    static std::size_t write(char* data, std::size_t size, std::size_t count, void* context) {
        auto& transfer = *static_cast<CurlTransfer*>(context);
        long status = 0;
        curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
        const std::size_t bytes = size * count;
        if (status != 200 || transfer.cancelled)
            return 0;
        if (bytes > transfer.maximumBytes - transfer.written) {
            transfer.tooLong = true;
            return 0;
        }
        transfer.out.write(data, static_cast<std::streamsize>(bytes));
        transfer.written += bytes;
        transfer.writeFailed = !transfer.out;
        return transfer.writeFailed ? 0 : bytes;
    }
};

// A transfer is driven in steps of at most this long, so that its owner, which waits for it when
// it cancels, waits no longer (curl's own loop looks at a cancellation about once a second).
constexpr int cancellationCheckMilliseconds = 50;

CURLcode performUnlessCancelled(CURL* handle, const std::atomic<bool>& cancelled) {
    CURLM* multi = curl_multi_init();
    if (!multi || curl_multi_add_handle(multi, handle) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_OUT_OF_MEMORY;
    }
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    while (!cancelled) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        if (CURLMsg* message = curl_multi_info_read(multi, &left); message && message->msg == CURLMSG_DONE) {
            result = message->data.result;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, cancellationCheckMilliseconds, nullptr);
    }
    curl_multi_remove_handle(multi, handle);
    curl_multi_cleanup(multi);
    return result;
}

} // namespace

bool isFetchableURL(const std::string& url) {
    QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() && (scheme == "http" || scheme == "https");
}

std::optional<MediaLoadError> fetchHTTP(const std::string& url, std::ostream& out,
                                        const HTTPFetchLimits& limits, const std::atomic<bool>& cancelled) {
    initialiseCurl();
    QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const std::string address = parsed.toString(QUrl::FullyEncoded).toStdString();
    CurlTransfer transfer{curl_easy_init(), out, cancelled, limits.maximumBytes};
    if (!transfer.handle)
        return MediaLoadError{MediaLoadError::Kind::failedDownload, "No HTTP client"};
    const long seconds = static_cast<long>(std::clamp(limits.timeout, 1.0, 1e6));
    CURL* handle = transfer.handle;
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // The time-out is for a transfer that makes no progress, not for a long one.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, seconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, seconds);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlTransfer::write);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    CURLcode result = performUnlessCancelled(handle, cancelled);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(handle);
    out.flush();
    if (transfer.writeFailed || (result == CURLE_OK && !out))
        return MediaLoadError{MediaLoadError::Kind::failedCopy, "Cannot store the body"};
    if (transfer.tooLong)
        return MediaLoadError{MediaLoadError::Kind::failedDownload,
                              "Longer than " + std::to_string(limits.maximumBytes) + " bytes"};
    if (status != 0 && status != 200)
        return MediaLoadError{MediaLoadError::Kind::failedDownload, "HTTP status " + std::to_string(status)};
    if (result != CURLE_OK)
        return MediaLoadError{MediaLoadError::Kind::failedDownload, curl_easy_strerror(result)};
    return std::nullopt;
}

} // namespace tandrel

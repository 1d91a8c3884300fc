#include "media/MediaDownloads.h"

#include "media/RemoteMediaBase.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/MainQueue.h"

#include <curl/curl.h>

#include <QString>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <semaphore>
#include <thread>
#include <unistd.h>

namespace tandrel {

namespace fs = std::filesystem;

namespace {

// Players fetch many files at once when a show starts; a few at a time keeps each one moving.
std::counting_semaphore<> downloadSlots(4);

struct Slot {
    Slot() { downloadSlots.acquire(); }
    ~Slot() { downloadSlots.release(); }
};

// One download's body on its way to the file; a body that is not the 200 answer's is not kept.
struct CurlTransfer {
    CURL* handle;
    std::ofstream& out;
    const std::atomic<bool>& cancelled;
    bool writeFailed = false;

    static std::size_t write(char* data, std::size_t size, std::size_t count, void* context) {
        auto& transfer = *static_cast<CurlTransfer*>(context);
        long status = 0;
        curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200 || transfer.cancelled)
            return 0;
        transfer.out.write(data, static_cast<std::streamsize>(size * count));
        transfer.writeFailed = !transfer.out;
        return transfer.writeFailed ? 0 : size * count;
    }
    static int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<CurlTransfer*>(context)->cancelled ? 1 : 0;
    }
};

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

struct MediaDownloads::Job {
    std::string url;
    fs::path destination;
    double timeout;
    int retries;
    std::atomic<bool> cancelled{false};

    // One try: the body goes to `partial`; none on success, else the error.
    std::optional<MediaLoadError> fetch(const fs::path& partial) const {
        QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
        const std::string address = parsed.toString(QUrl::FullyEncoded).toStdString();

        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out)
            return MediaLoadError{MediaLoadError::Kind::failedCopy,
                                  "Cannot write " + partial.filename().string()};
        CurlTransfer transfer{curl_easy_init(), out, cancelled};
        if (!transfer.handle)
            return MediaLoadError{MediaLoadError::Kind::failedDownload, "No HTTP client"};
        const long seconds = static_cast<long>(std::clamp(timeout, 1.0, 1e6));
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
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::progress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
        CURLcode result = curl_easy_perform(handle);
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(handle);
        out.close();
        if (transfer.writeFailed || (result == CURLE_OK && !out))
            return MediaLoadError{MediaLoadError::Kind::failedCopy,
                                  "Cannot write " + partial.filename().string()};
        if (status != 0 && status != 200)
            return MediaLoadError{MediaLoadError::Kind::failedDownload,
                                  "HTTP status " + std::to_string(status)};
        if (result != CURLE_OK)
            return MediaLoadError{MediaLoadError::Kind::failedDownload, curl_easy_strerror(result)};
        return std::nullopt;
    }

    std::optional<MediaLoadError> run() const {
        Slot slot;
        fs::path partial = destination.parent_path() / (".download-" + randomIdentifier(12));
        std::optional<MediaLoadError> error;
        for (int attempt = 0; attempt <= std::max(retries, 0) && !cancelled; ++attempt) {
            error = fetch(partial);
            if (!error)
                break;
        }
        std::error_code ignored;
        if (!error && !cancelled) {
            // An existing file of that name (another container's download) stays; ours is dropped.
            if (::link(partial.c_str(), destination.c_str()) != 0 && errno != EEXIST)
                error = MediaLoadError{MediaLoadError::Kind::failedCopy,
                                       std::error_code(errno, std::generic_category()).message()};
        }
        fs::remove(partial, ignored);
        return error;
    }
};

bool MediaDownloads::canFetch(const std::string& url) {
    QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() && (scheme == "http" || scheme == "https");
}

MediaDownloads::~MediaDownloads() {
    cancelAll();
}

void MediaDownloads::start(const std::string& key, const std::string& url, const fs::path& destination,
                           const RemoteMediaSettings& settings, Completion completion) {
    auto found = running_.find(key);
    if (found != running_.end()) {
        found->second.completions.push_back(std::move(completion));
        return;
    }
    initialiseCurl();
    auto job = std::make_shared<Job>();
    job->url = url;
    job->destination = destination;
    job->timeout = settings.fileTransferTimeout < 1 ? 1e9 : settings.fileTransferTimeout;
    job->retries = settings.fileTransferRetries;
    running_[key] = Waiting{job, {std::move(completion)}};

    MainQueue* queue = &mainQueue();
    std::weak_ptr<MediaDownloads*> owner = self_;
    std::thread([queue, owner, key, job] {
        std::optional<MediaLoadError> error = job->run();
        queue->post([owner, key, job, error] {
            if (auto downloads = owner.lock(); downloads && !job->cancelled)
                (*downloads)->finish(key, job, error);
        });
    }).detach();
}

void MediaDownloads::finish(const std::string& key, const std::shared_ptr<Job>& job,
                            const std::optional<MediaLoadError>& error) {
    auto found = running_.find(key);
    if (found == running_.end() || found->second.job != job)
        return;
    std::vector<Completion> completions = std::move(found->second.completions);
    running_.erase(found);
    for (const Completion& completion : completions)
        completion(error);
}

void MediaDownloads::cancelAll() {
    for (auto& [key, waiting] : running_)
        waiting.job->cancelled = true;
    running_.clear();
}

} // namespace tandrel

#include "media/MediaDownloads.h"

#include "media/HTTPFetch.h"
#include "media/RemoteMediaBase.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/Topic.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <semaphore>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace tandrel {

namespace fs = std::filesystem;

namespace {

// A download's body goes to a hidden file of this prefix beside its destination until complete.
constexpr std::string_view partialFilePrefix = ".download-";

// Players fetch many files at once when a show starts; a few at a time keeps each one moving.
std::counting_semaphore<> downloadSlots(4);

struct Slot {
    Slot() { downloadSlots.acquire(); }
    ~Slot() { downloadSlots.release(); }
};

} // namespace

struct MediaDownloads::Job {
    std::string url;
    fs::path destination;
    double timeout;
    int retries;
    std::atomic<bool> cancelled{false};

    // One try: the body goes to `partial`, after what `resume` says it holds of it; none on success,
    // else the error.
    std::optional<MediaLoadError> fetch(const fs::path& partial, HTTPResumePoint& resume) const {
        if (resume.validator.empty())
            resume.bytes = 0;
        auto mode = std::ios::binary | std::ios::out | (resume.bytes > 0 ? std::ios::in : std::ios::trunc);
        std::fstream out(partial, mode);
        out.seekp(static_cast<std::streamoff>(resume.bytes));
        std::optional<MediaLoadError> error;
        if (out)
            error = fetchHTTP(url, out, {.timeout = timeout}, cancelled, &resume);
        if (!out || (error && error->kind == MediaLoadError::Kind::failedCopy))
            return MediaLoadError{MediaLoadError::Kind::failedCopy,
                                  "Cannot write " + partial.filename().string()};
        return error;
    }

    std::optional<MediaLoadError> run() const {
        Slot slot;
        fs::path partial =
            destination.parent_path() / (std::string(partialFilePrefix) + randomIdentifier(12));
        std::optional<MediaLoadError> error;
        // A try cut short leaves what it got; the next asks for the rest.
        HTTPResumePoint resume;
        for (int attempt = 0; attempt <= std::max(retries, 0) && !cancelled; ++attempt) {
            error = fetch(partial, resume);
            if (!error)
                break;
        }
        std::error_code ignored;
        if (!error)
            fs::resize_file(partial, resume.bytes, ignored); // a whole body shorter than a part before it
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

void MediaDownloads::removeUnfinished(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (!entry->path().filename().string().starts_with(partialFilePrefix))
            continue;
        std::error_code removal;
        fs::remove(entry->path(), removal);
        if (removal)
            logTopic(Topic::mediaContainer, "Failed deleting", entry->path().filename().string(),
                     removal.message());
    }
}

} // namespace tandrel

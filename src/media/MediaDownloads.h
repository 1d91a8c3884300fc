#pragma once

// The downloads of one media container: each file is fetched once however many layers wait for
// it, on a worker thread, into a temporary file that is renamed into place only when complete.
// Outcomes return on the main queue. Main thread only, except the workers themselves, which this
// object owns: it cancels and joins them when it goes, so none is left writing or posting after it.

#include "media/MediaLoadError.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tandrel {

struct RemoteMediaSettings;

class MediaDownloads {
public:
    // Receives none when the file is in place, else the error.
    using Completion = std::function<void(const std::optional<MediaLoadError>&)>;

    MediaDownloads() = default;
    ~MediaDownloads();
    MediaDownloads(const MediaDownloads&) = delete;
    MediaDownloads& operator=(const MediaDownloads&) = delete;

    // Downloads `url` (one that isFetchableURL) to `destination` and then calls `completion` on the main
    // queue, unless a download under `key` is already running: then `completion` waits for that one.
    // Completions of one key run in the order they were given.
    void start(const std::string& key, const std::string& url, const std::filesystem::path& destination,
               const RemoteMediaSettings& settings, Completion completion);
    bool isRunning(const std::string& key) const { return running_.count(key) != 0; }
    // Stops every download; their completions are never called. Their workers end soon after
    // (stopping a transfer takes a moment) and are joined as they end, or when this object goes.
    void cancelAll();

    // Deletes the partial files in `folder` of downloads that a process's end cut short (they are
    // never used, and nothing else would ever remove them). Only while no download into `folder`
    // runs.
    static void removeUnfinished(const std::filesystem::path& folder);

    struct Job;

private:
    struct Waiting {
        std::shared_ptr<Job> job;
        std::vector<Completion> completions;
    };
    struct Worker {
        std::shared_ptr<Job> job;
        std::thread thread;
    };
    // Main queue, once `job`'s worker has posted its outcome.
    void ended(const std::string& key, const std::shared_ptr<Job>& job,
               const std::optional<MediaLoadError>& error);

    std::map<std::string, Waiting> running_;
    // Every worker not yet joined, cancelled ones included.
    std::vector<Worker> workers_;
    // Outcomes that arrive after this object is gone find it expired.
    std::shared_ptr<MediaDownloads*> self_ = std::make_shared<MediaDownloads*>(this);
};

} // namespace tandrel

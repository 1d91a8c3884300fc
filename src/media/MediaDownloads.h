#pragma once

// The downloads of one media container: each file is fetched once however many layers wait for
// it, on a worker thread, into a temporary file that is renamed into place only when complete. A
// failing try is followed by the next after a pause that grows with each failure, also from one
// download of a file to the next. A busy server's answer (503 or 429 with Retry-After) is no failure:
// the next try waits what it asked, within a bound, and is not counted.
// Outcomes return on the main queue. Main thread only, except the workers themselves, which this
// object owns: it cancels and joins them when it goes, so none is left writing or posting after it.

#include "media/MediaLoadError.h"

#include <atomic>
#include <cstdint>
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
    // Frees room in the folder a download writes to, until `bytes` are available, from what is
    // needed later than a download of `rank` (see setRanks); called on its worker thread when the
    // volume is short of room. Any wait for room ends once the download is `cancelled`. Returns
    // whether room it made is still held by files not yet closed: the download then tries again later.
    using RoomMaker = std::function<bool(const std::filesystem::path& folder, int rank, std::uint64_t bytes,
                                         const std::atomic<bool>& cancelled)>;

    MediaDownloads();
    ~MediaDownloads();
    MediaDownloads(const MediaDownloads&) = delete;
    MediaDownloads& operator=(const MediaDownloads&) = delete;

    // Downloads `url` (one that isFetchableURL) to `destination` and then calls `completion` on the main
    // queue, unless a download under `key` is already running: then `completion` waits for that one.
    // Completions of one key run in the order they were given. After endAll nothing starts, and the
    // completion is never called.
    void start(const std::string& key, const std::string& url, const std::filesystem::path& destination,
               const RemoteMediaSettings& settings, Completion completion);
    bool isRunning(const std::string& key) const { return running_.count(key) != 0; }
    // How soon the show needs each key (lower first); a free turn goes to the running download
    // needed soonest, downloads of unranked keys after ranked ones in the order started. Applies to
    // running downloads and to those started later.
    void setRanks(std::map<std::string, int> ranks);
    // Used by the downloads started from now on.
    void setRoomMaker(RoomMaker makeRoom) { makeRoom_ = std::move(makeRoom); }
    // The pauses taken between the failing tries of `key` since it last came or its pauses were
    // forgotten: each download of it pauses longer than the one before, up to the longest.
    int pausesTaken(const std::string& key) const;
    // The next download of `key` pauses the shortest again (its host was heard from anew).
    void forgetPauses(const std::string& key) { pausesTaken_.erase(key); }
    void forgetAllPauses() { pausesTaken_.clear(); }
    // Stops the download of `key` (nothing needs it any more); its completions are never called.
    void cancel(const std::string& key);
    // Stops every download; their completions are never called. Their workers end soon after
    // (stopping a transfer takes a moment) and are joined as they end, or when this object goes.
    void cancelAll();
    // Stops every download, as cancelAll, and waits for their workers to end; none starts after.
    void endAll();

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
    // Starts a download of `key` as `like` (its source, destination and tries), or adds `completion`
    // to the one running.
    void launch(const std::string& key, const Job& like, Completion completion);
    // Main queue, once `job`'s worker has posted its outcome.
    void ended(const std::string& key, const std::shared_ptr<Job>& job,
               const std::optional<MediaLoadError>& error);

    std::map<std::string, Waiting> running_;
    std::map<std::string, int> ranks_;
    std::map<std::string, int> pausesTaken_;
    RoomMaker makeRoom_;
    // Every worker not yet joined, cancelled ones included.
    std::vector<Worker> workers_;
    bool ended_ = false;
    // Outcomes that arrive after this object is gone find it expired.
    std::shared_ptr<MediaDownloads*> self_ = std::make_shared<MediaDownloads*>(this);
};

} // namespace tandrel

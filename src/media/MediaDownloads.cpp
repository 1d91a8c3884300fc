#include "media/MediaDownloads.h"

#include "media/DownloadTurns.h"
#include "media/FailureRetries.h"
#include "media/FreeSpaceEviction.h"
#include "media/HTTPFetch.h"
#include "media/RemoteMediaBase.h"
#include "media/SpaceCheckedBuffer.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/Topic.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tandrel {

namespace fs = std::filesystem;

namespace {

// A download's body goes to a hidden file of this prefix beside its destination until complete.
constexpr std::string_view partialFilePrefix = ".download-";

// A client error other than a time-out or a request to slow down is the server's final answer:
// asking again brings the same.
bool isFinalAnswer(long status) {
    return status >= 400 && status < 500 && status != 408 && status != 425 && status != 429;
}

// A server too busy to answer now that said when to ask again: its wait, not under a second, and
// not over ten minutes (a date far off, or a clock far off, would hold the file for good).
std::optional<double> busyWait(const HTTPResumePoint& answer) {
    if ((answer.status != 503 && answer.status != 429) || !answer.retryAfter)
        return std::nullopt;
    return std::clamp(*answer.retryAfter, 1.0, 600.0);
}

// The bytes of the media files held in `folder`, partial ones aside, but for `except`.
std::uint64_t otherMediaBytes(const fs::path& folder, const fs::path& except) {
    std::uint64_t bytes = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code unread;
        if (it->path() != except && !it->path().filename().string().starts_with('.') &&
            it->is_regular_file(unread))
            bytes += it->file_size(unread);
    }
    return bytes;
}

// Why a download alone on its volume found no room: the media held beside it, or a volume too small
// for the file and the reserve kept for the player's own files (its saved state) whatever gave way.
std::string noRoomReason(const fs::path& destination, std::uint64_t bytes) {
    const std::string name = destination.filename().string();
    const std::uint64_t held = otherMediaBytes(destination.parent_path(), destination);
    std::error_code error;
    const std::optional<std::uint64_t> available =
        FreeSpaceEviction::availableBytes(destination.parent_path(), error);
    const std::uint64_t needed = bytes + SpaceCheckedBuffer::reserve;
    if (held > 0 && (error || !available || *available + held >= needed))
        return "No space left on the volume for " + name + " beside the media needed sooner";
    auto mebibytes = [](std::uint64_t count) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f MiB", double(count) / (1 << 20));
        return std::string(text);
    };
    return "No space left on the volume for " + name + ": it needs " + mebibytes(bytes) + " and " +
           mebibytes(SpaceCheckedBuffer::reserve) + " kept free for the player's own files, more than the " +
           (available && !error ? mebibytes(*available + held) : std::string("space")) +
           " the volume has for media";
}

} // namespace

struct MediaDownloads::Job : DownloadTurn {
    std::string url;
    fs::path destination;
    double timeout;
    int retries;
    double longestPause;
    // The pauses taken between failing tries of this file, by downloads before this one too.
    int pausesTaken = 0;
    RoomMaker makeRoom;
    // The rank it found no room for, when that ended it (nothing gave way for a better one); -1
    // when it ended otherwise.
    std::atomic<int> refusedRank{-1};

    // One try: the body goes to `partial`, after what `resume` says it holds of it; none on success,
    // else the error. `noRoom`: the volume had no room for it, even after what is needed later gave
    // way; `roomHeld`: part of that room is still held by files that gave way but are not yet closed;
    // `roomRank`: the rank that room was made for last.
    // `length`: of the body, when its answer told it.
    std::optional<MediaLoadError> fetch(const fs::path& partial, HTTPResumePoint& resume, bool& noRoom,
                                        bool& roomHeld, int& roomRank, std::uint64_t& length) const {
        if (resume.validator.empty())
            resume.bytes = 0;
        auto mode = std::ios::binary | std::ios::out | (resume.bytes > 0 ? std::ios::in : std::ios::trunc);
        // Made here, not where the download was asked for: a clean of the cache removes the folder,
        // and the main thread never waits on the cache's volume.
        std::error_code folderError;
        fs::create_directories(partial.parent_path(), folderError);
        errno = 0;
        std::fstream out(partial, mode);
        out.seekp(static_cast<std::streamoff>(resume.bytes));
        std::optional<MediaLoadError> error;
        if (!out)
            error = MediaLoadError{MediaLoadError::Kind::failedCopy,
                                   errno ? std::error_code(errno, std::generic_category()).message()
                                         : std::string("Cannot open it")};
        else {
            const fs::path folder = partial.parent_path();
            SpaceCheckedBuffer checked(*out.rdbuf(), folder, [&](std::uint64_t bytes) {
                // While others write, what they got may be what fills the volume, and gives way
                // first: until this one writes alone, only files no slide needs go. Nor does what
                // the show needs later go while a download needed sooner is on its way to the room.
                DownloadTurns& turns = downloadTurns();
                roomRank = turns.othersTransferring() || turns.awaitsSooner(*this) ? INT_MAX : int(rank);
                if (makeRoom)
                    roomHeld = makeRoom(folder, roomRank, bytes, cancelled);
            });
            std::ostream guarded(&checked);
            // A body whose length is told is refused before its first byte when no room can be
            // made for the whole of it.
            error = fetchHTTP(url, guarded,
                              {.timeout = timeout,
                               .admitBody =
                                   [&](std::uint64_t bytes) {
                                       length = resume.bytes + bytes;
                                       return checked.admit(bytes);
                                   }},
                              cancelled, &resume);
            noRoom = checked.refused();
        }
        if (error && error->kind == MediaLoadError::Kind::failedCopy)
            error->underlying = "Cannot write " + partial.filename().string() + ": " +
                                error->underlying.value_or("no reason given");
        return error;
    }

    // The volume had no room for it: while a download that met a full volume runs, downloads run one
    // at a time. What it got so far goes, so that the one needed soonest has the room it needs,
    // unless it is that one and others wrote meanwhile: it then resumes alone.
    void yieldSpace(const fs::path& partial, HTTPResumePoint& resume, bool crowded) {
        downloadTurns().noteVolumeFull(*this);
        if (crowded && downloadTurns().isMostNeeded(*this))
            return;
        std::error_code ignored;
        fs::remove(partial, ignored);
        resume = {};
    }

    // Puts the whole body in place, still in its turn: the next download's room counts on it.
    std::optional<MediaLoadError> store(const fs::path& partial, const HTTPResumePoint& resume) const {
        std::error_code ignored;
        fs::resize_file(partial, resume.bytes, ignored); // a whole body shorter than a part before it
        std::optional<MediaLoadError> error;
        // An existing file of that name (another container's download) stays; ours is dropped.
        if (::link(partial.c_str(), destination.c_str()) != 0 && errno != EEXIST)
            error = MediaLoadError{MediaLoadError::Kind::failedCopy,
                                   std::error_code(errno, std::generic_category()).message()};
        fs::remove(partial, ignored);
        return error;
    }

    std::optional<MediaLoadError> run() {
        DownloadTurns& turns = downloadTurns();
        // Entered where it was asked for (launch).
        struct Leave {
            DownloadTurns& turns;
            DownloadTurn& turn;
            ~Leave() { turns.leave(turn); }
        } leave{turns, *this};
        fs::path partial =
            destination.parent_path() / (std::string(partialFilePrefix) + randomIdentifier(12));
        std::optional<MediaLoadError> error;
        // A try cut short leaves what it got; the next asks for the rest.
        HTTPResumePoint resume;
        bool pauseFirst = false;
        bool pauseForRoom = false; // the try before found no room, which the hosts do not bring
        for (int attempt = 0; attempt <= std::max(retries, 0);) {
            if (pauseFirst &&
                !turns.pause(*this, FailureRetries::pause(pausesTaken++, longestPause), pauseForRoom))
                break;
            if (!turns.acquire(*this))
                break;
            const std::uint64_t releasesBefore = turns.releases();
            bool noRoom = false;
            bool roomHeld = false;
            int roomRank = int(rank);
            std::uint64_t length = 0;
            error = fetch(partial, resume, noRoom, roomHeld, roomRank, length);
            const bool crowded = noRoom && (turns.othersTransferring() || turns.releases() != releasesBefore);
            // What it got goes before the next download's turn, which needs the room.
            const bool whole = !error && !noRoom && !cancelled;
            if (noRoom)
                yieldSpace(partial, resume, crowded);
            else if (whole)
                error = store(partial, resume);
            turns.release();
            if (error && error->kind == MediaLoadError::Kind::failedDownload && isFinalAnswer(resume.status))
                error->finalAnswer = true;
            if (whole || !error || cancelled || error->finalAnswer)
                break;
            // Not a failure: the server asked for the wait, and said it would answer then. The wait
            // is not cut short by hearing from the hosts, as it is what this host asked.
            if (const std::optional<double> wait = busyWait(resume)) {
                if (!turns.pause(*this, *wait, true))
                    break;
                pauseFirst = false;
                continue;
            }
            // A volume that refuses the write for another reason than room (read-only, not ours)
            // refuses the next try alike: the failure is told at once, and its container asks
            // again later.
            if (!noRoom && error->kind == MediaLoadError::Kind::failedCopy)
                break;
            // Not a try of its own either when the show moved meanwhile and needs it sooner now
            // (what it needs later than before may give way), or when it left the room to a
            // download needed sooner: the turns hold it until that one has had its own.
            if (noRoom && (crowded || int(rank) < roomRank)) {
                // Not a try of its own: its next turn comes alone.
                pauseFirst = false;
                continue;
            }
            if (noRoom) {
                error->underlying = noRoomReason(destination, std::max(length, resume.bytes));
                error->forWantOfRoom = true;
                // Alone, and all that is needed later gave way: another try finds no more room
                // until what the show needs changes, unless files that gave way still hold it.
                if (!roomHeld) {
                    refusedRank = roomRank;
                    break;
                }
            }
            ++attempt;
            pauseFirst = true;
            pauseForRoom = noRoom;
        }
        std::error_code ignored;
        fs::remove(partial, ignored);
        // Told once per download, however often it was tried: a full cache volume is otherwise
        // seen only as media that fail to load.
        if (error && error->kind == MediaLoadError::Kind::failedCopy && !cancelled)
            logTopic(Topic::mediaContainer, "Failed storing", destination.filename().string() + ":",
                     error->underlying.value_or("no reason given"));
        return error;
    }
};

// The turns are made before any downloads object, so that at exit they go after all of them: a
// process-wide container's downloads cancel their workers' turns as they go.
MediaDownloads::MediaDownloads() {
    downloadTurns();
}

MediaDownloads::~MediaDownloads() {
    endAll();
}

void MediaDownloads::endAll() {
    ended_ = true;
    cancelAll();
    for (Worker& worker : workers_)
        worker.thread.join();
    workers_.clear();
}

void MediaDownloads::start(const std::string& key, const std::string& url, const fs::path& destination,
                           const RemoteMediaSettings& settings, Completion completion) {
    Job like;
    like.url = url;
    like.destination = destination;
    like.timeout = settings.fileTransferTimeout < 1 ? 1e9 : settings.fileTransferTimeout;
    like.retries = settings.fileTransferRetries;
    like.longestPause = settings.longestRetryPause;
    launch(key, like, std::move(completion));
}

void MediaDownloads::launch(const std::string& key, const Job& like, Completion completion) {
    if (ended_)
        return;
    auto found = running_.find(key);
    if (found != running_.end()) {
        found->second.completions.push_back(std::move(completion));
        return;
    }
    auto job = std::make_shared<Job>();
    job->url = like.url;
    job->destination = like.destination;
    job->timeout = like.timeout;
    job->retries = like.retries;
    job->longestPause = like.longestPause;
    job->pausesTaken = pausesTaken(key);
    job->makeRoom = makeRoom_;
    auto ranked = ranks_.find(key);
    if (ranked != ranks_.end())
        job->rank = ranked->second;
    running_[key] = Waiting{job, {std::move(completion)}};
    // Known to the turns before its worker runs: a download needed later, whose worker ran first,
    // does not take the room this one needs.
    downloadTurns().enter(*job);

    std::weak_ptr<MediaDownloads*> owner = self_;
    workers_.push_back({job, std::thread([owner, key, job] {
                            std::optional<MediaLoadError> error = job->run();
                            // At the program's end the main queue may be gone before this object.
                            postToMainQueue([owner, key, job, error] {
                                if (auto downloads = owner.lock())
                                    (*downloads)->ended(key, job, error);
                            });
                        })});
}

void MediaDownloads::ended(const std::string& key, const std::shared_ptr<Job>& job,
                           const std::optional<MediaLoadError>& error) {
    auto worker =
        std::find_if(workers_.begin(), workers_.end(), [&](const Worker& w) { return w.job == job; });
    if (worker != workers_.end()) {
        // It has posted this: what is left of it takes no time.
        worker->thread.join();
        workers_.erase(worker);
    }
    if (job->cancelled)
        return;
    auto found = running_.find(key);
    if (found == running_.end() || found->second.job != job)
        return;
    std::vector<Completion> completions = std::move(found->second.completions);
    running_.erase(found);
    if (error)
        pausesTaken_[key] = job->pausesTaken;
    else
        pausesTaken_.erase(key);
    // The show moved on while the outcome was on its way and needs the file sooner now than when
    // it found no room: what it needs later than before may give way, so it is tried again.
    if (error && job->refusedRank >= 0 && job->rank < job->refusedRank) {
        for (Completion& completion : completions)
            launch(key, *job, std::move(completion));
        return;
    }
    for (const Completion& completion : completions)
        completion(error);
}

int MediaDownloads::pausesTaken(const std::string& key) const {
    auto found = pausesTaken_.find(key);
    return found == pausesTaken_.end() ? 0 : found->second;
}

void MediaDownloads::cancelAll() {
    for (auto& [key, waiting] : running_)
        waiting.job->cancelled = true;
    running_.clear();
    downloadTurns().changed();
}

void MediaDownloads::cancel(const std::string& key) {
    auto found = running_.find(key);
    if (found == running_.end())
        return;
    found->second.job->cancelled = true;
    running_.erase(found);
    downloadTurns().changed();
}

void MediaDownloads::setRanks(std::map<std::string, int> ranks) {
    ranks_ = std::move(ranks);
    for (auto& [key, waiting] : running_) {
        auto ranked = ranks_.find(key);
        waiting.job->rank = ranked == ranks_.end() ? INT_MAX : ranked->second;
    }
    downloadTurns().changed();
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

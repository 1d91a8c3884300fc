// The order in which a container's downloads run, what stops them when nothing needs them any more,
// and what a full cache volume may take from the cache: what the show needs later than a download
// gives way to it.
#include "media/MediaContainer.h"

#include "media/FreeSpaceEviction.h"
#include "media/MediaDownloads.h"
#include "media/MediaNaming.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/Topic.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <set>
#include <thread>
#include <utility>

#include <sys/stat.h>

namespace tandrel {

namespace fs = std::filesystem;

namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

std::optional<FileIdentity> identity(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

// The files this process holds open (the clip on screen, those made ready for the slides beside
// it): deleting one frees none of its room until it is closed.
std::set<FileIdentity> openFiles() {
    std::set<FileIdentity> open;
    std::error_code error;
    for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error))
        if (auto file = identity(it->path()))
            open.insert(*file);
    return open;
}

} // namespace

struct MediaContainer::CacheRanks {
    std::mutex mutex;
    // How soon the show needs each file of the folder (lower first); files not listed, none.
    std::map<std::string, int> ranks;
    // Files deleted to make room, until the slides near the current one change: asked for again
    // meanwhile, they would only find the same want of room.
    std::set<std::string> gaveWay;
    // The room of files deleted while the process held them open, until a try after their close.
    std::map<FileIdentity, std::uint64_t> heldRoom;

    // Deletes the folder's files needed later than `rank` (those needed by no slide first, oldest
    // first; then the latest needed first) until `bytes` are available; nothing when all of them
    // would not make that room. Files being downloaded (hidden partial files) stay. A file the
    // process holds open (a clip made ready for a slide beside the one on screen) frees its room
    // only once closed: the player is told to let go of what gave way, and the room is waited for a
    // while. Returns whether the room is still held then by files not yet closed: it comes later.
    bool makeRoom(const fs::path& folder, int rank, std::uint64_t bytes, const std::atomic<bool>& cancelled) {
        struct Candidate {
            std::int64_t neededAt; // later is larger; needed by no slide, larger than all
            fs::file_time_type written;
            fs::path path;
            std::uint64_t size; // of a file; a folder's counts as none
            std::optional<FileIdentity> openFile;
        };
        std::vector<Candidate> candidates;
        const std::set<FileIdentity> open = openFiles();
        std::uint64_t heldOpen = 0; // the room of deleted files still open, or closed since the last try
        {
            std::lock_guard lock(mutex);
            // A file closed since it gave way is counted once more: the volume may show its room
            // free only a while after the close (a journal's commit), and this try waits for it.
            for (const auto& [file, size] : heldRoom)
                heldOpen += size;
            std::erase_if(heldRoom, [&](const auto& held) { return !open.contains(held.first); });
            std::error_code error;
            for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
                const std::string name = it->path().filename().string();
                auto ranked = ranks.find(name);
                const std::int64_t neededAt =
                    ranked == ranks.end() ? std::int64_t(INT_MAX) + 1 : std::int64_t(ranked->second);
                std::error_code unread;
                const auto file = identity(it->path());
                if (!name.starts_with('.') && neededAt > rank)
                    candidates.push_back({neededAt, it->last_write_time(unread), it->path(),
                                          it->is_regular_file(unread) ? it->file_size(unread) : 0,
                                          file && open.contains(*file) ? file : std::nullopt});
            }
        }
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return a.neededAt != b.neededAt ? a.neededAt > b.neededAt : a.written < b.written;
        });
        std::uint64_t freeable = 0;
        for (const Candidate& candidate : candidates)
            freeable += candidate.size;
        std::error_code unread;
        const std::optional<std::uint64_t> before = FreeSpaceEviction::availableBytes(folder, unread);
        if (!unread && before && *before + heldOpen + freeable < bytes)
            return false;
        for (const Candidate& candidate : candidates) {
            std::error_code error;
            const std::optional<std::uint64_t> available = FreeSpaceEviction::availableBytes(folder, error);
            if (error || !available || *available + heldOpen >= bytes)
                break;
            // The show may have moved since the files were listed: what is needed sooner now stays.
            if (neededSooner(candidate.path.filename().string(), rank))
                continue;
            std::error_code removal;
            fs::remove_all(candidate.path, removal);
            if (removal)
                logTopic(Topic::mediaContainer, "Failed to make free space:", removal.message());
            else {
                logTopic(Topic::mediaContainer, "Evicted", candidate.path.filename().string(),
                         "to make room for a download");
                std::lock_guard lock(mutex);
                gaveWay.insert(candidate.path.filename().string());
                if (candidate.openFile) {
                    heldOpen += candidate.size;
                    heldRoom.emplace(*candidate.openFile, candidate.size);
                }
            }
        }
        return heldOpen > 0 && !awaitRoom(folder, bytes, cancelled);
    }

    bool neededSooner(const std::string& name, int rank) {
        std::lock_guard lock(mutex);
        auto ranked = ranks.find(name);
        return ranked != ranks.end() && ranked->second <= rank;
    }

    // Tells the players that files gave way, so that they let go of them, and waits a while for
    // their room to come free; whether it came.
    static bool awaitRoom(const fs::path& folder, std::uint64_t bytes, const std::atomic<bool>& cancelled) {
        postToMainQueue([] {
            NotificationCenter::defaultCenter().post(mediaAvailabilityDidChangeNotification, nullptr);
        });
        const auto deadline = std::chrono::steady_clock::now() + roomWait;
        for (;;) {
            std::error_code error;
            const std::optional<std::uint64_t> available = FreeSpaceEviction::availableBytes(folder, error);
            const bool came = !error && available && *available >= bytes;
            if (came || error || !available || cancelled || std::chrono::steady_clock::now() > deadline)
                return came;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // How long a download waits for the room of files the players still held when they gave way.
    static constexpr std::chrono::seconds roomWait{3};
};

std::string MediaContainer::downloadKey(const std::string& name) {
    return isMediaURL(name) ? cachedFileName(name) : name;
}

bool MediaContainer::isNear(const std::string& name) const {
    const std::string key = downloadKey(name);
    for (const auto& [requester, needed] : neededMedia_)
        if (std::find(needed.keys.begin(), needed.keys.begin() + std::ptrdiff_t(needed.nearCount), key) !=
            needed.keys.begin() + std::ptrdiff_t(needed.nearCount))
            return true;
    return false;
}

bool MediaContainer::gaveWay(const std::string& name) const {
    // A clip near the current slide is fetched again whatever gave way before: the slide on screen
    // is never left waiting while its clip can be stored.
    if (isNear(name))
        return false;
    std::lock_guard lock(cacheRanks_->mutex);
    return cacheRanks_->gaveWay.contains(downloadKey(name));
}

void MediaContainer::installRoomMaker() {
    cacheRanks_ = std::make_shared<CacheRanks>();
    if (cachePolicy_ != CachePolicy::persistent)
        return;
    downloads_->setRoomMaker([ranks = cacheRanks_](const fs::path& folder, int rank, std::uint64_t bytes,
                                                   const std::atomic<bool>& cancelled) {
        return ranks->makeRoom(folder, rank, bytes, cancelled);
    });
}

void MediaContainer::forgetRoomFailuresWhenNearChanges(const NeededMedia& before,
                                                       const std::vector<std::string>& media,
                                                       std::size_t nearCount) {
    const auto near = media.begin() + std::ptrdiff_t(nearCount);
    if (std::equal(media.begin(), near, before.names.begin(),
                   before.names.begin() + std::ptrdiff_t(before.nearCount)))
        return;
    std::lock_guard lock(cacheRanks_->mutex);
    for (auto name = media.begin(); name != near; ++name) {
        cacheRanks_->gaveWay.erase(downloadKey(*name));
        auto recorded = downloadResults_.find(*name);
        if (recorded != downloadResults_.end() && recorded->second.error() &&
            recorded->second.error()->kind == MediaLoadError::Kind::failedCopy) {
            downloadResults_.erase(recorded);
            forgetRetries(*name);
        }
    }
}

void MediaContainer::setNeededMedia(const void* requester, const std::vector<std::string>& media,
                                    std::size_t nearCount) {
    std::set<std::string> listedBefore;
    for (const auto& [each, needed] : neededMedia_)
        listedBefore.insert(needed.keys.begin(), needed.keys.end());
    if (media.empty()) {
        neededMedia_.erase(requester);
    } else {
        NeededMedia& needed = neededMedia_[requester];
        forgetRoomFailuresWhenNearChanges(needed, media, std::min(nearCount, media.size()));
        needed.names = media;
        needed.keys.clear();
        for (const std::string& name : media)
            needed.keys.push_back(downloadKey(name));
        needed.nearCount = std::min(nearCount, needed.keys.size());
    }

    std::map<std::string, int> ranks;
    for (const auto& [each, needed] : neededMedia_) {
        for (std::size_t index = 0; index < needed.keys.size(); ++index) {
            auto [rank, added] = ranks.emplace(needed.keys[index], int(index));
            if (!added)
                rank->second = std::min(rank->second, int(index));
        }
    }
    for (const std::string& key : listedBefore)
        if (ranks.count(key) == 0)
            downloads_->cancel(key);
    // A failure nobody needs any more is forgotten: whoever asks for it later asks anew.
    std::erase_if(downloadResults_, [&](const auto& recorded) {
        const std::string key = downloadKey(recorded.first);
        const bool unneeded =
            !recorded.second.succeeded() && listedBefore.contains(key) && !ranks.contains(key);
        if (unneeded)
            forgetRetries(recorded.first);
        return unneeded;
    });
    // A file's thumbnail and preview go with it.
    std::map<std::string, int> fileRanks = ranks;
    for (const auto& [key, rank] : ranks)
        for (const std::string& extension : derivedExtensions())
            fileRanks.emplace(derivedFileName(key, extension), rank);
    downloads_->setRanks(std::move(ranks));
    std::lock_guard lock(cacheRanks_->mutex);
    cacheRanks_->ranks = std::move(fileRanks);
}

} // namespace tandrel

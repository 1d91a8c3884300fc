/*
 * Frees room on the volume that holds a cache folder by deleting the folder's top-level items in
 * eviction order until the available bytes reach freeSpaceTarget. makeFreeSpace reads the space
 * through the query installed by setSpaceQuery, or through volumeAvailableBytes when that query is
 * empty. It then lists the folder with statx dates and sizes, orders the entries with
 * sortForEviction, and removes them one at a time, reading the space again after each removal. The
 * installed query is process-wide state guarded by queryMutex.
 */
#include "media/FreeSpaceEviction.h"

#include "model/foundation/Topic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cmath>
#include <mutex>

namespace tandrel {

namespace fs = std::filesystem;

namespace {

// Seconds within which two creation dates count as the same time, so that size decides instead.
// Dates 100 s apart go to size; dates 200 s apart go oldest first.
constexpr double sameTimeTolerance = 120.0;
// Length of the runs that are sorted by insertion; the merge widths start here and double (8, 16,
// 32, and so on).
constexpr std::size_t insertionRun = 8;

// When statx fails, the entry keeps only its path; a missing date or size leaves that field empty,
// so goesBefore falls back to its later keys.
FreeSpaceEviction::FileEntry entryFor(const fs::path& item) {
    FreeSpaceEviction::FileEntry entry{.fileURL = item};
    struct statx attributes {};
    if (statx(AT_FDCWD, item.c_str(), AT_SYMLINK_NOFOLLOW, STATX_SIZE | STATX_BTIME, &attributes) != 0)
        return entry;
    if (attributes.stx_mask & STATX_BTIME)
        entry.creationDate =
            static_cast<double>(attributes.stx_btime.tv_sec) + attributes.stx_btime.tv_nsec / 1e9;
    if (attributes.stx_mask & STATX_SIZE)
        entry.fileSize = static_cast<std::int64_t>(attributes.stx_size);
    return entry;
}

std::mutex queryMutex;
// Never destroyed: downloads ask it until the process is gone.
FreeSpaceEviction::SpaceQuery& installedQuery() {
    static FreeSpaceEviction::SpaceQuery& query = *new FreeSpaceEviction::SpaceQuery;
    return query;
}

// Returns a copy taken under the lock, so the caller runs the query without holding queryMutex.
FreeSpaceEviction::SpaceQuery spaceQuery() {
    std::lock_guard lock(queryMutex);
    return installedQuery() ? installedQuery()
                            : FreeSpaceEviction::SpaceQuery(FreeSpaceEviction::volumeAvailableBytes);
}

// The same as available >= freeSpaceTarget: exactly 524,288,000 bytes is enough, and one byte less
// is not.
bool enoughSpace(std::uint64_t available) {
    return available > FreeSpaceEviction::freeSpaceTarget - 1;
}

} // namespace

// f_bavail counts the blocks free to unprivileged users, in units of f_frsize. For example, 1000
// blocks of 4096 bytes give 4,096,000 bytes.
std::optional<std::uint64_t> FreeSpaceEviction::volumeAvailableBytes(const fs::path& path,
                                                                     std::error_code& error) {
    struct statvfs volume {};
    if (statvfs(path.c_str(), &volume) != 0) {
        error = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
}

bool FreeSpaceEviction::goesBefore(const FileEntry& a, const FileEntry& b) {
    if (a.creationDate && b.creationDate && std::abs(*a.creationDate - *b.creationDate) > sameTimeTolerance)
        return *a.creationDate < *b.creationDate;
    if (a.fileSize && b.fileSize)
        return *a.fileSize < *b.fileSize;
    return a.fileURL.native() < b.fileURL.native();
}

void FreeSpaceEviction::sortForEviction(std::vector<FileEntry>& entries) {
    // Insertion sort of short runs, then bottom-up merges: every index stays in range and every loop
    // ends whatever the comparison answers, which std::stable_sort does not promise.
    const std::size_t count = entries.size();
    for (std::size_t start = 0; start < count; start += insertionRun) {
        std::size_t end = std::min(start + insertionRun, count);
        for (std::size_t i = start + 1; i < end; ++i) {
            for (std::size_t j = i; j > start && goesBefore(entries[j], entries[j - 1]); --j)
                std::swap(entries[j], entries[j - 1]);
        }
    }
    std::vector<FileEntry> merged;
    merged.reserve(count);
    // Each pass merges pairs of sorted runs into `merged` and swaps it in; on ties the left
    // element wins, which keeps the sort stable. With 20 entries, width 8 merges [0,16) and copies
    // [16,20), width 16 merges [0,16) with [16,20), and width 32 stops.
    for (std::size_t width = insertionRun; width < count; width *= 2) {
        merged.clear();
        for (std::size_t start = 0; start < count; start += 2 * width) {
            std::size_t middle = std::min(start + width, count);
            std::size_t end = std::min(start + 2 * width, count);
            std::size_t left = start;
            std::size_t right = middle;
            while (left < middle && right < end)
                merged.push_back(std::move(goesBefore(entries[right], entries[left]) ? entries[right++]
                                                                                     : entries[left++]));
            while (left < middle)
                merged.push_back(std::move(entries[left++]));
            while (right < end)
                merged.push_back(std::move(entries[right++]));
        }
        entries.swap(merged);
    }
}

std::optional<std::uint64_t> FreeSpaceEviction::availableBytes(const fs::path& path, std::error_code& error) {
    return spaceQuery()(path, error);
}

void FreeSpaceEviction::setSpaceQuery(SpaceQuery query) {
    std::lock_guard lock(queryMutex);
    installedQuery() = std::move(query);
}

void FreeSpaceEviction::makeFreeSpace(const fs::path& cacheFolder) {
    // Copied once, so every reading in this call uses the same query even if setSpaceQuery runs
    // meanwhile.
    SpaceQuery availableBytes = spaceQuery();
    std::error_code error;
    // A folder that is missing or cannot be examined ends the call without logging.
    if (!fs::exists(fs::symlink_status(cacheFolder, error)))
        return;
    std::optional<std::uint64_t> available = availableBytes(cacheFolder, error);
    if (error || !available) {
        logTopic(Topic::mediaContainer, "Unknown volumeAvailableCapacityKey");
        return;
    }
    std::vector<FileEntry> entries;
    // The listing stops at its first error and keeps the entries gathered so far.
    for (fs::directory_iterator it(cacheFolder, error), end; !error && it != end; it.increment(error))
        entries.push_back(entryFor(it->path()));
    if (enoughSpace(*available))
        return;
    sortForEviction(entries);
    // Stops at the first failed removal or reading, at a reading with no value, or as soon as
    // enough space is free.
    for (const FileEntry& entry : entries) {
        fs::remove_all(entry.fileURL, error);
        if (!error)
            available = availableBytes(cacheFolder, error);
        if (error) {
            logTopic(Topic::mediaContainer, "Failed to make free space:", error.message());
            return;
        }
        if (!available || enoughSpace(*available))
            return;
    }
}

} // namespace tandrel

#pragma once

// Keeps the persistent media cache from filling its disk: when the volume has less than 500 MiB
// available, the cache folder's items are deleted, oldest first, until that much is free again.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

namespace tandrel {

class FreeSpaceEviction {
public:
    static constexpr std::uint64_t freeSpaceTarget = 524'288'000;

    // One top-level item of the cache folder, as the order below sees it.
    struct FileEntry {
        std::optional<double> creationDate; // seconds since the Unix epoch
        std::optional<std::int64_t> fileSize;
        std::filesystem::path fileURL;
    };

    // Bytes available to the user on the volume holding a path; sets `error` when unreadable.
    using SpaceQuery =
        std::function<std::optional<std::uint64_t>(const std::filesystem::path&, std::error_code&)>;
    static std::optional<std::uint64_t> volumeAvailableBytes(const std::filesystem::path& path,
                                                             std::error_code& error);

    // Oldest first; items created within two minutes of each other smallest first; items without
    // dates or sizes by path. Not transitive, so sorting must cope with inconsistent answers.
    static bool goesBefore(const FileEntry& a, const FileEntry& b);
    // Stable, in bounds and finite whatever goesBefore answers.
    static void sortForEviction(std::vector<FileEntry>& entries);

    // Bytes available on the volume holding a path, read through the installed query.
    static std::optional<std::uint64_t> availableBytes(const std::filesystem::path& path,
                                                       std::error_code& error);

    // Replaces where the available space is read (tests give figures of their own); an empty query
    // returns to volumeAvailableBytes.
    static void setSpaceQuery(SpaceQuery query);

    // Never throws; failures are logged. A missing folder is no failure.
    static void makeFreeSpace(const std::filesystem::path& cacheFolder);
};

} // namespace tandrel

#pragma once

// Copies of media files that share their data with the original where the file system allows, so
// that saving a document with gigabytes of video takes moments and no extra disk space.

#include <atomic>
#include <filesystem>

namespace tandrel {

enum class FileSharing {
    // Reflink (FICLONE) or a full copy: the copy never changes with the original. For files that
    // come from outside the application, which their owner may still edit in place.
    copyOnWrite,
    // A hard link first: for files the application itself holds, which it never writes in place.
    hardLinkAllowed,
};

// Whether `item` is something media copying handles: a regular file or a folder, not followed
// through a symbolic link (a link in a package could otherwise expose any file of the user).
bool isCopyableMediaItem(const std::filesystem::path& item);

// Copies the regular file or folder `source` to `target`, which must not exist yet (an existing
// target fails with std::errc::file_exists). Folders are copied entry by entry; modification times
// are kept. Throws std::filesystem::filesystem_error; a failed copy leaves no partial target file.
// Once `cancelled` is set, a copy under way stops within a bounded number of bytes and fails with
// std::errc::operation_canceled: an owner that goes never waits for gigabytes to be copied.
void cloneItem(const std::filesystem::path& source, const std::filesystem::path& target, FileSharing sharing,
               const std::atomic<bool>* cancelled = nullptr);

// Whether two regular files hold the same bytes as far as their identities tell, without reading
// them: they are one file, or one is a whole copy this process made of the other (cloneItem) and
// both still have the device, file number, size and modification time they had right after it. A
// write changes a file's modification time, so a file written since is never taken for its copy;
// a copy whose source had been written within the last seconds is not remembered, as such a write
// and the next may share one time stamp. False whenever in doubt.
bool knownSameBytes(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace tandrel

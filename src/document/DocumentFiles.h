#pragma once
// Reading and writing the files of documents.
//
// Saving without a window in which the show is half written: the new version of a file or package
// is written beside the old one, flushed to the disk, and swapped in with one rename, so that the
// destination always holds either the complete old version or the complete new one. A crash or a
// full disk leaves at most a hidden unfinished sibling, never a damaged document.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

namespace tandrel {

// Runs `write` with a fresh path beside `destination` (nothing exists there yet), then makes what
// it wrote the destination: exchanged with the old version where the file system can
// (renameat2 RENAME_EXCHANGE), else through a backup name, and the old version is deleted. When
// `write` or the swap fails, the new version is deleted, the destination is as it was, and the
// error is thrown on. Throws std::filesystem::filesystem_error, or what `write` throws.
void replaceAtomically(const std::filesystem::path& destination,
                       const std::function<void(const std::filesystem::path& staging)>& write);

// Writes `bytes` as a new file at `path` and flushes it to the disk.
// Throws std::filesystem::filesystem_error.
void writeNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The whole file, refused when larger than `maximumBytes` (a damaged or foreign file is not read
// into memory). Throws DocumentError (unreadable) naming the file.
std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path, std::uintmax_t maximumBytes);

} // namespace tandrel

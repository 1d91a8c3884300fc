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

// Mends what a save stopped by a crash or a kill left beside `destination`: when no version stands
// there but one was moved aside, the complete new version of that save (or else the old one) is put
// back; then the hidden leftovers of stopped saves are removed. Saves running in this process are
// left alone. Runs before every save; readers run it before reading. Failures are only logged.
void recoverInterruptedSave(const std::filesystem::path& destination);

// Moves `source` to `destination` (which must not exist) on another file system, as a platform
// move does: copied beside the destination, flushed, renamed into place, then the source removed.
// Throws std::filesystem::filesystem_error; on failure the source stays and nothing is left at the
// destination.
void moveAcrossFileSystems(const std::filesystem::path& source, const std::filesystem::path& destination);

// Whether anything stands at `path`, a dangling symbolic link included.
bool itemExists(const std::filesystem::path& path);

// Absolute, with its symbolic links followed where it exists, and without a trailing separator: the
// same place reached by the same folders always reads the same.
std::filesystem::path placeOf(const std::filesystem::path& path);
// What `path` names, without a trailing separator, through its own symbolic links where it is one: a
// save replaces what a link names, never the link (which would leave the linked show behind).
std::filesystem::path linkedItem(const std::filesystem::path& path);
// Whether both name the same place on disk: where both exist, the same file whatever the spelling
// (a second mount of a folder, another case on a volume that ignores it), else the same placeOf.
bool samePlace(const std::filesystem::path& a, const std::filesystem::path& b);
// Whether `place` lies inside `folder` (at any depth), as samePlace tells folders apart.
bool liesWithin(const std::filesystem::path& place, const std::filesystem::path& folder);

// Tests: `watch` hears each path that itemExists, placeOf, linkedItem, samePlace, liesWithin and the
// package checks of ShowPackage.h are asked to look at, on the thread that asks; none hears nothing.
void setFileLookWatch(std::function<void(const std::filesystem::path&)> watch);
// Tells the watch of a look at `path`.
void noteFileLook(const std::filesystem::path& path);

// Writes `bytes` as a new file at `path` and flushes it to the disk.
// Throws std::filesystem::filesystem_error.
void writeNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The whole file, refused when larger than `maximumBytes` (a damaged or foreign file is not read
// into memory). Throws DocumentError (unreadable) naming the file.
std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path, std::uintmax_t maximumBytes);

} // namespace tandrel

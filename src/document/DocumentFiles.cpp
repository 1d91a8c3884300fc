#include "document/DocumentFiles.h"

#include "document/DocumentError.h"
#include "media/FileCloning.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/Topic.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tandrel {

namespace {

[[noreturn]] void throwErrno(const char* what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    Descriptor(const fs::path& path, int flags, mode_t mode = 0)
        : fd_(::open(path.c_str(), flags | O_CLOEXEC, mode)) {
        if (fd_ < 0)
            throwErrno("cannot open", path);
    }
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, so that a failing close (delayed write errors on some file systems) is seen.
    void close(const fs::path& path) {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            throwErrno("cannot write", path);
    }

private:
    int fd_;
};

void syncItem(const fs::path& path, bool directory) {
    Descriptor descriptor(path, (directory ? O_DIRECTORY : 0) | O_RDONLY);
    if (::fsync(descriptor.get()) != 0)
        throwErrno("cannot flush", path);
}

// Every file and folder of what was written, so the rename never publishes data still in memory.
void syncTree(const fs::path& root) {
    if (!fs::is_directory(fs::symlink_status(root))) {
        syncItem(root, false);
        return;
    }
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        auto status = item.symlink_status();
        if (fs::is_regular_file(status))
            syncItem(item.path(), false);
        else if (fs::is_directory(status))
            syncItem(item.path(), true);
    }
    syncItem(root, true);
}

// The hidden siblings of a save in progress: the new version is written as ".<name>.saving-<id>",
// and where the file system cannot exchange two entries the old one is moved aside as
// ".<name>.replaced-<id>" with the same id.
constexpr std::string_view savingPurpose = "saving", replacedPurpose = "replaced";

std::string siblingPrefix(const fs::path& destination, std::string_view purpose) {
    return "." + destination.filename().string() + "." + std::string(purpose) + "-";
}

fs::path sibling(const fs::path& destination, std::string_view purpose, const std::string& id) {
    return destination.parent_path() / (siblingPrefix(destination, purpose) + id);
}

// Stagings of the saves running in this process, which a recovery leaves alone.
std::mutex stagingsMutex;
std::set<fs::path> activeStagings;

class ActiveStaging {
public:
    explicit ActiveStaging(fs::path staging) : staging_(std::move(staging)) {
        std::lock_guard lock(stagingsMutex);
        activeStagings.insert(staging_);
    }
    ~ActiveStaging() {
        std::lock_guard lock(stagingsMutex);
        activeStagings.erase(staging_);
    }
    ActiveStaging(const ActiveStaging&) = delete;
    ActiveStaging& operator=(const ActiveStaging&) = delete;

private:
    fs::path staging_;
};

bool isActiveStaging(const fs::path& path) {
    std::lock_guard lock(stagingsMutex);
    return activeStagings.count(path) != 0;
}

void removeQuietly(const fs::path& path) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error)
        logTopic(Topic::documentIO, "cannot remove", path.string(), error.message());
}

// Puts `staging` at `destination`; the old version, if any, ends up at the returned path.
std::optional<fs::path> swapIn(const fs::path& staging, const fs::path& destination, const std::string& id) {
    if (!itemExists(destination)) {
        if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
            return std::nullopt;
        if (errno != EINVAL && errno != ENOSYS)
            throwErrno("cannot save", destination);
        if (::rename(staging.c_str(), destination.c_str()) != 0)
            throwErrno("cannot save", destination);
        return std::nullopt;
    }
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) == 0)
        return staging;
    if (errno != EINVAL && errno != ENOSYS)
        throwErrno("cannot save", destination);
    // No exchange on this file system: two renames, the old version moved back when the second
    // fails.
    fs::path backup = sibling(destination, replacedPurpose, id);
    if (::rename(destination.c_str(), backup.c_str()) != 0)
        throwErrno("cannot save", destination);
    if (::rename(staging.c_str(), destination.c_str()) != 0) {
        int error = errno;
        ::rename(backup.c_str(), destination.c_str());
        errno = error;
        throwErrno("cannot save", destination);
    }
    return backup;
}

// The id of a hidden sibling of `destination` made for `purpose`, if `name` is one.
std::optional<std::string> siblingId(const fs::path& destination, std::string_view purpose,
                                     const std::string& name) {
    const std::string prefix = siblingPrefix(destination, purpose);
    if (!name.starts_with(prefix) || name.size() == prefix.size())
        return std::nullopt;
    return name.substr(prefix.size());
}

} // namespace

void recoverInterruptedSave(const fs::path& destination) {
    const fs::path parent = destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
    std::map<std::string, fs::path> saving, replaced;
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (auto id = siblingId(destination, savingPurpose, name); id && !isActiveStaging(it->path()))
            saving.emplace(*id, it->path());
        else if (auto id = siblingId(destination, replacedPurpose, name))
            replaced.emplace(*id, it->path());
    }
    if (saving.empty() && replaced.empty())
        return;
    if (!itemExists(destination) && !replaced.empty()) {
        // A save stopped between its two renames. The old version is moved aside only once the new
        // one is complete and on the disk, so the new one of that save is put in place, or else the
        // old one back.
        const auto& [id, old] = *replaced.rbegin();
        auto complete = saving.find(id);
        const fs::path& restored = complete != saving.end() ? complete->second : old;
        if (::rename(restored.c_str(), destination.c_str()) == 0) {
            logTopic(LogLevel::info, Topic::documentIO, "put back", restored.string(), "as",
                     destination.string());
            if (complete != saving.end())
                saving.erase(complete);
            else
                replaced.erase(id);
        } else {
            logTopic(Topic::documentIO, "cannot put back", restored.string(), std::strerror(errno));
        }
    }
    if (!itemExists(destination))
        return; // nothing is removed while no version stands at the destination
    for (const auto& leftovers : {saving, replaced}) {
        for (const auto& [id, path] : leftovers) {
            logTopic(LogLevel::info, Topic::documentIO, "removing what an interrupted save left",
                     path.string());
            removeQuietly(path);
        }
    }
}

namespace {

std::mutex fileLookWatchMutex;
std::function<void(const fs::path&)> fileLookWatch;

} // namespace

void setFileLookWatch(std::function<void(const fs::path&)> watch) {
    std::lock_guard lock(fileLookWatchMutex);
    fileLookWatch = std::move(watch);
}

void noteFileLook(const fs::path& path) {
    std::lock_guard lock(fileLookWatchMutex);
    if (fileLookWatch)
        fileLookWatch(path);
}

fs::path placeOf(const fs::path& path) {
    noteFileLook(path);
    std::error_code error;
    fs::path place = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error)
        place = fs::absolute(path, error).lexically_normal();
    return place.has_filename() ? place : place.parent_path();
}

fs::path linkedItem(const fs::path& path) {
    noteFileLook(path);
    const fs::path item = path.has_filename() ? path : path.parent_path();
    std::error_code error;
    return fs::is_symlink(item, error) ? placeOf(item) : item;
}

bool samePlace(const fs::path& a, const fs::path& b) {
    noteFileLook(a);
    noteFileLook(b);
    std::error_code error;
    return fs::equivalent(a, b, error) || placeOf(a) == placeOf(b);
}

bool liesWithin(const fs::path& place, const fs::path& folder) {
    noteFileLook(place);
    noteFileLook(folder);
    // The folders above a place are placed already: the folder's own place is taken once.
    const fs::path outer = placeOf(folder);
    std::error_code error;
    for (fs::path above = placeOf(place).parent_path(); above != above.parent_path();
         above = above.parent_path())
        if (above == outer || fs::equivalent(above, folder, error))
            return true;
    return false;
}

void moveAcrossFileSystems(const fs::path& source, const fs::path& destination) {
    if (itemExists(destination))
        throw fs::filesystem_error("cannot move", destination, std::make_error_code(std::errc::file_exists));
    replaceAtomically(destination,
                      [&](const fs::path& staging) { cloneItem(source, staging, FileSharing::copyOnWrite); });
    std::error_code error;
    fs::remove_all(source, error);
    if (error)
        logTopic(Topic::documentIO, "moved, but cannot remove", source.string(), error.message());
}

void writeNewFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
    Descriptor file(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throwErrno("cannot write", path);
        written += std::size_t(count);
    }
    if (::fsync(file.get()) != 0)
        throwErrno("cannot flush", path);
    file.close(path);
}

std::vector<std::uint8_t> readWholeFile(const fs::path& path, std::uintmax_t maximumBytes) {
    const std::string name = "“" + path.filename().string() + "”";
    std::error_code error;
    std::uintmax_t size = fs::file_size(path, error);
    if (error)
        throw DocumentError(DocumentError::Code::unreadable,
                            "The file " + name + " could not be read: " + error.message() + ".");
    if (size > maximumBytes)
        throw DocumentError(DocumentError::Code::unreadable, "The file " + name + " is too large.");
    std::vector<std::uint8_t> bytes(size);
    std::ifstream stream(path, std::ios::binary);
    if (!stream.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)) || stream.peek() != EOF)
        throw DocumentError(DocumentError::Code::unreadable,
                            "The file " + name + " could not be read, or it changed while being read.");
    return bytes;
}

void replaceAtomically(const fs::path& destination,
                       const std::function<void(const fs::path& staging)>& write) {
    fs::path target = destination.filename().empty() ? destination.parent_path() : destination;
    fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    fs::create_directories(parent);
    target = parent / target.filename();
    recoverInterruptedSave(target);
    const std::string id = randomIdentifier(7);
    fs::path staging = sibling(target, savingPurpose, id);
    ActiveStaging active(staging);
    std::optional<fs::path> old;
    try {
        write(staging);
        syncTree(staging);
        old = swapIn(staging, target, id);
    } catch (...) {
        removeQuietly(staging);
        throw;
    }
    // The new version is in place: what follows cannot undo the save, so it only logs.
    try {
        syncItem(parent, true);
    } catch (const fs::filesystem_error& error) {
        logTopic(Topic::documentIO, error.what());
    }
    if (old)
        removeQuietly(*old);
}

bool itemExists(const fs::path& path) {
    noteFileLook(path);
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

} // namespace tandrel

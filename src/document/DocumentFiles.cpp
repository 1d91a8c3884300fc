#include "document/DocumentFiles.h"

#include "document/DocumentError.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/Topic.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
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

fs::path sibling(const fs::path& destination, std::string_view purpose) {
    return destination.parent_path() /
           ("." + destination.filename().string() + "." + std::string(purpose) + "-" + randomIdentifier(7));
}

bool itemExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

void removeQuietly(const fs::path& path) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error)
        logTopic(Topic::documentIO, "cannot remove", path.string(), error.message());
}

// Puts `staging` at `destination`; the old version, if any, ends up at the returned path.
std::optional<fs::path> swapIn(const fs::path& staging, const fs::path& destination) {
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
    fs::path backup = sibling(destination, "replaced");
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

} // namespace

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
    fs::path staging = sibling(target, "saving");
    std::optional<fs::path> old;
    try {
        write(staging);
        syncTree(staging);
        old = swapIn(staging, target);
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

} // namespace tandrel

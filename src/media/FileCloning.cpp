#include "media/FileCloning.h"

#include "media/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace tandrel {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& source, const fs::path& target, int error) {
    throw fs::filesystem_error(what, source, target, std::error_code(error, std::generic_category()));
}

bool isCancelled(const std::atomic<bool>* cancelled) {
    return cancelled && cancelled->load();
}

// Copies the bytes through the kernel; copy_file_range may itself share blocks on file systems
// that support it. Falls back to reading and writing where it is unavailable. Cancellation is
// looked at between steps, so a step is kept small enough to end soon on a slow disk.
int copyBytes(int from, int to, const std::atomic<bool>* cancelled) {
    for (;;) {
        if (isCancelled(cancelled))
            return ECANCELED;
        ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 26, 0);
        if (copied == 0)
            return 0;
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return errno;
        break;
    }
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        if (isCancelled(cancelled))
            return ECANCELED;
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t written = 0; written < got;) {
            ssize_t put = ::write(to, buffer.data() + written, static_cast<std::size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            written += put;
        }
    }
}

void cloneFile(const fs::path& source, const fs::path& target, FileSharing sharing,
               const std::atomic<bool>* cancelled) {
    if (sharing == FileSharing::hardLinkAllowed) {
        if (::link(source.c_str(), target.c_str()) == 0)
            return;
        if (errno == EEXIST || errno == ENOENT)
            fail("cannot copy media file", source, target, errno);
        // Other devices, or no hard links on this file system: copy instead.
    }
    if (isCancelled(cancelled))
        fail("cannot copy media file", source, target, ECANCELED);
    FileDescriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!from.isOpen())
        fail("cannot open media file", source, target, errno);
    struct stat attributes {};
    if (::fstat(from.get(), &attributes) != 0)
        fail("cannot read media file", source, target, errno);
    FileDescriptor to(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, attributes.st_mode & 07777));
    if (!to.isOpen())
        fail("cannot create media file", source, target, errno);
    int error = ::ioctl(to.get(), FICLONE, from.get()) == 0 ? 0 : copyBytes(from.get(), to.get(), cancelled);
    if (error == 0) {
        std::array<timespec, 2> times{attributes.st_atim, attributes.st_mtim};
        ::futimens(to.get(), times.data());
        return;
    }
    ::unlink(target.c_str());
    fail("cannot copy media file", source, target, error);
}

} // namespace

bool isCopyableMediaItem(const fs::path& item) {
    std::error_code error;
    fs::file_status status = fs::symlink_status(item, error);
    return !error && (fs::is_regular_file(status) || fs::is_directory(status));
}

void cloneItem(const fs::path& source, const fs::path& target, FileSharing sharing,
               const std::atomic<bool>* cancelled) {
    fs::file_status status = fs::symlink_status(source);
    if (fs::is_regular_file(status)) {
        cloneFile(source, target, sharing, cancelled);
        return;
    }
    // A source gone by the time it is copied says so, rather than that it is of the wrong kind.
    if (!fs::exists(status))
        fail("cannot open media file", source, target, ENOENT);
    if (!fs::is_directory(status))
        fail("not a media file or folder", source, target, ENOTSUP);
    if (!fs::create_directory(target))
        fail("cannot copy media folder", source, target, EEXIST);
    for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
        if (isCopyableMediaItem(entry.path()))
            cloneItem(entry.path(), target / entry.path().filename(), sharing, cancelled);
    }
}

} // namespace tandrel

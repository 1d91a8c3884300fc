#include "media/FileCloning.h"

#include "media/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <set>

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

// What tells a file's bytes apart without reading them; see knownSameBytes.
struct ContentIdentity {
    dev_t device = 0;
    ino_t number = 0;
    off_t size = 0;
    std::int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    auto operator<=>(const ContentIdentity&) const = default;
};

ContentIdentity identityOf(const struct stat& attributes) {
    return {attributes.st_dev, attributes.st_ino, attributes.st_size, attributes.st_mtim.tv_sec,
            attributes.st_mtim.tv_nsec};
}

std::optional<ContentIdentity> identityOf(const fs::path& file) {
    struct stat attributes {};
    if (::lstat(file.c_str(), &attributes) != 0 || !S_ISREG(attributes.st_mode))
        return std::nullopt;
    return identityOf(attributes);
}

// Pairs of files known to hold the same bytes because one was copied from the other, the oldest
// forgotten first once there are many (a forgotten pair costs one copy, never a wrong file).
class CopyLedger {
public:
    void note(ContentIdentity a, ContentIdentity b) {
        if (b < a)
            std::swap(a, b);
        std::lock_guard lock(mutex_);
        if (!pairs_.insert({a, b}).second)
            return;
        order_.push_back({a, b});
        if (order_.size() > maximumPairs) {
            pairs_.erase(order_.front());
            order_.pop_front();
        }
    }
    bool holds(ContentIdentity a, ContentIdentity b) const {
        if (b < a)
            std::swap(a, b);
        std::lock_guard lock(mutex_);
        return pairs_.count({a, b}) != 0;
    }

private:
    static constexpr std::size_t maximumPairs = 1 << 16;
    using Pair = std::pair<ContentIdentity, ContentIdentity>;
    mutable std::mutex mutex_;
    std::set<Pair> pairs_;
    std::deque<Pair> order_;
};

CopyLedger& copyLedger() {
    // Never destroyed: saves on worker threads may still ask while the process ends.
    static auto& ledger = *new CopyLedger;
    return ledger;
}

// Writes that close could share the source's time stamp with a later one (file systems stamp with
// a coarse clock), so a copy of a source so fresh is not remembered.
constexpr std::chrono::seconds settledAge{2};

// Remembers that `to` is a whole copy of `from`, unless the source changed during the copy or is
// too fresh to be told apart from its next write.
void noteCopy(int from, int to, const struct stat& sourceBefore) {
    struct stat sourceAfter {};
    struct stat copy {};
    if (::fstat(from, &sourceAfter) != 0 || ::fstat(to, &copy) != 0 ||
        identityOf(sourceAfter) != identityOf(sourceBefore) ||
        sourceAfter.st_ctim.tv_sec != sourceBefore.st_ctim.tv_sec ||
        sourceAfter.st_ctim.tv_nsec != sourceBefore.st_ctim.tv_nsec)
        return;
    const auto now = std::chrono::system_clock::now();
    const auto modified =
        std::chrono::system_clock::time_point(std::chrono::seconds(sourceAfter.st_mtim.tv_sec));
    if (now - modified < settledAge)
        return;
    copyLedger().note(identityOf(sourceAfter), identityOf(copy));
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
        if (::futimens(to.get(), times.data()) == 0)
            noteCopy(from.get(), to.get(), attributes);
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

bool knownSameBytes(const fs::path& a, const fs::path& b) {
    const std::optional<ContentIdentity> first = identityOf(a), second = identityOf(b);
    if (!first || !second)
        return false;
    if (first->device == second->device && first->number == second->number)
        return true;
    return copyLedger().holds(*first, *second);
}

} // namespace tandrel

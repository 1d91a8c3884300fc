#include "media/http/HTTPFileTransfer.h"

#include "media/http/HTTPUntakenBytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace tandrel {

namespace {
constexpr std::uint64_t firstStepBytes = 256u << 10;
constexpr std::uint64_t mostStepBytes = 4u << 20;
// What one send moves at most before others on the thread have their go, in stretches each looked
// for in the cache first (looking costs in proportion to the pages, and a socket seldom takes more
// than a stretch at once), or in one when all of it was found there a moment ago.
constexpr std::uint64_t mostSentAtOnce = 4u << 20;
constexpr std::uint64_t sendStretchBytes = 1u << 20;

const std::uint64_t pageBytes = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
// What was found in the cache, or read into it, this recently is sent without a look again: the system
// lets the pages it has just been asked for go last. Once the client has kept the answer waiting longer,
// some of it may have gone, and it is looked at again. Looking costs in proportion to the pages, as
// much as a socket's worth of them costs to send.
constexpr auto cacheTrustedFor = std::chrono::milliseconds(100);
} // namespace

HTTPNowhere openHTTPNowhere() {
    const int descriptor = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    return HTTPNowhere(new int(descriptor), [](const int* opened) {
        ::close(*opened);
        delete opened;
    });
}

bool appendCachedFileBytes(std::string& bytes, int file, std::uint64_t offset, std::uint64_t length) {
    const std::size_t at = bytes.size();
    bytes.resize(at + length);
    iovec into{bytes.data() + at, static_cast<std::size_t>(length)};
    ssize_t count = -1;
    do
        count = ::preadv2(file, &into, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    while (count < 0 && errno == EINTR);
    if (count == static_cast<ssize_t>(length))
        return true;
    bytes.resize(at);
    return false;
}

HTTPFileTransfer::HTTPFileTransfer(int socket, int file, Place place, HTTPNowhere nowhere,
                                   std::uint64_t offset, std::uint64_t length, bool inTurns)
    : socket_(socket), file_(file), place_(std::move(place)), nowhere_(std::move(nowhere)), at_(offset),
      left_(length), stepLeft_(inTurns ? 0 : length), nextStep_(firstStepBytes),
      standing_(length == 0 ? Standing::done
                : inTurns   ? Standing::stepSent
                            : Standing::stepRead) {
    // Mapped only to look at which of its pages the cache holds: nothing is read through it. A file
    // sent in steps is read in order: the hint widens the system's read-ahead for it.
    if (length > 0) {
        ::posix_fadvise(file_, 0, 0, POSIX_FADV_SEQUENTIAL);
        mappedBytes_ = offset + length;
        mapped_ = ::mmap(nullptr, mappedBytes_, PROT_READ, MAP_SHARED, file_, 0);
    }
}

HTTPFileTransfer::~HTTPFileTransfer() {
    closeFile();
}

void HTTPFileTransfer::closeFile() {
    if (mapped_ != MAP_FAILED)
        ::munmap(mapped_, mappedBytes_);
    mapped_ = MAP_FAILED;
    if (file_ >= 0)
        ::close(file_);
    file_ = -1;
}

HTTPFileTransfer::Place HTTPFileTransfer::giveUp(std::chrono::steady_clock::time_point now,
                                                 std::chrono::steady_clock::duration stall) {
    // Every use of the descriptor is under the lock and looks at the standing first: once failed, none
    // touches its number again, which the system may give to another file at once. The socket is looked
    // at only while the transfer waits for room in it, so its connection has not closed it.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock || standing_ != Standing::socketFull)
        return nullptr;
    // What the kernel says the client acknowledged: the only sign it reads, as a client's reads are seen
    // only as its window opens. Without the count (no TCP socket), it counts as taking nothing.
    const std::uint64_t acknowledged = acknowledgedBytes(socket_).value_or(0);
    if (acknowledgedAtLook_ != acknowledged) {
        acknowledgedAtLook_ = acknowledged;
        takenAt_ = now;
    }
    if (now - takenAt_ < stall)
        return nullptr;
    closeFile();
    standing_ = Standing::failed;
    return std::move(place_);
}

void HTTPFileTransfer::end() {
    std::lock_guard lock(mutex_);
    closeFile();
    standing_ = Standing::failed;
}

void HTTPFileTransfer::cachedNow(std::uint64_t length) {
    cachedTo_ = at_ + length;
    cachedAt_ = std::chrono::steady_clock::now();
}

bool HTTPFileTransfer::inCache(std::uint64_t length) {
    // A page being read is in the cache before its bytes are: only pages read whole count, which the
    // file's mapping tells (where the system lets this process look: else nothing counts).
    if (mapped_ == MAP_FAILED || at_ + length > mappedBytes_)
        return false;
    const std::uint64_t first = at_ / pageBytes * pageBytes;
    const std::uint64_t bytes = at_ + length - first;
    thread_local std::vector<unsigned char> pages;
    pages.resize((bytes + pageBytes - 1) / pageBytes);
    if (::mincore(static_cast<char*>(mapped_) + first, bytes, pages.data()) != 0 ||
        !std::all_of(pages.begin(), pages.end(), [](unsigned char page) { return page & 1; }))
        return false;
    cachedNow(length);
    return true;
}

bool HTTPFileTransfer::readAhead(std::uint64_t length) {
    // What is in the cache already is not read again; else the pages go to the cache on the way,
    // where the sends find them, and a file that ends early is found here.
    if (inCache(length))
        return true;
    std::uint64_t read = 0;
    while (nowhere_ && read < length) {
        off_t at = static_cast<off_t>(at_ + read);
        const auto count = ::sendfile(*nowhere_, file_, &at, static_cast<std::size_t>(length - read));
        if (count > 0) {
            read += static_cast<std::uint64_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count == 0)
            return false;
        break; // unread, the bytes are read as they are sent
    }
    cachedNow(length);
    return true;
}

bool HTTPFileTransfer::readStep(bool cachedOnly) {
    std::lock_guard lock(mutex_);
    if (standing_ != Standing::stepSent)
        return true;
    const std::uint64_t step = std::min(left_, nextStep_);
    if (cachedOnly && !inCache(step))
        return false;
    nextStep_ = std::min(2 * nextStep_, mostStepBytes);
    if (!cachedOnly && !readAhead(step)) {
        standing_ = Standing::failed;
        return true;
    }
    stepLeft_ = step;
    begun_ = true;
    standing_ = Standing::stepRead;
    return true;
}

void HTTPFileTransfer::readUnread() {
    std::lock_guard lock(mutex_);
    if (standing_ != Standing::unread)
        return;
    if (!readAhead(unread_)) {
        standing_ = Standing::failed;
        return;
    }
    standing_ = Standing::stepRead;
}

void HTTPFileTransfer::send() {
    std::lock_guard lock(mutex_);
    if (standing_ != Standing::stepRead && standing_ != Standing::socketFull)
        return;
    standing_ = Standing::stepRead;
    const auto now = std::chrono::steady_clock::now();
    for (std::uint64_t sent = 0; stepLeft_ > 0 && sent < mostSentAtOnce;) {
        const std::uint64_t most = std::min(stepLeft_, mostSentAtOnce - sent);
        const bool trusted = now - cachedAt_ < cacheTrustedFor && cachedTo_ > at_;
        const std::uint64_t stretch = std::min(most, trusted ? cachedTo_ - at_ : sendStretchBytes);
        if (!trusted && !inCache(stretch)) {
            unread_ = stretch;
            standing_ = Standing::unread;
            return;
        }
        sent += sendStretch(stretch);
        if (standing_ != Standing::stepRead)
            return;
    }
    if (left_ == 0)
        standing_ = Standing::done;
    else if (stepLeft_ == 0)
        standing_ = Standing::stepSent;
}

std::uint64_t HTTPFileTransfer::sendStretch(std::uint64_t stretch) {
    std::uint64_t sent = 0;
    while (sent < stretch) {
        off_t at = static_cast<off_t>(at_);
        const auto count = ::sendfile(socket_, file_, &at, static_cast<std::size_t>(stretch - sent));
        if (count > 0) {
            const auto taken = static_cast<std::uint64_t>(count);
            at_ += taken;
            left_ -= taken;
            stepLeft_ -= taken;
            sent += taken;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        standing_ =
            count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Standing::socketFull : Standing::failed;
        break;
    }
    return sent;
}

HTTPFileTransfer::Standing HTTPFileTransfer::standing() const {
    std::lock_guard lock(mutex_);
    return standing_;
}

bool HTTPFileTransfer::begun() const {
    std::lock_guard lock(mutex_);
    return begun_;
}

} // namespace tandrel

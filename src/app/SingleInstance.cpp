#include "app/SingleInstance.h"

#include "app/AbstractSocketOwner.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace tandrel {

namespace {

enum class NameHolder { thisCopy, ownCopy, stranger };

// Binds the abstract `name` into `socket`; who holds it when it was taken already. A holder the
// system does not name counts as the user's own copy, as before owners were asked.
NameHolder bindAbstractName(const std::string& name, int& socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A leading NUL makes the name abstract: no file, nothing left behind.
    const std::size_t length = std::min(name.size(), sizeof(address.sun_path) - 1);
    std::copy_n(name.data(), length, address.sun_path + 1);
    const int candidate = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (candidate < 0)
        return NameHolder::ownCopy;
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(candidate, reinterpret_cast<const sockaddr*>(&address), size) == 0) {
        socket = candidate;
        return NameHolder::thisCopy;
    }
    const int error = errno;
    ::close(candidate);
    if (error != EADDRINUSE)
        return NameHolder::ownCopy;
    const auto owner = abstractNameOwner(name.substr(0, length));
    return owner && *owner != ::getuid() ? NameHolder::stranger : NameHolder::ownCopy;
}

// The network namespace this process runs in, as the kernel numbers it.
std::string networkNamespace() {
    struct stat status {};
    if (::stat("/proc/self/ns/net", &status) != 0)
        return "unknown";
    return std::to_string(status.st_dev) + "-" + std::to_string(status.st_ino);
}

// Locks `path` into `file` at once; false when another open file holds it. A file that is not a
// regular file of this user's (a link, another user's) is not locked, and neither is one that
// cannot be made: then true with `file` unset.
bool lockFile(const std::filesystem::path& path, int& file) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    const int candidate = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (candidate < 0)
        return true;
    struct stat status {};
    if (::fstat(candidate, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid()) {
        ::close(candidate);
        return true;
    }
    if (::flock(candidate, LOCK_EX | LOCK_NB) != 0) {
        const bool taken = errno == EWOULDBLOCK;
        ::close(candidate);
        return !taken;
    }
    file = candidate;
    return true;
}

// A short, fixed spelling of `text` (FNV-1a), so that a long one does not run past the name's room.
std::string digest(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ULL;
    return std::to_string(hash);
}

} // namespace

std::string singleInstanceName(const std::string& edition) {
    std::string name = "tandrel/single-instance/" + edition + "/" + std::to_string(::getuid());
    if (const char* test = std::getenv("TANDREL_TEST_INSTANCE"); test && *test)
        name += "/test-" + digest(test);
    return name;
}

SingleInstanceLock::SingleInstanceLock(const std::string& edition, const std::filesystem::path& folder) {
    const std::string name = singleInstanceName(edition);
    if (bindAbstractName(name, socket_) == NameHolder::ownCopy)
        return;
    held_ =
        lockFile(folder / (".single-instance-" + digest(name) + "-" + networkNamespace() + ".lock"), file_);
}

SingleInstanceLock::~SingleInstanceLock() {
    for (const int descriptor : {socket_, file_})
        if (descriptor >= 0)
            ::close(descriptor);
}

Alert singleInstanceAlert(const std::string& productName) {
    return {Alert::Style::warning,
            "Only one copy of " + productName + " can be running at a time.",
            "Quit other running copies of " + productName + " before opening this one.",
            {"Quit"}};
}

} // namespace tandrel

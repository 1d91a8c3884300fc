#include "app/SingleInstance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

namespace tandrel {

SingleInstanceLock::SingleInstanceLock(const std::string& edition) {
    const std::string name = "tandrel/single-instance/" + edition + "/" + std::to_string(::getuid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A leading NUL makes the name abstract: no file, nothing left behind.
    const std::size_t length = std::min(name.size(), sizeof(address.sun_path) - 1);
    std::copy_n(name.data(), length, address.sun_path + 1);
    const int candidate = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (candidate < 0)
        return;
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(candidate, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        ::close(candidate);
        return;
    }
    socket_ = candidate;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (socket_ >= 0)
        ::close(socket_);
}

Alert singleInstanceAlert(const std::string& productName) {
    return {Alert::Style::warning,
            "Only one copy of " + productName + " can be running at a time.",
            "Quit other running copies of " + productName + " before opening this one.",
            {"Quit"}};
}

} // namespace tandrel

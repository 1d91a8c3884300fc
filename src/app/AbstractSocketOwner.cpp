/*
 * Asks the kernel's socket diagnostics for a dump of every Unix socket with its name and owner id,
 * and scans the replies for the socket bound to the given abstract name. DiagnosticsSocket owns
 * the netlink descriptor and closes it on every return path. abstractNameOwner sends the request
 * and reads replies until the kernel signals the end or an error. ownerIfNamed reads the
 * attributes of one reply.
 */
#include "app/AbstractSocketOwner.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace tandrel {

namespace {

struct DiagnosticsSocket {
    // Opened as the object is made; a negative descriptor means the open failed, and the caller
    // checks for it.
    int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    ~DiagnosticsSocket() {
        if (fd >= 0)
            ::close(fd);
    }
};

// The owner `message` gives when it describes the socket bound to the abstract name `name`.
std::optional<uid_t> ownerIfNamed(const nlmsghdr* message, const std::string& name) {
    const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(message));
    // The bytes left after the fixed socket record hold the attributes; RTA_OK stops the walk at
    // their end.
    auto length = static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof(*socket)));
    bool named = false;
    std::optional<uid_t> owner;
    for (auto* attribute = reinterpret_cast<const rtattr*>(socket + 1); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        const auto* data = static_cast<const char*>(RTA_DATA(attribute));
        const auto size = RTA_PAYLOAD(attribute);
        // An abstract name is stored with a leading NUL, so the name "ab" must arrive as the
        // 3-byte payload "\0ab". Path names fail the first-byte test.
        if (attribute->rta_type == UNIX_DIAG_NAME)
            named = size == name.size() + 1 && data[0] == '\0' &&
                    std::memcmp(data + 1, name.data(), name.size()) == 0;
        else if (attribute->rta_type == UNIX_DIAG_UID && size >= sizeof(uid_t))
            owner = *reinterpret_cast<const uid_t*>(data);
    }
    // A socket that is named but has no owner attribute, or has an owner but a different name,
    // gives none.
    return named ? owner : std::nullopt;
}

} // namespace

std::optional<uid_t> abstractNameOwner(const std::string& name) {
    DiagnosticsSocket diagnostics;
    if (diagnostics.fd < 0)
        return std::nullopt;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } question{};
    question.header.nlmsg_len = sizeof(question);
    question.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    question.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    question.request.sdiag_family = AF_UNIX;
    // All state bits are set, so listening, connected and unconnected sockets are all reported.
    question.request.udiag_states = ~0U;
    question.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
    // A zeroed address (port id 0) sends the request to the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diagnostics.fd, &question, sizeof(question), 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof(kernel)) != static_cast<ssize_t>(sizeof(question)))
        return std::nullopt;
    std::optional<uid_t> owner;
    alignas(nlmsghdr) std::array<char, 32768> buffer{};
    // A dump can span several reads, so reading repeats until NLMSG_DONE. An error message or a
    // failed read gives none, even after a match.
    for (;;) {
        const ssize_t received = ::recv(diagnostics.fd, buffer.data(), buffer.size(), 0);
        if (received <= 0)
            return std::nullopt;
        auto length = static_cast<unsigned>(received);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length)) {
            if (message->nlmsg_type == NLMSG_DONE)
                return owner;
            if (message->nlmsg_type == NLMSG_ERROR)
                return std::nullopt;
            // Once a match is found, later records are still drained but not examined, so the
            // first matching socket's owner is the answer.
            if (message->nlmsg_type == SOCK_DIAG_BY_FAMILY && !owner)
                owner = ownerIfNamed(message, name);
        }
    }
}

} // namespace tandrel

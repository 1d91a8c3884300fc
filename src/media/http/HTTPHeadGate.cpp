#include "media/http/HTTPHeadGate.h"

#include "media/http/HTTPDate.h"
#include "media/http/HTTPRawHead.h"
#include "media/http/HTTPWaitingConnections.h"

#include <microhttpd.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace tandrel {

namespace {

// Each look at a head that waits reads all of it that has come. A head in more pieces than this is
// a trickle meant to hold the connection: it is cut off as its deadline would cut it.
constexpr int mostLooks = 256;

constexpr int malformed = 400;
constexpr int tooLarge = 431;

// Written straight to the socket, which is then shut: libmicrohttpd has written nothing for this
// request, and what it writes later goes nowhere.
void refuse(int socket, int status) {
    const std::string answer =
        "HTTP/1.1 " + std::to_string(status) + " " +
        MHD_get_reason_phrase_for(static_cast<unsigned>(status)) +
        "\r\nConnection: close\r\nContent-Length: 0\r\nDate: " + httpDate(std::time(nullptr)) + "\r\n\r\n";
    [[maybe_unused]] auto sent = ::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(socket, SHUT_RDWR);
}

// Where the header lines begin in libmicrohttpd's buffer: after the target, the version (its space
// now a NUL) and the request line's end (its CR and LF now NULs). None when the buffer is not laid
// out so (a NUL in the target).
const char* headerLinesAfter(const char* target) {
    constexpr std::size_t versionLength = 8; // "HTTP/1.1", as libmicrohttpd takes no other
    if (!target)
        return nullptr;
    const char* version = target + std::strlen(target) + 1;
    if (std::strncmp(version, "HTTP/", 5) != 0 || std::strlen(version) != versionLength)
        return nullptr;
    const char* at = version + versionLength;
    for (int ending = 0; ending < 2 && *at == '\0'; ++ending)
        ++at;
    return at;
}

// A head whose header lines have not all come with the request line.
struct SplitHead {
    static constexpr int cutOff = -1;

    explicit SplitHead(std::string_view seen) : seen(seen) {}

    // On the watching thread, as more bytes have come: they are read where they wait in the socket.
    void look(int socket, HTTPPendingAnswer& pending, std::size_t most) {
        if (++looks > mostLooks)
            return settle(pending, cutOff);
        std::string arrived(most + 1 - seen.size(), '\0');
        const auto got = ::recv(socket, arrived.data(), arrived.size(), MSG_PEEK | MSG_DONTWAIT);
        if (got <= 0)
            return; // nothing new, or the client went (its hang-up lets the connection go)
        arrived.resize(static_cast<std::size_t>(got));
        const std::string head = seen + arrived;
        if (auto end = headerLinesEnd(head))
            return settle(pending, refusedUnread(std::string_view(head).substr(0, *end)) ? malformed : 0);
        if (head.size() > most)
            settle(pending, tooLarge);
    }

    void settle(HTTPPendingAnswer& pending, int reached) {
        refusal = reached;
        pending.answer(HTTPResponse());
    }

    const std::string seen; // what libmicrohttpd had read of the header lines
    int looks = 0;
    // What the connection goes on with: nothing (0), the status that refuses the head, or cutOff.
    std::atomic<int> refusal{0};
};

} // namespace

HTTPHeadGate::HTTPHeadGate(HTTPWaitingConnections& waiting, std::size_t maximumHeadBytes, Resume resume)
    : waiting_(waiting), maximumHeadBytes_(maximumHeadBytes), resume_(std::move(resume)) {}

bool HTTPHeadGate::requestLineArrived(MHD_Connection* connection, const char* target) {
    auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info)
        return true;
    const int socket = info->connect_fd;
    const char* lines = headerLinesAfter(target);
    if (!lines) {
        refuse(socket, malformed);
        return false;
    }
    // A head past the limit is refused later, but libmicrohttpd may take it apart first.
    const auto read = headerLinesRead(lines, maximumHeadBytes_ + 1);
    const auto end = headerLinesEnd(read);
    if (end && !refusedUnread(read.substr(0, *end)))
        return true;
    if (end || read.size() > maximumHeadBytes_) {
        refuse(socket, end ? malformed : tooLarge);
        return false;
    }
    // libmicrohttpd reads nothing more of a suspended connection.
    MHD_suspend_connection(connection);
    auto split = std::make_shared<SplitHead>(read);
    waiting_.wait(
        socket,
        [resume = resume_, connection, socket, split] {
            const int refusal = split->refusal.load();
            if (refusal == SplitHead::cutOff)
                ::shutdown(socket, SHUT_RDWR);
            else if (refusal != 0)
                refuse(socket, refusal);
            resume(connection);
        },
        [split, socket, most = maximumHeadBytes_](HTTPPendingAnswer& pending) {
            split->look(socket, pending, most);
        });
    return true;
}

} // namespace tandrel

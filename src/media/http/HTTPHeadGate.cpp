#include "media/http/HTTPHeadGate.h"

#include "media/http/HTTPDate.h"
#include "media/http/HTTPWaitingConnections.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <mutex>
#include <utility>

namespace tandrel {

struct HTTPHeadGate::Connection {
    explicit Connection(int socket) : socket(socket) {}
    const int socket;
    std::uint64_t headAt = 0;                // where the request in progress begins in what the client sent
    std::string seen;                        // what had come from headAt on when its head was read
    std::optional<std::uint64_t> requestEnd; // where that request ends, when its head says
    std::optional<std::string> taken;        // a head taken that libmicrohttpd has yet to read
    bool closes = false;
};

namespace {

// The states of a TCP connection (the system's numbering) in which the client's FIN has come.
bool finReceived(std::uint8_t state) {
    constexpr std::uint8_t timeWait = 6, closeWait = 8, lastAck = 9, closing = 11;
    return state == timeWait || state == closeWait || state == lastAck || state == closing;
}

// What the socket's reader has taken from it since the connection began: what the system has
// received in order (a FIN counting as one byte) less what still waits to be read.
std::optional<std::uint64_t> bytesReadFrom(int socket) {
    constexpr int attempts = 8;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        int waitingBefore = 0;
        int waitingAfter = 0;
        tcp_info info{};
        socklen_t size = sizeof info;
        if (::ioctl(socket, SIOCINQ, &waitingBefore) != 0 ||
            ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
            ::ioctl(socket, SIOCINQ, &waitingAfter) != 0 ||
            size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
            return std::nullopt;
        if (waitingBefore != waitingAfter)
            continue; // bytes came meanwhile
        const std::uint64_t received = info.tcpi_bytes_received - (finReceived(info.tcpi_state) ? 1 : 0);
        return received - static_cast<std::uint64_t>(waitingAfter);
    }
    return std::nullopt;
}

// Written straight to the socket, whose write side is then shut: libmicrohttpd has written nothing
// for this request, and what it would write later goes nowhere.
void refuse(int socket, int status) {
    if (status != 0) {
        const std::string answer =
            "HTTP/1.1 " + std::to_string(status) + " " +
            MHD_get_reason_phrase_for(static_cast<unsigned>(status)) +
            "\r\nConnection: close\r\nContent-Length: 0\r\nDate: " + httpDate(std::time(nullptr)) +
            "\r\n\r\n";
        [[maybe_unused]] auto sent =
            ::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    ::shutdown(socket, SHUT_WR);
}

// Reads and drops what waits in the socket.
void drain(int socket) {
    char dropped[4096];
    while (::recv(socket, dropped, sizeof dropped, MSG_DONTWAIT) > 0) {
    }
}

} // namespace

// A connection waiting here for its next head, or to be closed after a refusal.
struct HTTPHeadGate::Look {
    std::shared_ptr<Connection> connection;
    std::string held;                        // what libmicrohttpd has read of the head already
    std::function<void(bool taken)> settled; // runs once the connection is no longer watched
    std::function<void()> begun;             // runs as the first bytes of the head have come
    enum class Stage { awaiting, taken, draining };
    // Bytes arrive on the watching thread while the wait may end on another (a deadline, a stop).
    std::mutex mutex;
    Stage stage = Stage::awaiting;

    // Reads what has come of the head; true once decided.
    bool read(const HTTPHeadLimits& limits, std::size_t peekBytes) {
        auto& state = *connection;
        // Read into a buffer of the thread's: what is kept of it is only what came.
        thread_local std::string arrived;
        arrived.resize(peekBytes);
        const auto got = ::recv(state.socket, arrived.data(), peekBytes, MSG_PEEK | MSG_DONTWAIT);
        const auto count = static_cast<std::size_t>(std::max<ssize_t>(got, 0));
        std::string bytes;
        bytes.reserve(held.size() + count);
        bytes.append(held).append(arrived.data(), count);
        if (!bytes.empty() && begun)
            std::exchange(begun, nullptr)();
        const auto reading = readRawHead(bytes, limits);
        if (reading.state == HTTPRawHeadReading::State::incomplete)
            return false;
        // A chunked body is read by libmicrohttpd alone: its framing is checked here as far as it has
        // come with the head.
        const int refusal = reading.state == HTTPRawHeadReading::State::refused ? reading.status
                            : reading.state == HTTPRawHeadReading::State::complete && !reading.bodyLength
                                ? chunkedBodyStatus(std::string_view(bytes).substr(reading.length), limits)
                                : 0;
        if (refusal != 0) {
            end(refusal);
            return true;
        }
        state.taken = bytes.substr(0, reading.length);
        state.requestEnd.reset();
        if (reading.bodyLength && *reading.bodyLength <= UINT64_MAX - state.headAt - reading.length)
            state.requestEnd = state.headAt + reading.length + *reading.bodyLength;
        state.seen = std::move(bytes);
        stage = Stage::taken;
        return true;
    }

    // Answers with `status` (none when 0) and lets the client take what was sent before it closes.
    void end(int status) {
        refuse(connection->socket, status);
        drain(connection->socket);
        stage = Stage::draining;
    }
};

HTTPHeadGate::HTTPHeadGate(HTTPWaitingConnections& waiting, HTTPHeadLimits limits, std::size_t peekBytes,
                           std::chrono::milliseconds firstHeadTimeout, Resume resume)
    : waiting_(waiting), limits_(limits), peekBytes_(peekBytes), firstHeadTimeout_(firstHeadTimeout),
      resume_(std::move(resume)) {}

void HTTPHeadGate::await(const std::shared_ptr<Look>& look, bool first) {
    const int socket = look->connection->socket;
    auto pending = waiting_.wait(
        socket,
        [look] {
            bool taken;
            {
                std::lock_guard lock(look->mutex);
                taken = look->stage == Look::Stage::taken;
                // A head still awaited when the wait ends (the client went, or its time) is never taken.
                if (!taken)
                    look->connection->taken.reset();
            }
            look->settled(taken);
        },
        [look, limits = limits_, peekBytes = peekBytes_](HTTPPendingAnswer& pending) {
            std::unique_lock lock(look->mutex);
            if (look->stage == Look::Stage::draining)
                return drain(look->connection->socket);
            if (look->read(limits, peekBytes) && look->stage == Look::Stage::taken) {
                lock.unlock();
                pending.answer(HTTPResponse());
            }
        });
    // Its time ends the wait (as a head not taken): the socket is closed only by whoever settles it.
    if (first)
        pending->setDeadline(firstHeadTimeout_, [waited = std::weak_ptr(pending)] {
            if (auto ending = waited.lock())
                ending->answer(HTTPResponse());
        });
}

void HTTPHeadGate::admit(int socket, Hand hand, std::function<void()> closed) {
    auto look = std::make_shared<Look>();
    look->connection = std::make_shared<Connection>(socket);
    look->settled = [connection = look->connection, hand = std::move(hand),
                     closed = std::move(closed)](bool taken) {
        if (taken)
            return hand(connection, connection->socket);
        ::close(connection->socket);
        closed();
    };
    await(look, true);
}

std::optional<std::string> HTTPHeadGate::requestLineArrived(Connection& connection) {
    auto taken = std::move(connection.taken);
    connection.taken.reset();
    return taken;
}

void HTTPHeadGate::closes(Connection& connection) {
    connection.closes = true;
}

void HTTPHeadGate::requestCompleted(const std::shared_ptr<Connection>& connection, MHD_Connection* owner,
                                    std::function<void()> headBegins) {
    if (connection->closes)
        return; // libmicrohttpd closes it; nothing more is taken
    auto look = std::make_shared<Look>();
    look->connection = connection;
    look->settled = [resume = resume_, owner](bool) { resume(owner); };
    look->begun = std::move(headBegins);
    // What libmicrohttpd read past the request, known only when the gate saw it all.
    const auto read = bytesReadFrom(connection->socket);
    const auto end = connection->requestEnd;
    const bool known = read && end && *read >= *end && *read - connection->headAt <= connection->seen.size();
    if (known)
        look->held = connection->seen.substr(*end - connection->headAt, *read - *end);
    connection->headAt = end.value_or(0);
    connection->seen.clear();
    connection->requestEnd.reset();
    if (!known)
        look->end(0);
    else if (look->read(limits_, peekBytes_) && look->stage == Look::Stage::taken)
        return; // the next head is whole already: libmicrohttpd reads it now
    MHD_suspend_connection(owner);
    await(look, false);
}

} // namespace tandrel

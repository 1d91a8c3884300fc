// A connection's life and its client's bytes: it holds itself from its start until it closes, reads
// what the client sends as it comes (ahead of the answer being written, within a bound), and decides
// here what the client's end means (awaitBytes).

#include "media/http/HTTPConnection.h"

#include "media/http/HTTPBusyAnswer.h"

#include <boost/asio/post.hpp>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace tandrel {

namespace {

// What is read ahead of the request being answered (a pipelined request, or the news that the client
// went) before the connection stops reading until its answer is sent.
constexpr std::size_t readAheadBytes = 64u << 10;
// What one arrival reads at most.
constexpr std::size_t readStepBytes = 64u << 10;
// Each header's record in the request (name and value).
constexpr std::size_t headerRecordBytes = sizeof(std::pair<std::string, std::string>);

HTTPHeadLimits headLimitsOf(const HTTPServerLimits& limits) {
    return {limits.maximumHeaderBytes, limits.maximumHeaderLineBytes, limits.maximumHeaderCount,
            headerRecordBytes};
}

// Whether the socket can neither send nor receive: the client reset it, or a deadline shut it down.
bool hungUp(int socket) {
    pollfd look{socket, 0, 0};
    return ::poll(&look, 1, 0) == 1 && (look.revents & (POLLHUP | POLLERR)) != 0;
}

} // namespace

HTTPConnection::HTTPConnection(HTTPEngineShared& shared, HTTPSocket socket, std::string address, int port)
    : shared_(shared), socket_(std::move(socket)), descriptor_(socket_.native_handle()),
      address_(std::move(address)), port_(port), lines_(headLimitsOf(shared.limits)) {
    watch_ = shared_.deadlines.opened(socket_.native_handle(), Clock::now());
}

HTTPConnection::~HTTPConnection() {
    close();
}

void HTTPConnection::start() {
    // A connection lives until it closes: what it waits for (a later answer, a turn, a read from a
    // disk) holds only its weak pointer, and it may wait with no wait on its socket (its client has
    // ended, or has sent more than is read ahead).
    heldUntilClosed_ = shared_from_this();
    socket_.non_blocking(true);
    // Waiting for its request from its acceptance, in the order accepted, whichever loop takes it up and
    // when.
    listAs(&shared_.awaiting);
    boost::asio::post(socket_.get_executor(), [self = shared_from_this()] {
        self->enterHead();
        self->advance();
    });
}

void HTTPConnection::setWaiting(bool waiting) {
    if (waiting == waiting_)
        return;
    waiting_ = waiting;
    if (waiting)
        ++shared_.waiting;
    else
        --shared_.waiting;
}

void HTTPConnection::listAs(HTTPIdleConnections* list) {
    if (list == listedIn_)
        return;
    if (listedIn_)
        listedIn_->remove(listedAt_);
    listedIn_ = list;
    listedAt_ = list ? list->add(weak_from_this()) : 0;
}

HTTPIdleConnections* HTTPConnection::headWaitList() const {
    // Nothing written yet: its client waits for the answer to its first request.
    return headBegun_ || sent_ == 0 ? &shared_.awaiting : &shared_.idle;
}

void HTTPConnection::setStalled(bool stalled) {
    if (stalled == (stalledPlace_ != 0))
        return;
    if (stalled) {
        stalledPlace_ = shared_.stalled.add(HTTPStalledAnswer{weak_from_this(), transfer_, address_});
    } else {
        shared_.stalled.remove(stalledPlace_);
        stalledPlace_ = 0;
    }
}

bool HTTPConnection::requestCame() const {
    // Listed, the connection has not closed its socket: its descriptor is its own.
    int waiting = 0;
    return headBegun_ || (::ioctl(descriptor_, FIONREAD, &waiting) == 0 && waiting > 0);
}

void HTTPConnection::evict() {
    if (phase_ == Phase::draining) {
        // Closed with its client's bytes unread, the socket would end in a reset, which discards what of
        // the answer the client has yet to take; dropped, it ends after the answer.
        dropArrivedBytes(socket_.native_handle());
        return close();
    }
    if (placeAwaited_) {
        stopWaitingForPlace();
        placeAwaited_.reset();
        answerBusyAndShut(socket_.native_handle());
        return close();
    }
    if (phase_ != Phase::head)
        return;
    boost::system::error_code error;
    if (headWaitList() == &shared_.awaiting || !unread().empty() || socket_.available(error) > 0)
        answerBusyAndShut(socket_.native_handle());
    close();
}

std::string_view HTTPConnection::unread() const {
    return std::string_view(in_).substr(inAt_);
}

void HTTPConnection::consume(std::size_t count) {
    inAt_ += count;
    if (inAt_ == in_.size()) {
        in_.clear();
        inAt_ = 0;
    }
}

// The client's end (a half-close) says only that it sends no more. What waits for more of its bytes (a
// head, the rest of a body, what follows a refusal) waits in vain, and is owed no answer: the connection
// closes. Reading ahead while answering never closes: the answers to what the client sent are still
// written whole, and the connection closes once the last is, as its next head then waits in vain.
void HTTPConnection::awaitBytes() {
    if (peerEnded_)
        return close();
    readAhead();
}

void HTTPConnection::readAhead() {
    if (reading_ || peerEnded_ || phase_ == Phase::closed)
        return;
    reading_ = true;
    socket_.async_wait(HTTPSocket::wait_read, onCompletion([](HTTPConnection& self) {
                           self.reading_ = false;
                           self.readArrived();
                       }));
}

void HTTPConnection::readArrived() {
    thread_local std::string arrived(readStepBytes, '\0');
    boost::system::error_code error;
    const auto count = socket_.read_some(boost::asio::buffer(arrived.data(), arrived.size()), error);
    if (error == boost::asio::error::would_block || error == boost::asio::error::try_again ||
        error == boost::asio::error::interrupted) {
        return advance();
    }
    // The client has ended its sending (see awaitBytes for what that means); a socket that can send no
    // more either (the client reset it, or a deadline shut it) is done with at once.
    if (error == boost::asio::error::eof) {
        peerEnded_ = true;
        if (hungUp(socket_.native_handle()))
            return close();
    } else if (error) {
        return close();
    }
    // Compacted before it grows: what was read of it goes.
    if (inAt_ > 0) {
        in_.erase(0, inAt_);
        inAt_ = 0;
    }
    in_.append(arrived.data(), count);
    advance();
}

void HTTPConnection::advance() {
    switch (phase_) {
    case Phase::head:
        return readHead();
    case Phase::body:
        return readBody();
    case Phase::continuing:
        return;
    case Phase::answering:
        // A request behind this one, or the news of a reset.
        if (unread().size() < readAheadBytes)
            readAhead();
        return;
    case Phase::draining:
        consume(unread().size());
        return awaitBytes();
    case Phase::closed:
        return;
    }
}

void HTTPConnection::close() {
    if (phase_ == Phase::closed)
        return;
    phase_ = Phase::closed;
    setWaiting(false);
    listAs(nullptr);
    setStalled(false);
    if (pending_) {
        {
            std::lock_guard lock(shared_.pendingMutex);
            std::erase(shared_.pending, pending_);
        }
        pending_->abandon();
        pending_.reset();
    }
    ticket_.reset();
    stopWaitingForPlace();
    placeAwaited_.reset();
    grantedPlace_.reset();
    // Before the socket closes: a taker holding the transfer then never looks at the socket's number.
    if (transfer_)
        transfer_->end();
    transfer_.reset();
    arrival_.reset();
    body_.reset();
    heldUntilSent_.reset();
    shared_.deadlines.closed(watch_);
    watch_ = nullptr;
    boost::system::error_code ignored;
    socket_.close(ignored);
    shared_.closed(this, address_);
    // Let go last: whoever called holds the connection too.
    heldUntilClosed_.reset();
}

} // namespace tandrel

#include "media/http/HTTPConnection.h"

#include "media/http/HTTPAnswerHead.h"
#include "media/http/HTTPBlanks.h"
#include "media/http/HTTPBusyAnswer.h"
#include "media/http/HTTPDescriptorShare.h"
#include "media/http/HTTPHeadChecks.h"
#include "media/http/HTTPUntakenBytes.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>

namespace tandrel {

namespace {

using ConnectionClock = std::chrono::steady_clock;

// What the system may hold of a body written in turns on its way to the client: the system doubles
// the size set, for its bookkeeping, so this lets about 256 KiB wait in the socket. Left to grow by
// itself it reaches megabytes on each connection: thousands of slow readers would hold gigabytes of
// the system's memory for sockets.
constexpr int turnSendBufferBytes = 128 << 10;
// What is read ahead of the request being answered (a pipelined request, or the news that the client
// went) before the connection stops reading until its answer is sent.
constexpr std::size_t readAheadBytes = 64u << 10;
// What one arrival reads at most.
constexpr std::size_t readStepBytes = 64u << 10;
// A file body up to this size that the system has in its cache goes with its head, in one send.
constexpr std::uint64_t inlineFileBytes = 16u << 10;
// At the descriptor limit, a file answer that has waited this long for room in its client's socket
// gives its place to a new one. A client on a working link makes room well within it; one that takes
// a few bytes a second holds a file as one that stopped does, and gives way as one. A download told to
// come back (in two seconds) finds the place of any that stopped meanwhile.
constexpr auto stalledBeforeGivingWay = std::chrono::seconds(1);
// Each header's record in the request (name and value).
constexpr std::size_t headerRecordBytes = sizeof(std::pair<std::string, std::string>);

HTTPHeadLimits headLimitsOf(const HTTPServerLimits& limits) {
    return {limits.maximumHeaderBytes, limits.maximumHeaderLineBytes, limits.maximumHeaderCount,
            headerRecordBytes};
}

// Whether the comma-separated lists (of every Connection field, which together make one list) name
// the option.
bool namesOption(const std::vector<std::string>& lists, std::string_view option) {
    for (std::string_view rest : lists) {
        while (!rest.empty()) {
            const auto comma = std::min(rest.find(','), rest.size());
            if (equalsIgnoringCase(withoutHTTPBlanks(rest.substr(0, comma)), option))
                return true;
            rest.remove_prefix(std::min(comma + 1, rest.size()));
        }
    }
    return false;
}

// The body length the head declares (checked as plain digits already).
std::optional<std::uint64_t> declaredLength(const HTTPRequest& request) {
    auto length = request.header("Content-Length");
    if (!length)
        return std::nullopt;
    return std::strtoull(length->c_str(), nullptr, 10);
}

// Checks of the head beyond its grammar; none when it passes. An absolute target is taken apart once
// the head is found sound: its Host fields are checked as the client sent them (two are refused, as
// with a path), not as the target replaces them.
std::optional<int> refusalOfHead(HTTPRequest& request, std::string_view version,
                                 const HTTPServerLimits& limits) {
    if (auto status = malformedHeadStatus(request, version))
        return status;
    if (!takeAbsoluteTarget(request))
        return 400;
    if (auto declared = declaredLength(request)) {
        if (*declared > limits.maximumBodyBytes)
            return 413;
        // Only what can never fit is refused at once: slower bodies may give way to this one.
        if (*declared >= limits.bodyBudget->capacity())
            return 503;
    }
    return std::nullopt;
}

// Whether the socket can neither send nor receive: the client reset it, or a deadline shut it down.
bool hungUp(int socket) {
    pollfd look{socket, 0, 0};
    return ::poll(&look, 1, 0) == 1 && (look.revents & (POLLHUP | POLLERR)) != 0;
}

bool hasNoBody(int status) {
    return status < 200 || status == 204 || status == 304;
}

} // namespace

void HTTPLoopGate::post(const std::weak_ptr<HTTPConnection>& connection, void (HTTPConnection::*step)()) {
    std::lock_guard lock(mutex_);
    if (!open_)
        return;
    // The work holds the connection from here: its last owner lets it go on its strand (or as the
    // loop is destroyed), never on the thread that posts.
    if (auto self = connection.lock()) {
        const auto strand = self->socket_.get_executor();
        boost::asio::post(strand, [self = std::move(self), step] { ((*self).*step)(); });
    }
}

void HTTPLoopGate::due(std::chrono::steady_clock::time_point deadline) {
    std::lock_guard lock(mutex_);
    if (open_ && due_)
        due_(deadline);
}

void HTTPLoopGate::setDue(Due due) {
    std::lock_guard lock(mutex_);
    due_ = std::move(due);
}

void HTTPLoopGate::close() {
    std::lock_guard lock(mutex_);
    open_ = false;
}

HTTPConnection::HTTPConnection(HTTPEngineShared& shared, HTTPSocket socket, std::string address, int port)
    : shared_(shared), socket_(std::move(socket)), address_(std::move(address)), port_(port),
      lines_(headLimitsOf(shared.limits)) {
    watch_ = shared_.deadlines.opened(socket_.native_handle(), ConnectionClock::now());
}

HTTPConnection::~HTTPConnection() {
    close();
}

void HTTPConnection::start() {
    // A connection lives until it closes: what it waits for (a later answer, a turn, a read from a
    // disk) holds only its weak pointer, and it may wait with no wait on its socket (its client has
    // ended, or has sent more than is read ahead).
    heldUntilClosed_ = shared_from_this();
    const int one = 1;
    ::setsockopt(socket_.native_handle(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    socket_.non_blocking(true);
    // Idle from its acceptance, in the order accepted, whichever loop takes it up and when.
    setIdle(true);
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

void HTTPConnection::setIdle(bool idle) {
    setListed(shared_.idle, idlePlace_, idle, {});
}

void HTTPConnection::setStalled(bool stalled) {
    setListed(shared_.stalled, stalledPlace_, stalled, ConnectionClock::now());
}

void HTTPConnection::setListed(HTTPIdleConnections& list, HTTPIdleConnections::Place& place, bool listed,
                               HTTPIdleConnections::Clock::time_point since) {
    if (listed == (place != 0))
        return;
    if (listed) {
        place = list.add(weak_from_this(), since);
    } else {
        list.remove(place);
        place = 0;
    }
}

void HTTPConnection::evict() {
    if (phase_ != Phase::head)
        return;
    boost::system::error_code error;
    if (headBegun_ || !unread().empty() || socket_.available(error) > 0)
        answerBusyAndShut(socket_.native_handle());
    close();
}

void HTTPConnection::giveWay() {
    if (stalledPlace_ != 0)
        close();
}

void HTTPConnection::enterHead() {
    phase_ = Phase::head;
    headBegun_ = false;
    lines_.reset();
    // Counted idle before it counts as waiting, so that whoever sees it waiting sees it idle too.
    if (unread().empty())
        setIdle(true);
    setWaiting(true);
}

template <typename Then> auto HTTPConnection::onCompletion(Then then) {
    return [self = shared_from_this(), then = std::move(then)](const boost::system::error_code& error,
                                                               auto&&...) {
        if (self->phase_ == Phase::closed)
            return;
        if (error)
            return self->close();
        then(*self);
    };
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

void HTTPConnection::wantBytes() {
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
    // The client's end (a half-close) says only that it sends no more: what it has sent is still read
    // and answered, each answer whole, and the connection closes once none is owed (a head not begun,
    // or a body cut short, is owed none). A socket that can no longer send is done with at once.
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
        if (unread().size() < readAheadBytes)
            wantBytes();
        return;
    case Phase::draining:
        consume(unread().size());
        if (peerEnded_)
            return close();
        return wantBytes();
    case Phase::closed:
        return;
    }
}

void HTTPConnection::readHead() {
    for (;;) {
        const auto rest = unread();
        if (rest.empty()) {
            if (peerEnded_)
                return close();
            // A connection waiting for its head holds its place doing nothing, idle since the last
            // bytes it brought: a head trickled a byte now and then makes room for a newcomer as an
            // idle connection does.
            setIdle(true);
            return wantBytes();
        }
        setIdle(false);
        consume(lines_.take(rest));
        if (!headBegun_ && lines_.begun()) {
            headBegun_ = true;
            shared_.deadlines.requestLineArrived(watch_, ConnectionClock::now());
        }
        if (lines_.state() == HTTPHeadLines::State::refused)
            return refuse(lines_.status());
        if (lines_.state() == HTTPHeadLines::State::complete)
            return headTaken();
    }
}

void HTTPConnection::headTaken() {
    setWaiting(false);
    request_ = lines_.takeRequest();
    version_ = lines_.version();
    lines_.reset();
    request_.remoteAddress = address_;
    request_.remotePort = port_;
    if (auto refusal = refusalOfHead(request_, version_, shared_.limits))
        return refuse(*refusal);
    const auto framing = HTTPRequestReader::framingOf(request_);
    const bool bodyFollows = framing.chunked || framing.length > 0;
    shared_.deadlines.headArrived(watch_, bodyFollows, ConnectionClock::now());
    if (!bodyFollows)
        return dispatch();
    reader_ = std::make_unique<HTTPRequestReader>(shared_.limits.maximumBodyBytes,
                                                  shared_.limits.maximumHeaderLineBytes, framing);
    body_ = std::make_unique<HTTPRequestBody>(shared_.limits.bodyBudget);
    arrival_.emplace(
        shared_.arrivals,
        [weak = weak_from_this(), gate = shared_.gate] { gate->post(weak, &HTTPConnection::bodyCutOff); },
        ConnectionClock::now());
    phase_ = Phase::body;
    // A client that waits to be told to send its body is told, unless it has sent some already.
    const auto expectation = request_.header("Expect");
    if (expectation && equalsIgnoringCase(*expectation, "100-continue") && version_ == "HTTP/1.1" &&
        unread().empty()) {
        phase_ = Phase::continuing;
        return write("HTTP/1.1 100 Continue\r\n\r\n", [this] {
            phase_ = Phase::body;
            advance();
        });
    }
    readBody();
}

int HTTPConnection::receive(std::string_view bytes) {
    const auto bound = shared_.limits.maximumBodyBytes;
    auto outcome = body_->append(bytes, bound);
    if (outcome == HTTPRequestBody::Append::overBudget) {
        // Slower bodies give way to this one, counting what it has just brought; the memory of those
        // cut off before counts as room until their connections have closed.
        arrival_->progressed(body_->size() + bytes.size(), body_->held());
        const std::size_t needed = body_->shortfall();
        std::size_t room = arrival_->roomBeingMade();
        if (room < needed)
            room += arrival_->makeRoom(needed - room, ConnectionClock::now());
        if (room >= needed)
            outcome = body_->append(bytes, bound, room);
    }
    arrival_->progressed(body_->size(), body_->held());
    switch (outcome) {
    case HTTPRequestBody::Append::taken:
        return 0;
    case HTTPRequestBody::Append::tooLarge:
        return 413;
    case HTTPRequestBody::Append::overBudget:
        return 503;
    }
    return 500;
}

void HTTPConnection::bodyCutOff() {
    if (phase_ == Phase::body)
        readBody();
}

void HTTPConnection::readBody() {
    // A body cut off to make room for a faster one is told, as one the budget has no room for is, to
    // come back; the answer closes the connection.
    if (arrival_->isCutOff())
        return refuse(503);
    const auto progress =
        reader_->readBody(unread(), [this](std::string_view bytes) { return receive(bytes); });
    consume(progress.taken);
    if (progress.status != 0)
        return refuse(progress.status);
    if (!reader_->done()) {
        if (peerEnded_)
            return close();
        return wantBytes();
    }
    shared_.deadlines.bodyReceived(watch_);
    arrival_.reset();
    request_.body = body_->contents();
    dispatch();
    // The handler has what it needs of it, or keeps it.
    request_.body = {};
    if (body_)
        body_->release();
}

void HTTPConnection::dispatch() {
    phase_ = Phase::answering;
    std::optional<HTTPRouter::Match> match;
    try {
        if (auto refused = shared_.router.refusal(request_))
            return respond(std::move(*refused));
        match = shared_.router.match(request_.path);
    } catch (...) {
        return respond(HTTPResponse(500));
    }
    if (!match)
        return respond(HTTPResponse(404));
    request_.parameters = std::move(match->parameters);
    std::optional<HTTPReply> reply;
    try {
        reply = (*match->handler)(request_);
    } catch (...) {
        return respond(HTTPResponse(500));
    }
    if (auto* response = std::get_if<HTTPResponse>(&reply->content))
        return respond(std::move(*response));
    answerLater(std::get<HTTPReply::Later>(reply->content));
}

void HTTPConnection::answerLater(const HTTPReply::Later& start) {
    pending_ = std::make_shared<HTTPPendingAnswer>(
        [weak = weak_from_this(), gate = shared_.gate](HTTPPendingAnswer&) {
            gate->post(weak, &HTTPConnection::laterAnswerGiven);
        },
        [gate = shared_.gate](ConnectionClock::time_point deadline) { gate->due(deadline); });
    {
        std::lock_guard lock(shared_.pendingMutex);
        shared_.pending.push_back(pending_);
    }
    setWaiting(true);
    try {
        start(pending_);
    } catch (...) {
        pending_->answer(HTTPResponse(500));
    }
    advance(); // reads ahead: a client that resets is let go at once
}

void HTTPConnection::laterAnswerGiven() {
    if (phase_ == Phase::closed || !pending_)
        return;
    auto pending = std::move(pending_);
    {
        std::lock_guard lock(shared_.pendingMutex);
        std::erase(shared_.pending, pending);
    }
    setWaiting(false);
    auto response = pending->takeResponse();
    if (!response)
        return close();
    respond(std::move(*response));
}

void HTTPConnection::refuse(int status) {
    arrival_.reset();
    if (body_)
        body_->release();
    setWaiting(false);
    // No room now (for a body) is worth a retry, and says when.
    respond(status == 503 ? HTTPResponse::unavailable() : HTTPResponse(status), true);
}

void HTTPConnection::respond(HTTPResponse response, bool refusal) {
    phase_ = Phase::answering;
    // A header that cannot be written as it stands is the route's fault, as a route that throws is.
    if (!writableHeaders(response))
        response = HTTPResponse(500);
    const bool http10 = version_ == "HTTP/1.0";
    const auto asked = request_.headerValues("Connection");
    closeAfter_ = refusal || namesOption({response.header("Connection").value_or("")}, "close") ||
                  namesOption(asked, "close") || (http10 && !namesOption(asked, "keep-alive"));
    if (closeAfter_)
        response.setHeader("Connection", "close");
    else if (http10)
        response.setHeader("Connection", "keep-alive");
    heldUntilSent_ = std::move(response.heldUntilSent);
    const bool headOnly = request_.isHead() || hasNoBody(response.status);
    std::optional<std::uint64_t> length;
    if (!hasNoBody(response.status))
        length = response.file ? response.file->length : response.body.size();
    std::string bytes = answerHead(response, length);
    if (!headOnly && !response.file)
        bytes += response.body;
    const HTTPFileBody* file = headOnly || !response.file ? nullptr : &*response.file;
    if (file && file->length <= inlineFileBytes &&
        appendCachedFileBytes(bytes, file->descriptor, file->offset, file->length)) {
        // Its bytes go with the head: the file is let go before they are sent, not after the client
        // has them.
        file = nullptr;
        response.file.reset();
    }
    if (file) {
        filePlace_ = takeFilePlace();
        const int descriptor = !filePlace_      ? -1
                               : file->takeOver ? file->takeOver()
                                                : ::fcntl(file->descriptor, F_DUPFD_CLOEXEC, 0);
        if (descriptor < 0) { // no descriptor for the file now: worth a retry
            filePlace_.reset();
            return respond(HTTPResponse::unavailable(), refusal);
        }
        turns_ = file->turns;
        transfer_ = std::make_shared<HTTPFileTransfer>(socket_.native_handle(), descriptor, shared_.nowhere,
                                                       file->offset, file->length, turns_ != nullptr);
    }
    shared_.deadlines.answerStarted(watch_, ConnectionClock::now(), sent_);
    if (!transfer_)
        return write(std::move(bytes), [this] { finished(); });
    sent_ += file->length;
    if (turns_) {
        ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_SNDBUF, &turnSendBufferBytes,
                     sizeof turnSendBufferBytes);
        widestWindow_ = 0;
    }
    write(std::move(bytes), [this] { sendFile(); });
    if (phase_ == Phase::answering)
        advance(); // reads ahead while the answer goes
}

// A free place, or that of the file answer that has waited longest for its client, which is closed
// (counted at once: its place comes back as it closes); none when none has waited long enough.
std::shared_ptr<const void> HTTPConnection::takeFilePlace() {
    auto& share = HTTPDescriptorShare::processWide();
    if (auto place = share.takeFile())
        return place;
    auto stalled = shared_.stalled.takeOldest(ConnectionClock::now() - stalledBeforeGivingWay);
    if (stalled.expired())
        return nullptr;
    shared_.gate->post(stalled, &HTTPConnection::giveWay);
    return share.takeFileOver();
}

void HTTPConnection::write(std::string bytes, std::function<void()> then) {
    out_ = std::move(bytes);
    sent_ += out_.size();
    // Most answers go whole at once: sent here, they go on without a round through the loop.
    boost::system::error_code error;
    const std::size_t sent = socket_.write_some(boost::asio::buffer(out_), error);
    if (error && error != boost::asio::error::would_block && error != boost::asio::error::try_again &&
        error != boost::asio::error::interrupted)
        return close();
    if (!error && sent == out_.size()) {
        out_.clear();
        return then();
    }
    boost::asio::async_write(socket_, boost::asio::buffer(out_) + (error ? 0 : sent),
                             onCompletion([then = std::move(then)](HTTPConnection& self) {
                                 self.out_.clear();
                                 then();
                             }));
}

void HTTPConnection::sendFile() {
    if (transfer_->standing() == HTTPFileTransfer::Standing::stepSent)
        return readInTurn();
    transfer_->send();
    afterSend();
}

void HTTPConnection::afterSend() {
    switch (transfer_->standing()) {
    case HTTPFileTransfer::Standing::done:
        transfer_.reset();
        filePlace_.reset();
        return finished();
    case HTTPFileTransfer::Standing::failed:
        return close();
    case HTTPFileTransfer::Standing::unread:
        return readUnread();
    case HTTPFileTransfer::Standing::socketFull:
        setStalled(true);
        socket_.async_wait(HTTPSocket::wait_write, onCompletion([](HTTPConnection& self) {
                               self.setStalled(false);
                               self.sendFile();
                           }));
        return;
    case HTTPFileTransfer::Standing::stepRead:
    case HTTPFileTransfer::Standing::stepSent: // others on this thread have their go
        boost::asio::post(socket_.get_executor(), [self = shared_from_this()] {
            if (self->phase_ != Phase::closed)
                self->sendFile();
        });
        return;
    }
}

void HTTPConnection::readInTurn() {
    // The step is read off the loop once the turn is granted, and the turn given back at once: turns
    // follow each other as fast as steps are read, not as fast as the connections' threads wake up.
    // A turn may be granted here, on the loop: its read is handed on all the same.
    const auto untaken = untakenBytes(socket_.native_handle(), widestWindow_);
    ticket_ = turns_->queue(
        [transfer = transfer_, weak = weak_from_this(), gate = shared_.gate,
         reads = shared_.reads](HTTPTransferTurns::Turn turn) {
            reads->add([transfer, weak, gate, turn = std::move(turn)]() mutable {
                if (weak.expired())
                    return;
                transfer->readStep();
                turn.reset();
                gate->post(weak, &HTTPConnection::stepRead);
            });
        },
        {transfer_->begun(), untaken});
    advance(); // a client that resets lets go of its place in the queue
}

void HTTPConnection::readUnread() {
    shared_.reads->add([transfer = transfer_, weak = weak_from_this(), gate = shared_.gate] {
        if (weak.expired())
            return;
        transfer->readUnread();
        gate->post(weak, &HTTPConnection::stepRead);
    });
}

void HTTPConnection::stepRead() {
    if (phase_ == Phase::closed || !transfer_)
        return;
    ticket_.reset();
    sendFile();
}

void HTTPConnection::finished() {
    heldUntilSent_.reset();
    shared_.deadlines.requestFinished(watch_, ConnectionClock::now());
    reader_.reset();
    body_.reset();
    request_ = {};
    if (closeAfter_) {
        boost::system::error_code ignored;
        socket_.shutdown(HTTPSocket::shutdown_send, ignored);
        phase_ = Phase::draining;
        return advance();
    }
    version_.clear();
    enterHead();
    // A request behind this one is read in a round of its own: the one just answered may still be on
    // the stack below (its answer written at once), with what it holds.
    if (!unread().empty()) {
        boost::asio::post(socket_.get_executor(), [self = shared_from_this()] { self->advance(); });
        return;
    }
    advance();
}

void HTTPConnection::close() {
    if (phase_ == Phase::closed)
        return;
    phase_ = Phase::closed;
    setWaiting(false);
    setIdle(false);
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
    transfer_.reset();
    filePlace_.reset();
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

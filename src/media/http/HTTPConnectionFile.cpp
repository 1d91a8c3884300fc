// A connection's file answers: sent by sendfile as the client takes them, only bytes the system has in
// its cache (what is not there is read off the event loop first), in steps read each in a turn of its
// own when the answer is written in turns. Each holds a place among the files the process's answers send
// at once; past them, it waits in line for one (HTTPFilePlaces), which the answer that has waited longest
// for its client gives up once stalled.

#include "media/http/HTTPConnection.h"

#include "media/http/HTTPDescriptorShare.h"
#include "media/http/HTTPUntakenBytes.h"

#include <boost/asio/post.hpp>

#include <fcntl.h>

#include <algorithm>

namespace tandrel {

namespace {

// At the descriptor limit, a file answer whose client has acknowledged nothing of it for this long gives
// its place to a new one. A client that reads is seen to only as its window opens, a segment at a time,
// which on the loopback (a 64 KiB segment) takes a reader of 16 KiB/s four seconds: within this, such a
// client keeps its answer, and one that has stopped gives way to a download waiting in line. Only what it
// acknowledges counts, never how long its socket has had no room: what was left unsent while it took fast
// keeps a reader that slowed without room for minutes.
constexpr auto stalledBeforeGivingWay = std::chrono::seconds(8);
// While answers wait for a file place, the stalled ones are looked at this often: a stall is judged by
// the looks (HTTPFileTransfer::giveUp).
constexpr auto placeLookSpacing = std::chrono::seconds(1);
// A file answer waits this long at most for a place, then is told to come back: within the time a
// client waits for a byte before it gives up (a player waits 30 s), and past the stall time, so that a
// download waiting behind the answers of clients that stopped reading has their places.
constexpr auto longestPlaceWait = std::chrono::seconds(20);

} // namespace

bool HTTPConnection::openFile(const HTTPFileBody& file, HTTPFileTransfer::Place place) {
    const int descriptor = file.takeOver ? file.takeOver() : ::fcntl(file.descriptor, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    turns_ = file.turns;
    transfer_ =
        std::make_shared<HTTPFileTransfer>(socket_.native_handle(), descriptor, std::move(place),
                                           shared_.nowhere, file.offset, file.length, turns_ != nullptr);
    unsentBound_.reset();
    if (turns_) {
        unsentBound_.emplace(socket_.native_handle(), Clock::now());
        widestWindow_ = 0;
    }
    return true;
}

// Queued for the next place given back that may go to it (its client reading ahead meanwhile, so that
// one that resets lets go of its turn), and looked for at once among the answers whose clients stalled.
void HTTPConnection::waitForFilePlace(HTTPResponse response, std::shared_ptr<const void> fileHeld) {
    placeAwaited_ = std::move(response);
    waitingFileHeld_ = std::move(fileHeld);
    setWaiting(true);
    placeTicket_ = HTTPDescriptorShare::processWide().files().queue(
        address_, [weak = weak_from_this(), gate = shared_.gate](HTTPFileTransfer::Place place) {
            // A connection gone drops the place, which goes on to the next waiter.
            gate->post(weak,
                       [place = std::move(place)](HTTPConnection& self) { self.filePlaceGranted(place); });
        });
    const auto now = Clock::now();
    placeWaiterAt_ = shared_.placeWaiters.add(HTTPPlaceWaiter{weak_from_this(), now + longestPlaceWait});
    shared_.gate->due(now);
    advance();
}

void HTTPConnection::filePlaceGranted(HTTPFileTransfer::Place place) {
    if (phase_ == Phase::closed || !placeAwaited_)
        return;
    stopWaitingForPlace();
    grantedPlace_ = std::move(place);
    auto response = std::move(*placeAwaited_);
    placeAwaited_.reset();
    respond(std::move(response));
}

void HTTPConnection::placeWaitEnded() {
    if (phase_ == Phase::closed || !placeAwaited_)
        return;
    stopWaitingForPlace();
    placeAwaited_.reset();
    respond(HTTPResponse::unavailable());
}

void HTTPConnection::stopWaitingForPlace() {
    // Granted, the file counts by its place from here; else its answer goes with it.
    waitingFileHeld_.reset();
    placeTicket_.reset();
    shared_.placeWaiters.remove(placeWaiterAt_);
    placeWaiterAt_ = 0;
    setWaiting(false);
}

std::optional<std::chrono::steady_clock::time_point>
HTTPConnection::lookForFilePlaces(HTTPEngineShared& shared, std::chrono::steady_clock::time_point now) {
    while (auto late = shared.placeWaiters.takeOldestWhere(
               [now](const HTTPPlaceWaiter& waiter) { return waiter.until <= now; }))
        shared.gate->post(late->connection, &HTTPConnection::placeWaitEnded);
    std::optional<Clock::time_point> next;
    shared.placeWaiters.each([&next](const HTTPPlaceWaiter& waiter) {
        next = std::min(next.value_or(waiter.until), waiter.until);
    });
    if (!next)
        return std::nullopt;
    // The one stalled longest first; one whose client made room goes on, and one whose place no waiter
    // could take (an address at its share waits for its own) is not cut for nothing.
    auto& places = HTTPDescriptorShare::processWide().files();
    for (;;) {
        const auto wanted = places.wanted();
        if (!wanted.fromAny && wanted.from.empty())
            break;
        HTTPFileTransfer::Place freed;
        auto stalled = shared.stalled.takeOldestWhere([&](const HTTPStalledAnswer& answer) {
            const auto transfer = answer.transfer.lock();
            return transfer && wanted(answer.address) &&
                   (freed = transfer->giveUp(now, stalledBeforeGivingWay));
        });
        if (!stalled)
            break;
        shared.gate->post(stalled->connection, &HTTPConnection::close);
        // Given back here, outside the list: it goes to the waiter first in line for it.
        freed.reset();
    }
    return std::min(*next, now + placeLookSpacing);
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
        return finished();
    case HTTPFileTransfer::Standing::failed:
        return close();
    case HTTPFileTransfer::Standing::unread:
        return readUnread();
    case HTTPFileTransfer::Standing::socketFull:
        setStalled(true);
        socket_.async_wait(HTTPSocket::wait_write, onCompletion([](HTTPConnection& self) {
                               self.setStalled(false);
                               if (self.unsentBound_)
                                   self.unsentBound_->roomCame(Clock::now());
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

void HTTPConnection::readOffTheLoop(const std::shared_ptr<HTTPFileTransfer>& transfer,
                                    const std::weak_ptr<HTTPConnection>& weak,
                                    const std::shared_ptr<HTTPLoopGate>& gate, WorkQueue& reads,
                                    HTTPTransferTurns::Turn turn) {
    reads.add([transfer, weak, gate, turn = std::move(turn)]() mutable {
        if (weak.expired())
            return;
        transfer->readStep();
        turn.reset();
        gate->post(weak, &HTTPConnection::stepRead);
    });
}

void HTTPConnection::readInTurn() {
    // The step is read off the loop once the turn is granted, and the turn given back at once: turns
    // follow each other as fast as steps are read, not as fast as the connections' threads wake up. A
    // step the system has in its cache needs no read: it is taken where the turn is granted; with a turn
    // free at once, here on the loop, and sent at once, with no thread woken.
    if (auto turn = turns_->tryTurn()) {
        if (transfer_->readStep(true)) {
            turn.reset();
            return sendFile();
        }
        readOffTheLoop(transfer_, weak_from_this(), shared_.gate, *shared_.reads, std::move(turn));
        return advance();
    }
    const auto untaken = untakenBytes(socket_.native_handle(), widestWindow_);
    ticket_ = turns_->queue(
        [transfer = transfer_, weak = weak_from_this(), gate = shared_.gate,
         reads = shared_.reads](HTTPTransferTurns::Turn turn) {
            if (!transfer->readStep(true))
                return readOffTheLoop(transfer, weak, gate, *reads, std::move(turn));
            turn.reset();
            gate->post(weak, &HTTPConnection::stepRead);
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

} // namespace tandrel

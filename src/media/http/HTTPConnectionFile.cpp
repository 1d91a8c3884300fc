// A connection's file answers: sent by sendfile as the client takes them, only bytes the system has in
// its cache (what is not there is read off the event loop first), in steps read each in a turn of its
// own when the answer is written in turns. Each holds a place among the files the process's answers send
// at once; past them, it takes the place of the one that has waited longest for its client.

#include "media/http/HTTPConnection.h"

#include "media/http/HTTPDescriptorShare.h"
#include "media/http/HTTPUntakenBytes.h"

#include <boost/asio/post.hpp>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace tandrel {

namespace {

// What a body written in turns may leave in its client's socket unsent: a client that stops taking holds
// no more of the system's memory than this and what it has yet to acknowledge, while the socket of one
// that takes fast grows to its pace, filled in few large sends. A size set for the socket would hold
// fast clients to it too (a send for each quarter megabyte); left unbounded, a socket reaches megabytes
// on each connection, and thousands of slow readers would hold gigabytes of the system's memory.
constexpr int turnUnsentBytes = 128 << 10;
// At the descriptor limit, a file answer whose client has acknowledged nothing of it for this long gives
// its place to a new one. A client that reads is seen to only as its window opens, a segment at a time,
// which on the loopback (a 64 KiB segment) takes a reader of 16 KiB/s four seconds: within this, such a
// client keeps its answer, and one that has stopped gives way. A download told to come back (in two
// seconds) finds the place of any that stopped meanwhile.
constexpr auto stalledBeforeGivingWay = std::chrono::seconds(8);

} // namespace

// Takes a place for the file and a descriptor of it; false when there is none for it now.
bool HTTPConnection::openFile(const HTTPFileBody& file) {
    auto place = takeFilePlace();
    const int descriptor = !place          ? -1
                           : file.takeOver ? file.takeOver()
                                           : ::fcntl(file.descriptor, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    turns_ = file.turns;
    transfer_ =
        std::make_shared<HTTPFileTransfer>(socket_.native_handle(), descriptor, std::move(place),
                                           shared_.nowhere, file.offset, file.length, turns_ != nullptr);
    if (turns_) {
        ::setsockopt(socket_.native_handle(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &turnUnsentBytes,
                     sizeof turnUnsentBytes);
        widestWindow_ = 0;
    }
    return true;
}

// A free place, or that of a file answer whose client has taken nothing of it for the stall time, the
// one waiting longest for room first: its file is closed here, before the place is taken, so the files
// held never pass their share however busy the loop of the one giving way (which finds its transfer
// failed and closes); none when none has.
HTTPFileTransfer::Place HTTPConnection::takeFilePlace() {
    if (auto place = HTTPDescriptorShare::processWide().takeFile())
        return place;
    const auto now = Clock::now();
    HTTPFileTransfer::Place place;
    // One that has gone meanwhile gave its place back; one whose client made room goes on.
    auto stalled = shared_.stalled.takeOldestWhere([&](const HTTPStalledAnswer& answer) {
        const auto transfer = answer.transfer.lock();
        return transfer && (place = transfer->giveUp(now, stalledBeforeGivingWay));
    });
    if (!stalled)
        return HTTPDescriptorShare::processWide().takeFile();
    shared_.gate->post(stalled->connection, &HTTPConnection::close);
    return place;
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

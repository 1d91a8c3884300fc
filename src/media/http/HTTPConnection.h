#pragma once
// One client's connection on the engine's event loop. Each connection runs on a strand of its own, so
// its steps never overlap, on the engine's loop it was given; waiting (for bytes, for room in the
// socket, for a later answer, a turn or a file's read) holds no thread. Its parts, each in a file of
// its own with its rule:
// - HTTPConnection.cpp: its life (it holds itself until it closes), the bytes its client sends, and
//   what the client's end means;
// - HTTPConnectionRequest.cpp: the request coming in, its head read by HTTPHeadLines and its body by
//   HTTPRequestReader, and what is refused;
// - HTTPConnectionAnswer.cpp: the answers, each written whole in the order asked, at once or later;
// - HTTPConnectionFile.cpp: file answers, sent as the client takes them, in steps and turns.
#include "media/http/HTTPBodyArrivals.h"
#include "media/http/HTTPConnectionDeadlines.h"
#include "media/http/HTTPEngineShared.h"
#include "media/http/HTTPFilePlaces.h"
#include "media/http/HTTPFileTransfer.h"
#include "media/http/HTTPHeadLines.h"
#include "media/http/HTTPIdleConnections.h"
#include "media/http/HTTPPendingAnswer.h"
#include "media/http/HTTPRequest.h"
#include "media/http/HTTPRequestBody.h"
#include "media/http/HTTPRequestReader.h"
#include "media/http/HTTPResponse.h"
#include "media/http/HTTPRouter.h"
#include "media/http/HTTPTransferTurns.h"
#include "media/http/HTTPUnsentBound.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tandrel {

using HTTPStrand = boost::asio::strand<boost::asio::io_context::executor_type>;
using HTTPSocket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, HTTPStrand>;

class HTTPConnection : public std::enable_shared_from_this<HTTPConnection> {
    friend class HTTPLoopGate;

public:
    HTTPConnection(HTTPEngineShared& shared, HTTPSocket socket, std::string address, int port);
    ~HTTPConnection();
    HTTPConnection(const HTTPConnection&) = delete;
    HTTPConnection& operator=(const HTTPConnection&) = delete;

    void start();
    // Closes the socket and lets go of all it holds. Only on its strand, or once the loop has stopped.
    void close();
    // Closes the connection to make room for another, if it holds its place doing nothing. A client is
    // never left without an answer to a request it sent: one that has had no answer yet, or whose request
    // has begun coming (read, or still waiting in the socket for a busy loop), is told to come back as it
    // closes, as is one waiting in line for a file place; one closing after its answer owes nothing; one
    // already being answered is left be. On its strand.
    void evict();
    // Whether its request has begun to come (read, or waiting in the socket for a busy loop). From any
    // thread, while the connection is listed as waiting for its head.
    bool requestCame() const;
    const std::string& address() const { return address_; }
    // Its file answer has waited for a place among the files as long as an answer waits: it is told to
    // come back. On its strand.
    void placeWaitEnded();
    // The engine's look for its answers waiting for a file place: ends the waits that have run out, and
    // has file answers whose clients have stalled give up their places to those waiting. Answers when
    // to look again (none: nothing waits).
    static std::optional<std::chrono::steady_clock::time_point>
    lookForFilePlaces(HTTPEngineShared& shared, std::chrono::steady_clock::time_point now);

private:
    using Clock = std::chrono::steady_clock;
    enum class Phase { head, body, continuing, answering, draining, closed };

    // A completion handler that goes on with `then` (given the connection) unless the connection has
    // closed meanwhile, and closes it on an error.
    template <typename Then> auto onCompletion(Then then);

    // Its client's bytes.
    std::string_view unread() const;
    void consume(std::size_t count);
    void readAhead();
    void awaitBytes();
    void readArrived();
    void advance();
    void setWaiting(bool waiting);
    // Lists the connection among those holding their place doing nothing (the engine's idle or awaiting
    // list, counted from now), or withdraws it (none).
    void listAs(HTTPIdleConnections* list);
    // Where a connection waiting for its head is listed: awaiting when it is owed an answer.
    HTTPIdleConnections* headWaitList() const;
    void setStalled(bool stalled);

    // The request coming in.
    void enterHead();
    void readHead();
    void headTaken();
    void readBody();
    void bodyCutOff();
    int receive(std::string_view bytes);
    void dispatch();
    void refuse(int status);

    // Its answers.
    void answerLater(const HTTPReply::Later& start);
    void laterAnswerGiven();
    void respond(HTTPResponse response, bool refusal = false);
    void write(std::string bytes, std::function<void()> then);
    void finished();

    // Its file answers.
    // Opens the file in the place taken for it; false when no descriptor is left for it now.
    bool openFile(const HTTPFileBody& file, HTTPFileTransfer::Place place);
    void waitForFilePlace(HTTPResponse response, std::shared_ptr<const void> fileHeld);
    void filePlaceGranted(HTTPFileTransfer::Place place);
    void stopWaitingForPlace();
    void sendFile();
    void afterSend();
    void readInTurn();
    // Reads the step in its turn off the event loop, then lets the connection send it.
    static void readOffTheLoop(const std::shared_ptr<HTTPFileTransfer>& transfer,
                               const std::weak_ptr<HTTPConnection>& weak,
                               const std::shared_ptr<HTTPLoopGate>& gate, WorkQueue& reads,
                               HTTPTransferTurns::Turn turn);
    void readUnread();
    void stepRead();

    HTTPEngineShared& shared_;
    HTTPSocket socket_;
    const int descriptor_;
    const std::string address_;
    const int port_;
    HTTPConnectionDeadlines::Connection* watch_ = nullptr;
    Phase phase_ = Phase::head;
    std::shared_ptr<HTTPConnection> heldUntilClosed_;
    bool waiting_ = false;
    HTTPIdleConnections* listedIn_ = nullptr;
    HTTPIdleConnections::Place listedAt_ = 0;
    HTTPStalledAnswers::Place stalledPlace_ = 0;

    // What has come from the client and is not yet read, whether a read waits, and whether the client
    // has ended its sending.
    std::string in_;
    std::size_t inAt_ = 0;
    bool reading_ = false;
    bool peerEnded_ = false;

    // The request.
    // Read from other threads too: whether its request has begun, which ranks it when it gives way.
    std::atomic<bool> headBegun_{false};
    HTTPHeadLines lines_;
    std::unique_ptr<HTTPRequestReader> reader_;
    HTTPRequest request_;
    std::string version_;
    std::unique_ptr<HTTPRequestBody> body_;
    std::optional<HTTPBodyArrivals::Arrival> arrival_;

    // Its answer.
    bool closeAfter_ = false;
    std::shared_ptr<HTTPPendingAnswer> pending_;
    std::shared_ptr<const void> heldUntilSent_;
    std::string out_;
    // What the connection has given its socket to send: each answer whole, or the connection closed.
    std::uint64_t sent_ = 0;

    // The file an answer sends, and the turns it is sent in (none: as the client takes it).
    std::shared_ptr<HTTPFileTransfer> transfer_;
    HTTPTransferTurns* turns_ = nullptr;
    HTTPTransferTurns::Ticket ticket_;
    std::uint32_t widestWindow_ = 0;
    // What an answer written in turns may leave unsent in the socket.
    std::optional<HTTPUnsentBound> unsentBound_;
    // A file answer waiting for a place among the files, its open file's count among the connections'
    // descriptors, its place in their queue and in the engine's list of waiters, and the place once
    // granted.
    std::optional<HTTPResponse> placeAwaited_;
    std::shared_ptr<const void> waitingFileHeld_;
    HTTPFilePlaces::Ticket placeTicket_;
    HTTPPlaceWaiters::Place placeWaiterAt_ = 0;
    HTTPFileTransfer::Place grantedPlace_;
};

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

} // namespace tandrel

#pragma once
// One client's connection on the engine's event loop: its head read by HTTPHeadLines, its body by
// HTTPRequestReader, its answers written as the client takes them. Each connection runs on a strand of
// its own, so its steps never overlap, on the engine's loop it was given; waiting (for bytes,
// for room in the socket, for a later answer, a turn or a file's read) holds no thread. A refused request
// gets one answer that closes the connection; the write side is then shut and what the client still sends is
// read and dropped until it closes (or its time runs out), so the answers before reach it whole.
#include "media/http/HTTPBodyArrivals.h"
#include "media/http/HTTPConnectionDeadlines.h"
#include "media/http/HTTPFileTransfer.h"
#include "media/http/HTTPHeadLines.h"
#include "media/http/HTTPIdleConnections.h"
#include "media/http/HTTPPendingAnswer.h"
#include "media/http/HTTPRequest.h"
#include "media/http/HTTPRequestBody.h"
#include "media/http/HTTPRequestReader.h"
#include "media/http/HTTPResponse.h"
#include "media/http/HTTPRouter.h"
#include "media/http/HTTPServer.h"
#include "media/http/HTTPTransferTurns.h"
#include "model/foundation/WorkQueue.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tandrel {

class HTTPConnection;

using HTTPStrand = boost::asio::strand<boost::asio::io_context::executor_type>;
using HTTPSocket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, HTTPStrand>;

// Work for a connection's strand from other threads (a later answer, a granted turn), taken only while
// the engine runs: once it stops, nothing more is queued on its loop. What other threads hold (a later
// answer in a main queue, a place in a queue of turns) keeps only the connection's weak pointer and this
// gate, never a copy of the strand: a strand's copy touches its loop's service when it goes, and may go
// after the loop has.
class HTTPLoopGate {
public:
    using Due = std::function<void(std::chrono::steady_clock::time_point)>;

    void post(const std::weak_ptr<HTTPConnection>& connection, void (HTTPConnection::*step)());
    // Tells the engine's timer of a later answer's deadline.
    void due(std::chrono::steady_clock::time_point deadline);
    void setDue(Due due);
    void close();

private:
    std::mutex mutex_;
    bool open_ = true;
    Due due_;
};

// What the engine shares with its connections.
struct HTTPEngineShared {
    const HTTPRouter& router;
    const HTTPServerLimits& limits;
    HTTPConnectionDeadlines& deadlines;
    HTTPBodyArrivals& arrivals;
    HTTPIdleConnections& idle;
    // File answers waiting for their clients to take some before more goes.
    HTTPIdleConnections& stalled;
    std::shared_ptr<HTTPLoopGate> gate;
    const HTTPNowhere nowhere = openHTTPNowhere();
    // Where the files answers send are read, so the loop's threads never wait for a disk: a few
    // threads, as reads in turns are few at once and the others short.
    const std::shared_ptr<WorkQueue> reads = std::make_shared<WorkQueue>("HTTP disk reads", 4);
    // Connections waiting for a head or a later answer, and the later answers pending.
    std::atomic<std::size_t> waiting{0};
    std::mutex pendingMutex;
    std::vector<std::shared_ptr<HTTPPendingAnswer>> pending;
    // Called once as a connection closes (with its address).
    std::function<void(HTTPConnection*, const std::string&)> closed;
};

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
    // Closes the connection to make room for another. A client is never left without an answer to a
    // request it sent: one whose request has begun coming (read, or still waiting in the socket for a
    // busy loop) is told to come back as it closes; one already being answered is left be. On its
    // strand.
    void evict();
    // Closes the connection to give its file's place to another answer, unless its client has made
    // room for more of it meanwhile. On its strand.
    void giveWay();

private:
    enum class Phase { head, body, continuing, answering, draining, closed };

    // A completion handler that goes on with `then` (given the connection) unless the connection has
    // closed meanwhile, and closes it on an error.
    template <typename Then> auto onCompletion(Then then);
    std::string_view unread() const;
    void consume(std::size_t count);
    void wantBytes();
    void readArrived();
    void advance();
    void readHead();
    void headTaken();
    void readBody();
    void bodyCutOff();
    int receive(std::string_view bytes);
    void dispatch();
    void answerLater(const HTTPReply::Later& start);
    void laterAnswerGiven();
    void refuse(int status);
    void respond(HTTPResponse response, bool refusal = false);
    void write(std::string bytes, std::function<void()> then);
    std::shared_ptr<const void> takeFilePlace();
    void sendFile();
    void afterSend();
    void readInTurn();
    void readUnread();
    void stepRead();
    void finished();
    void setWaiting(bool waiting);
    void enterHead();
    void setIdle(bool idle);
    void setStalled(bool stalled);
    // Lists this connection in `list` (at `place`, counted from `since`) or withdraws it.
    void setListed(HTTPIdleConnections& list, HTTPIdleConnections::Place& place, bool listed,
                   HTTPIdleConnections::Clock::time_point since);

    HTTPEngineShared& shared_;
    HTTPSocket socket_;
    const std::string address_;
    const int port_;
    HTTPConnectionDeadlines::Connection* watch_ = nullptr;
    Phase phase_ = Phase::head;
    bool reading_ = false;
    bool peerEnded_ = false;
    std::shared_ptr<HTTPConnection> heldUntilClosed_;
    bool waiting_ = false;
    bool headBegun_ = false;
    bool closeAfter_ = false;
    HTTPIdleConnections::Place idlePlace_ = 0;
    HTTPIdleConnections::Place stalledPlace_ = 0;
    // What has come from the client and is not yet read.
    std::string in_;
    std::size_t inAt_ = 0;
    HTTPHeadLines lines_;
    std::unique_ptr<HTTPRequestReader> reader_;
    HTTPRequest request_;
    std::string version_;
    std::unique_ptr<HTTPRequestBody> body_;
    std::optional<HTTPBodyArrivals::Arrival> arrival_;
    std::shared_ptr<HTTPPendingAnswer> pending_;
    std::shared_ptr<const void> heldUntilSent_;
    // The file an answer sends, and the turns it is sent in (none: as the client takes it).
    std::shared_ptr<HTTPFileTransfer> transfer_;
    // The transfer's place among the files the process's answers send at once.
    std::shared_ptr<const void> filePlace_;
    HTTPTransferTurns* turns_ = nullptr;
    HTTPTransferTurns::Ticket ticket_;
    std::uint32_t widestWindow_ = 0;
    std::string out_;
    // What the connection has given its socket to send: each answer whole, or the connection closed.
    std::uint64_t sent_ = 0;
};

} // namespace tandrel

#pragma once
// Work for a connection's strand from other threads (a later answer, a granted turn), taken only while
// the engine runs: once it stops, nothing more is queued on its loop. What other threads hold (a later
// answer in a main queue, a place in a queue of turns) keeps only the connection's weak pointer and this
// gate, never a copy of the strand: a strand's copy touches its loop's service when it goes, and may go
// after the loop has.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace tandrel {

class HTTPConnection;

class HTTPLoopGate {
public:
    using Due = std::function<void(std::chrono::steady_clock::time_point)>;

    void post(const std::weak_ptr<HTTPConnection>& connection, void (HTTPConnection::*step)());
    // Answers whether the step was queued: not once the connection has gone or the engine stopped.
    bool post(const std::weak_ptr<HTTPConnection>& connection, std::function<void(HTTPConnection&)> step);
    // Tells the engine's timer of a later answer's deadline.
    void due(std::chrono::steady_clock::time_point deadline);
    void setDue(Due due);
    void close();

private:
    std::mutex mutex_;
    bool open_ = true;
    Due due_;
};

} // namespace tandrel

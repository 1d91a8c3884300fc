#pragma once
// The connections whose answer comes later, or that wait for the rest of their head. They cost no
// engine thread while they wait; this keeps their pending answers, watches their sockets so that a
// client that hangs up is let go at once (its place in any queue freed), tells of bytes arriving to
// those that wait for them, gives the answers' deadlines their time, and abandons them all when the
// server stops.
#include "media/http/HTTPPendingAnswer.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace tandrel {

class HTTPWaitingConnections {
public:
    HTTPWaitingConnections();
    ~HTTPWaitingConnections();
    HTTPWaitingConnections(const HTTPWaitingConnections&) = delete;
    HTTPWaitingConnections& operator=(const HTTPWaitingConnections&) = delete;

    // Registers a connection that now waits on `socket` (which stays the caller's) and answers its
    // pending answer. `resume` runs once, on the thread that settles the answer (answered, client
    // gone, or abandoned by stop), after the socket is no longer watched. With `arrived`, that runs
    // on the watching thread each time bytes arrive in the socket (and at the start, when some wait
    // there already), until the answer is given.
    using Arrived = std::function<void(HTTPPendingAnswer&)>;
    std::shared_ptr<HTTPPendingAnswer> wait(int socket, std::function<void()> resume, Arrived arrived = {});

    // Runs the callbacks of the deadlines that have passed.
    void expireDeadlines(std::chrono::steady_clock::time_point now);
    // Abandons every waiting answer, and those that come to wait later, and returns once each
    // connection has been resumed.
    void abandonAll();
    std::size_t count() const;

private:
    struct Waiting {
        std::shared_ptr<HTTPPendingAnswer> answer;
        int socket;
        std::function<void()> resume;
        std::shared_ptr<Arrived> arrived;
    };

    void watch();
    // Stops watching the connection and resumes it; nothing when it was settled already.
    void settle(std::uint64_t id);

    int epoll_ = -1;
    int wake_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable settled_;
    std::map<std::uint64_t, Waiting> waiting_;
    std::uint64_t nextId_ = 1;
    int resuming_ = 0;
    bool closing_ = false;
    bool stopping_ = false;
    std::thread watcher_;
};

} // namespace tandrel

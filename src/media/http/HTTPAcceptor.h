#pragma once
// Accepts the connections of the engine's listening sockets on one thread and hands each to the
// engine, which spreads them over its threads by descriptor. Left to themselves, the engine's
// threads race for each new connection, and a burst of clients lands on two or three of them.
#include <sys/socket.h>

#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace tandrel {

class HTTPAcceptor {
public:
    // Takes the accepted socket (non-blocking, close-on-exec) and the peer's address.
    using Hand = std::function<void(int socket, const sockaddr* address, socklen_t length)>;

    HTTPAcceptor();
    ~HTTPAcceptor();
    HTTPAcceptor(const HTTPAcceptor&) = delete;
    HTTPAcceptor& operator=(const HTTPAcceptor&) = delete;

    // Accepts on `listening` (now the acceptor's to close) until closeAll.
    void add(int listening, Hand hand);
    // Closes every listening socket; once it returns, no connection is handed on.
    void closeAll();

private:
    void run();
    // Accepts what waits on one socket; false when the system is out of descriptors or memory.
    bool acceptWaiting(int listening);

    int epoll_ = -1;
    int wake_ = -1;
    std::mutex mutex_;
    std::map<int, Hand> listeners_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tandrel

#include "media/http/HTTPServer.h"

#include "media/http/HTTPAddressShares.h"
#include "media/http/HTTPConnection.h"
#include "media/http/HTTPListenSocket.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <list>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tandrel {

namespace {
using ServerClock = std::chrono::steady_clock;
// How often the deadlines of connections and of later answers are looked at.
constexpr auto timerTick = std::chrono::milliseconds(100);
// When descriptors run out, the waiting connections stay in the backlog a while.
constexpr auto exhaustedPause = std::chrono::milliseconds(50);
} // namespace

struct HTTPServer::Engine {
    Engine(HTTPRouter router, HTTPServerLimits limits)
        : router(std::move(router)), limits(limits),
          deadlines({limits.headTimeout,
                     std::chrono::duration_cast<std::chrono::milliseconds>(limits.idleTimeout),
                     limits.rateWindow, limits.minimumBodyRate}),
          shared{this->router, this->limits, deadlines, arrivals, std::make_shared<HTTPLoopGate>()} {
        shared.closed = [this](HTTPConnection* connection, const std::string& address) {
            {
                std::lock_guard lock(connectionsMutex);
                connections.erase(connection);
            }
            let(address);
        };
        tick();
        const unsigned count = std::max(1u, limits.threads);
        for (unsigned index = 0; index < count; ++index)
            threads.emplace_back([this] {
                // sendfile cannot be told not to raise SIGPIPE when the client has gone, as a send can:
                // on these threads it stays blocked, and the call fails with EPIPE.
                sigset_t pipe;
                sigemptyset(&pipe);
                sigaddset(&pipe, SIGPIPE);
                pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
                loop.run();
            });
    }

    ~Engine() { stop(); }

    struct Listener {
        explicit Listener(boost::asio::io_context& loop) : acceptor(loop), pause(loop) {}
        boost::asio::ip::tcp::acceptor acceptor;
        boost::asio::steady_timer pause;
    };

    void tick() {
        timer.expires_after(timerTick);
        timer.async_wait([this](const boost::system::error_code& error) {
            if (error)
                return;
            const auto now = ServerClock::now();
            deadlines.expire(now);
            expireLaterAnswers(now);
            tick();
        });
    }

    void expireLaterAnswers(ServerClock::time_point now) {
        std::vector<std::function<void()>> expired;
        {
            std::lock_guard lock(shared.pendingMutex);
            for (auto& pending : shared.pending)
                if (auto callback = pending->takeExpired(now))
                    expired.push_back(std::move(callback));
        }
        for (auto& callback : expired)
            callback();
    }

    void accept(Listener& listener) {
        auto socket = std::make_shared<HTTPSocket>(boost::asio::make_strand(loop));
        listener.acceptor.async_accept(
            *socket, [this, &listener, socket](const boost::system::error_code& error) {
                if (error == boost::asio::error::operation_aborted || !listener.acceptor.is_open())
                    return;
                if (error == boost::asio::error::no_descriptors || error == boost::asio::error::no_memory ||
                    error == boost::asio::error::no_buffer_space) {
                    listener.pause.expires_after(exhaustedPause);
                    listener.pause.async_wait([this, &listener](const boost::system::error_code& paused) {
                        if (!paused)
                            accept(listener);
                    });
                    return;
                }
                if (!error)
                    admit(std::move(*socket));
                accept(listener);
            });
    }

    // Takes an accepted connection unless the engine has its most connections already, or its address
    // its share (then it is closed at once).
    void admit(HTTPSocket socket) {
        boost::system::error_code error;
        const auto peer = socket.remote_endpoint(error);
        if (error)
            return;
        std::string from = peer.address().to_string();
        if (admitted.fetch_add(1) >= limits.maximumConnections || !shares.take(from)) {
            admitted.fetch_sub(1);
            return;
        }
        auto connection = std::make_shared<HTTPConnection>(shared, std::move(socket), from, peer.port());
        {
            std::lock_guard lock(connectionsMutex);
            connections[connection.get()] = connection;
        }
        connection->start();
    }

    // A connection admitted has closed.
    void let(const std::string& from) {
        shares.give(from);
        admitted.fetch_sub(1);
    }

    void stop() {
        std::vector<std::weak_ptr<HTTPConnection>> open;
        {
            std::lock_guard lock(listenersMutex);
            if (stopped)
                return;
            stopped = true;
            shared.gate->close();
            loop.stop();
            for (auto& thread : threads)
                thread.join();
            threads.clear();
            shared.reads->stop();
            timer.cancel();
            // The loop's threads have ended: what they served is touched here alone.
            for (auto& listener : listeners) {
                boost::system::error_code ignored;
                listener->acceptor.close(ignored);
                listener->pause.cancel();
            }
            listeners.clear();
        }
        {
            std::lock_guard lock(connectionsMutex);
            for (auto& [key, connection] : connections)
                open.push_back(connection);
        }
        for (auto& weak : open)
            if (auto connection = weak.lock())
                connection->close();
    }

    const HTTPRouter router;
    const HTTPServerLimits limits;
    HTTPConnectionDeadlines deadlines;
    HTTPBodyArrivals arrivals;
    HTTPAddressShares shares{limits.connectionsPerAddress};
    std::atomic<std::size_t> admitted{0};
    HTTPEngineShared shared;
    std::mutex connectionsMutex;
    std::unordered_map<HTTPConnection*, std::weak_ptr<HTTPConnection>> connections;

    mutable std::mutex listenersMutex;
    bool stopped = false;
    // Last: destroyed first, with the connections its queued work still holds.
    boost::asio::io_context loop;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{loop.get_executor()};
    boost::asio::steady_timer timer{loop};
    std::list<std::unique_ptr<Listener>> listeners;
    std::vector<std::thread> threads;
};

HTTPServer::HTTPServer(HTTPRouter router, HTTPServerLimits limits)
    : engine_(std::make_unique<Engine>(std::move(router), limits)) {}

HTTPServer::~HTTPServer() = default;

std::uint16_t HTTPServer::listen(const std::string& address, std::uint16_t port) {
    auto socket = openListenSocket(address, port, engine_->limits.listenBacklog);
    std::lock_guard lock(engine_->listenersMutex);
    if (engine_->stopped) {
        ::close(socket.descriptor);
        throw HTTPListenError(EINVAL, "The HTTP engine has stopped; it does not listen on " + address);
    }
    auto listener = std::make_unique<Engine::Listener>(engine_->loop);
    boost::system::error_code error;
    listener->acceptor.assign(socket.family == AF_INET6 ? boost::asio::ip::tcp::v6()
                                                        : boost::asio::ip::tcp::v4(),
                              socket.descriptor, error);
    if (error) {
        ::close(socket.descriptor);
        throw HTTPListenError(error.value(), "The HTTP engine did not start on " + address);
    }
    engine_->accept(*listener);
    engine_->listeners.push_back(std::move(listener));
    return socket.port;
}

bool HTTPServer::isListening() const {
    std::lock_guard lock(engine_->listenersMutex);
    return !engine_->listeners.empty();
}

void HTTPServer::stop() {
    engine_->stop();
}

std::size_t HTTPServer::openConnections() const {
    return engine_->admitted.load();
}

std::size_t HTTPServer::waitingConnections() const {
    return engine_->shared.waiting.load();
}

} // namespace tandrel

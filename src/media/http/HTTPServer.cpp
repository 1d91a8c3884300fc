#include "media/http/HTTPServer.h"

#include "media/http/HTTPAddressShares.h"
#include "media/http/HTTPBusyAnswer.h"
#include "media/http/HTTPConnection.h"
#include "media/http/HTTPDeadlineTimer.h"
#include "media/http/HTTPDescriptorShare.h"
#include "media/http/HTTPIdleConnections.h"
#include "media/http/HTTPListenSocket.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <list>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tandrel {

namespace {
using ServerClock = std::chrono::steady_clock;
// When accepting fails, the waiting connections stay in the backlog a while.
constexpr auto exhaustedPause = std::chrono::milliseconds(50);
} // namespace

struct HTTPServer::Engine {
    Engine(HTTPRouter router, HTTPServerLimits limits)
        : router(std::move(router)), limits(limits),
          deadlines({limits.headTimeout,
                     std::chrono::duration_cast<std::chrono::milliseconds>(limits.idleTimeout),
                     limits.closingTimeout, limits.rateWindow, limits.minimumBodyRate},
                    [this](ServerClock::time_point deadline) { timer.due(deadline); }),
          shared{this->router, this->limits, deadlines,
                 arrivals,     idle,         awaiting,
                 stalled,      placeWaiters, std::make_shared<HTTPLoopGate>()},
          lanes(makeLanes(limits.threads)), timer(lanes.front()->loop, [this](ServerClock::time_point now) {
              return earliest(earliest(deadlines.expire(now).next, expireLaterAnswers(now)),
                              HTTPConnection::lookForFilePlaces(shared, now));
          }) {
        descriptors.fitToLimit();
        shared.gate->setDue([this](ServerClock::time_point deadline) { timer.due(deadline); });
        shared.closed = [this](HTTPConnection* connection, const std::string& address) {
            {
                std::lock_guard lock(connectionsMutex);
                connections.erase(connection);
            }
            let(address);
        };
        for (auto& lane : lanes)
            threads.emplace_back([&loop = lane->loop] {
                // sendfile cannot be told not to raise SIGPIPE when the client has gone, as a send can:
                // on these threads it stays blocked, and the call fails with EPIPE.
                sigset_t pipe;
                sigemptyset(&pipe);
                sigaddset(&pipe, SIGPIPE);
                pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
                // What a step throws ends that step alone (each answers a route's throw as 500 on its
                // own): the thread goes on serving the others.
                for (;;) {
                    try {
                        loop.run();
                        return;
                    } catch (...) {
                    }
                }
            });
    }

    ~Engine() { stop(); }

    // A connection accepted that waits for a place, and its client's address (counted in its share once
    // the address had room).
    struct Newcomer {
        HTTPSocket socket;
        std::string from;
        int port;
        bool counted = false;
        // One of its address's own has been asked to give way for it.
        bool ownGivingWay = false;
    };

    struct Listener {
        explicit Listener(boost::asio::io_context& loop) : acceptor(loop), pause(loop) {}
        boost::asio::ip::tcp::acceptor acceptor;
        boost::asio::steady_timer pause;
        // The listener takes no other connection while this one waits for an idle one to close.
        std::optional<Newcomer> newcomer;
        // Connections asked to give way for this listener's newcomers whose loops have not yet said so:
        // each is a place coming free (or one spared) for a newcomer waiting here or in the backlog.
        std::size_t givingWay = 0;
    };

    // A loop run by one thread: what a connection's steps post goes on on that thread, with no
    // other thread woken to take it, as the connection's bytes arrive there too.
    struct Lane {
        boost::asio::io_context loop{1};
        boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{loop.get_executor()};
        // A timer's making makes the loop's waiting (and its descriptors) with the lane, not as the
        // first connection comes to it.
        boost::asio::steady_timer waitingMade{loop};
    };

    static std::vector<std::unique_ptr<Lane>> makeLanes(unsigned threads) {
        std::vector<std::unique_ptr<Lane>> lanes;
        for (unsigned index = 0; index < std::max(1u, threads); ++index)
            lanes.push_back(std::make_unique<Lane>());
        return lanes;
    }

    static std::optional<ServerClock::time_point> earliest(std::optional<ServerClock::time_point> one,
                                                           std::optional<ServerClock::time_point> other) {
        if (!one || !other)
            return one ? one : other;
        return std::min(*one, *other);
    }

    // Answers the earliest deadline of the later answers still to come.
    std::optional<ServerClock::time_point> expireLaterAnswers(ServerClock::time_point now) {
        std::vector<std::pair<std::shared_ptr<HTTPPendingAnswer>, std::function<void()>>> expired;
        std::optional<ServerClock::time_point> next;
        {
            std::lock_guard lock(shared.pendingMutex);
            for (auto& pending : shared.pending) {
                if (auto callback = pending->takeExpired(now))
                    expired.emplace_back(pending, std::move(callback));
                else
                    next = earliest(next, pending->deadline());
            }
        }
        // A callback that throws is answered as a handler that throws is.
        for (auto& [pending, callback] : expired) {
            try {
                callback();
            } catch (...) {
                pending->answer(HTTPResponse(500));
            }
        }
        return next;
    }

    void accept(Listener& listener) {
        // Each connection is served on one lane, in turn.
        auto& lane = *lanes[nextLane++ % lanes.size()];
        auto socket = std::make_shared<HTTPSocket>(boost::asio::make_strand(lane.loop));
        listener.acceptor.async_accept(
            *socket, [this, &listener, socket](const boost::system::error_code& error) {
                if (error == boost::asio::error::operation_aborted || !listener.acceptor.is_open())
                    return;
                // A connection its client reset before it was taken is no fault of the listener's;
                // after any other failure (descriptors, memory, the system's file table) the waiting
                // connections stay in the backlog a while, rather than the listener trying again at once
                // for as long as it lasts.
                if (error && error != boost::asio::error::connection_aborted) {
                    listener.pause.expires_after(exhaustedPause);
                    listener.pause.async_wait([this, &listener](const boost::system::error_code& paused) {
                        if (!paused)
                            accept(listener);
                    });
                    return;
                }
                if (!error && !admit(listener, std::move(*socket)))
                    return;
                accept(listener);
            });
    }

    // Takes an accepted connection: with no room in its address's share, one of that address's own that
    // gives way makes room, and with no place for it, any that gives way does; with none, the newcomer is
    // told to come back and closed at once. Answers whether the listener goes on accepting now.
    bool admit(Listener& listener, HTTPSocket socket) {
        boost::system::error_code error;
        const auto peer = socket.remote_endpoint(error);
        if (error)
            return true;
        listener.newcomer.emplace(Newcomer{std::move(socket), peer.address().to_string(), peer.port()});
        return place(listener);
    }

    // Gives the listener's newcomer a free place, or the place of one giving way once that has closed: the
    // newcomer is counted only after the descriptor it replaces is closed, on the idle one's own loop, so
    // that takeovers waiting on busy loops never take the engine past its bounds. One being answered
    // meanwhile is spared, and the next idle one asked. Answers whether the newcomer has been settled
    // (taken or told to come back).
    //
    // The rule: the connections asked to give way and not yet gone never outnumber the newcomers waiting
    // for places (the listener's own and those in its backlog), so that nothing gives way for a place no
    // newcomer takes; and a newcomer is refused only when no place is free, none is coming free, and
    // nothing gives way, so that every place a newcomer can use is used. While more wait in the backlog,
    // up to as many as there are loops are asked at once, so that one busy loop does not keep them all
    // waiting: those that follow take the places freed.
    bool place(Listener& listener) {
        for (;;) {
            auto& newcomer = *listener.newcomer;
            if (!newcomer.counted && !(newcomer.counted = shares.take(newcomer.from))) {
                // Its address has its share: one of the address's own gives way, in the order any gives
                // way for a place, before the newcomer is refused; one at a time, as they are few.
                if (newcomer.ownGivingWay)
                    return false;
                auto own = takeGivingWay(&newcomer.from);
                if (!own)
                    return refuse(listener);
                if (!evictFor(listener, *own, true))
                    continue;
                newcomer.ownGivingWay = true;
                return false;
            }
            if (admitted.load() < limits.maximumConnections && descriptors.takeConnection()) {
                ++admitted;
                auto connection = std::make_shared<HTTPConnection>(shared, std::move(newcomer.socket),
                                                                   std::move(newcomer.from), newcomer.port);
                listener.newcomer.reset();
                {
                    std::lock_guard lock(connectionsMutex);
                    connections[connection.get()] = connection;
                }
                connection->start();
                return true;
            }
            const std::size_t wanted = std::min(lanes.size(), 1 + waitingInBacklog(listener));
            bool closedAlready = false;
            while (listener.givingWay < wanted) {
                auto next = takeGivingWay();
                if (!next)
                    break;
                if (!evictFor(listener, *next)) {
                    closedAlready = true;
                    break;
                }
            }
            if (closedAlready)
                continue; // its place is free (or the engine is stopping)
            if (listener.givingWay > 0)
                return false;
            return refuse(listener);
        }
    }

    // Tells the listener's newcomer to come back and closes it; it is settled.
    bool refuse(Listener& listener) {
        auto& newcomer = *listener.newcomer;
        if (newcomer.counted)
            shares.give(newcomer.from);
        answerBusyAndShut(newcomer.socket.native_handle());
        listener.newcomer.reset();
        return true;
    }

    // The connection to give way to a newcomer (see HTTPIdleConnections for the rule), of the address
    // `from` alone when given.
    std::optional<std::weak_ptr<HTTPConnection>> takeGivingWay(const std::string* from = nullptr) {
        const auto ofAddress = [from](const std::shared_ptr<HTTPConnection>& connection) {
            return connection && (!from || connection->address() == *from);
        };
        if (auto oldest = idle.takeOldestWhere(
                [&](const std::weak_ptr<HTTPConnection>& held) { return ofAddress(held.lock()); }))
            return oldest;
        if (auto silent = awaiting.takeOldestWhere([&](const std::weak_ptr<HTTPConnection>& waiting) {
                const auto connection = waiting.lock();
                return ofAddress(connection) && !connection->requestCame();
            }))
            return silent;
        if (auto inFlight = awaiting.takeOldestWhere(
                [&](const std::weak_ptr<HTTPConnection>& waiting) { return ofAddress(waiting.lock()); }))
            return inFlight;
        if (auto last = placeWaiters.takeNewestWhere(
                [&](const HTTPPlaceWaiter& waiter) { return ofAddress(waiter.connection.lock()); }))
            return last->connection;
        return std::nullopt;
    }

    // Closes an idle connection on its loop, then gives a newcomer of the listener its place (the one
    // waiting then, if any; `ofItsAddress`: one of the newcomer's own address, for its share); false when it
    // has closed already or the engine is stopping. On the listeners' loop, as the listener's count of those
    // giving way is.
    bool evictFor(Listener& listener, const std::weak_ptr<HTTPConnection>& idleOne,
                  bool ofItsAddress = false) {
        const bool asked =
            shared.gate->post(idleOne, [this, &listener, ofItsAddress](HTTPConnection& connection) {
                connection.evict();
                boost::asio::post(lanes.front()->loop, [this, &listener, ofItsAddress] {
                    --listener.givingWay;
                    if (listener.newcomer && ofItsAddress)
                        listener.newcomer->ownGivingWay = false;
                    if (listener.newcomer && place(listener))
                        accept(listener);
                });
            });
        listener.givingWay += asked;
        return asked;
    }

    // The connections the system has accepted for the listener that the engine has yet to take.
    static std::size_t waitingInBacklog(Listener& listener) {
        // A listening socket's TCP_INFO tells the length of its queue of accepted connections.
        tcp_info info{};
        socklen_t size = sizeof info;
        if (::getsockopt(listener.acceptor.native_handle(), IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
            return 0;
        return info.tcpi_unacked;
    }

    // A connection admitted has closed.
    void let(const std::string& from) {
        shares.give(from);
        descriptors.giveConnection();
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
            for (auto& lane : lanes)
                lane->loop.stop();
            for (auto& thread : threads)
                thread.join();
            threads.clear();
            shared.reads->stop();
            timer.stop();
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
    HTTPDescriptorShare& descriptors = HTTPDescriptorShare::processWide();
    HTTPIdleConnections idle;
    HTTPIdleConnections awaiting;
    HTTPStalledAnswers stalled;
    HTTPPlaceWaiters placeWaiters;
    std::atomic<std::size_t> admitted{0};
    HTTPEngineShared shared;
    std::mutex connectionsMutex;
    std::unordered_map<HTTPConnection*, std::weak_ptr<HTTPConnection>> connections;

    mutable std::mutex listenersMutex;
    bool stopped = false;
    // Last: destroyed first, with the connections their queued work still holds.
    std::vector<std::unique_ptr<Lane>> lanes;
    std::atomic<unsigned> nextLane{0};
    HTTPDeadlineTimer timer;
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
    auto listener = std::make_unique<Engine::Listener>(engine_->lanes.front()->loop);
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

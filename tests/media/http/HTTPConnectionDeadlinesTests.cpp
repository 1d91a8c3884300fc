// Each deadline fires at its time, and each look plans the next for the earliest deadline to come
// (within the shortest of the times). The idle time of a kept-alive connection counts from the end
// of its last answer: a client that has taken the whole answer is closed when the idle time is over,
// even if it took the end of the answer after the engine was done with it, while one still taking it
// is left to finish. A client that takes nothing of an answer for the idle time is cut off.
#include "media/http/HTTPConnectionDeadlines.h"
#include "support/Eventually.h"
#include "support/LoopbackListener.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <vector>

namespace tandrel {
namespace {

using namespace std::chrono_literals;
using Clock = HTTPConnectionDeadlines::Clock;

// A TCP connection over loopback: the server's end, with an answer larger than what the client's
// small receive buffer takes written to it (unless told not to answer), and the client's end, which
// has read nothing yet.
struct AnsweredConnection {
    explicit AnsweredConnection(bool answer = true) {
        const auto ends = testing::connectOnLoopback(4096);
        client = ends.client;
        server = ends.server;
        const std::vector<char> chunk(64 << 10, 'x');
        for (ssize_t sent; answer && (sent = ::send(server, chunk.data(), chunk.size(), MSG_NOSIGNAL)) > 0;)
            written += static_cast<std::size_t>(sent);
    }
    ~AnsweredConnection() {
        ::close(client);
        ::close(server);
    }
    // Reads `bytes` of the answer (all of it by default).
    void take(std::size_t bytes = SIZE_MAX) {
        std::vector<char> buffer(64 << 10);
        while (taken < written && bytes > 0) {
            auto count = ::recv(client, buffer.data(), std::min(buffer.size(), bytes), 0);
            ASSERT_GT(count, 0);
            taken += static_cast<std::size_t>(count);
            bytes -= static_cast<std::size_t>(count);
        }
    }
    int queued() const {
        int bytes = 0;
        ::ioctl(server, SIOCOUTQ, &bytes);
        return bytes;
    }
    bool shutDown() {
        char byte;
        take();
        return ::recv(client, &byte, 1, MSG_DONTWAIT) == 0;
    }
    int server = -1;
    int client = -1;
    std::size_t written = 0;
    std::size_t taken = 0;
};

TEST(HTTPConnectionDeadlines, AKeptAliveConnectionIsIdleOnceItsClientHasTakenTheAnswer) {
    constexpr auto idle = 30s;
    HTTPConnectionDeadlines deadlines({.headTimeout = 10s, .idleTimeout = idle});
    const auto start = Clock::now();
    AnsweredConnection took, taking;
    ASSERT_GT(took.queued(), 0) << "the answer waits in the socket";
    std::vector<HTTPConnectionDeadlines::Connection*> watched;
    for (auto* connection : {&took, &taking}) {
        watched.push_back(deadlines.opened(connection->server, start));
        deadlines.headArrived(watched.back(), false, start);
        deadlines.answerStarted(watched.back(), start, 0);
        deadlines.requestFinished(watched.back(), start); // the engine has written all of it
    }
    took.take();
    ASSERT_TRUE(eventually([&] { return took.queued() == 0; }));
    taking.take(taking.written / 4);

    EXPECT_EQ(deadlines.expire(start + idle).late, 1u);
    EXPECT_TRUE(took.shutDown()) << "idle for the idle time after its answer";
    EXPECT_GT(taking.queued(), 0);
    for (auto* connection : watched)
        deadlines.closed(connection);
}

TEST(HTTPConnectionDeadlines, EachDeadlineFiresAtItsTimeAndTheNextLookComesByIt) {
    const HTTPConnectionTiming timing{.headTimeout = 10s,
                                      .idleTimeout = 30s,
                                      .closingTimeout = 12s,
                                      .rateWindow = 20s,
                                      .minimumBodyRate = 1024};
    using Watched = HTTPConnectionDeadlines::Connection;
    struct Case {
        const char* what;
        // Brings the connection to what it does at `start`.
        std::function<void(HTTPConnectionDeadlines&, Watched*, Clock::time_point)> from;
        std::optional<std::chrono::seconds> deadline; // after start
    };
    const std::vector<Case> cases{
        {"waiting for its head", [](auto&, auto*, auto) {}, 10s},
        {"idle after an answer it took",
         [](auto& deadlines, auto* watched, auto start) {
             deadlines.headArrived(watched, false, start);
             deadlines.answerStarted(watched, start, 0);
             deadlines.requestFinished(watched, start);
         },
         30s},
        {"closing after an answer it took",
         [](auto& deadlines, auto* watched, auto start) {
             deadlines.headArrived(watched, false, start);
             deadlines.answerStarted(watched, start, 0);
             deadlines.requestFinished(watched, start, true);
         },
         12s},
        {"taking nothing of its answer",
         [](auto& deadlines, auto* watched, auto start) {
             deadlines.headArrived(watched, false, start);
             deadlines.answerStarted(watched, start, 0);
         },
         30s},
        {"sending no body",
         [](auto& deadlines, auto* watched, auto start) { deadlines.headArrived(watched, true, start); },
         20s},
        {"waiting for its answer",
         [](auto& deadlines, auto* watched, auto start) { deadlines.headArrived(watched, false, start); },
         std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        std::vector<Clock::time_point> told;
        HTTPConnectionDeadlines deadlines(timing, [&](Clock::time_point due) { told.push_back(due); });
        AnsweredConnection connection(false);
        const auto start = Clock::now();
        auto* watched = deadlines.opened(connection.server, start);
        row.from(deadlines, watched, start);
        if (!row.deadline) {
            EXPECT_FALSE(deadlines.expire(start + 1h).next);
            EXPECT_EQ(deadlines.expire(start + 1h).late, 0u);
        } else {
            const auto deadline = start + *row.deadline;
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(told.back(), deadline) << "the timer is told the deadline set";
            // A look plans the next within the shortest time: deadlines set meanwhile are no nearer.
            EXPECT_EQ(deadlines.expire(start).next, std::min(deadline, start + timing.headTimeout));
            const auto justBefore = deadlines.expire(deadline - 1ms);
            EXPECT_EQ(justBefore.late, 0u);
            EXPECT_EQ(justBefore.next, deadline);
            EXPECT_EQ(deadlines.expire(deadline).late, 1u);
            EXPECT_TRUE(connection.shutDown());
            EXPECT_FALSE(deadlines.expire(deadline + 1h).next) << "nothing more to time";
        }
        deadlines.closed(watched);
    }
}

TEST(HTTPConnectionDeadlines, AnAnswerIsTimedFromWhatTheClientTookOfTheAnswersBefore) {
    // The bytes written before the answer stand for what the client had taken as it began: one that
    // took them all and nothing since is cut off after the idle time; one that has not taken an
    // earlier answer yet has the window again from what it took, and is cut off once it takes nothing.
    constexpr auto idle = 30s;
    HTTPConnectionDeadlines deadlines({.headTimeout = 10s, .idleTimeout = idle});
    const auto start = Clock::now();
    AnsweredConnection took, holding;
    std::vector<HTTPConnectionDeadlines::Connection*> watched;
    for (auto* connection : {&took, &holding}) {
        watched.push_back(deadlines.opened(connection->server, start));
        deadlines.headArrived(watched.back(), false, start);
        deadlines.answerStarted(watched.back(), start, connection->written);
    }
    took.take();
    ASSERT_TRUE(eventually([&] { return took.queued() == 0; }));

    EXPECT_EQ(deadlines.expire(start + idle).late, 1u);
    EXPECT_TRUE(took.shutDown());
    EXPECT_EQ(deadlines.expire(start + 2 * idle - 1ms).late, 0u);
    EXPECT_EQ(deadlines.expire(start + 2 * idle).late, 1u);
    EXPECT_TRUE(holding.shutDown());
    for (auto* connection : watched)
        deadlines.closed(connection);
}

} // namespace
} // namespace tandrel

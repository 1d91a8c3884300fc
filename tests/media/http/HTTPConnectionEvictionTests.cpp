// A connection asked to give way to a newcomer decides on its own loop, by what it is doing when the loop
// gets to it, which may be later than when it was chosen (its request may have come meanwhile). One that
// owes nothing closes without a word; one owed an answer is told to come back as it closes; one being
// answered is left be, and gives way as any other once it is idle again.
#include "media/http/HTTPConnection.h"
#include "support/Eventually.h"
#include "support/RawHTTPClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace tandrel {
namespace {

class HTTPConnectionEvictionTest : public ::testing::Test {
protected:
    // More than a client with a small receive buffer holds, less than the server's socket takes: the
    // engine is done writing it while most of it still waits in the server's socket.
    static constexpr std::size_t answerBytes = 256u << 10;

    HTTPConnectionEvictionTest() {
        router.add("/echo",
                   [](const HTTPRequest&) -> HTTPReply { return HTTPResponse(200, "text/plain", "echo"); });
        router.add("/sized", [](const HTTPRequest&) -> HTTPReply {
            return HTTPResponse(200, "text/plain", std::string(answerBytes, 'a'));
        });
        router.add("/later", [this](const HTTPRequest&) -> HTTPReply {
            return HTTPReply::later([this](const std::shared_ptr<HTTPPendingAnswer>& answer) {
                std::lock_guard lock(mutex);
                pending = answer;
            });
        });
        shared.closed = [this](HTTPConnection*, const std::string&) { ++closedCount; };
        acceptor.open(boost::asio::ip::tcp::v4());
        acceptor.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
        acceptor.listen();
        thread = std::thread([this] { loop.run(); });
    }

    ~HTTPConnectionEvictionTest() override {
        shared.gate->close();
        work.reset();
        loop.stop();
        thread.join();
        shared.reads->stop();
        for (auto& connection : connections)
            connection->close();
    }

    // A client's connection, taken up by a connection of the engine's kind on the loop.
    std::unique_ptr<RawHTTPConnection> connect() {
        auto client = std::make_unique<RawHTTPConnection>("127.0.0.1", acceptor.local_endpoint().port());
        HTTPSocket socket(boost::asio::make_strand(loop));
        acceptor.accept(socket);
        connections.push_back(std::make_shared<HTTPConnection>(shared, std::move(socket), "127.0.0.1", 1));
        connections.back()->start();
        return client;
    }

    // Asks the connection to give way, as the engine does, and waits until its loop has decided.
    bool evict(const std::shared_ptr<HTTPConnection>& connection) {
        auto decided = std::make_shared<std::promise<void>>();
        auto done = decided->get_future();
        if (!shared.gate->post(connection, [decided](HTTPConnection& evicted) {
                evicted.evict();
                decided->set_value();
            }))
            return false;
        return done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    }

    std::shared_ptr<HTTPPendingAnswer> takePending() {
        std::shared_ptr<HTTPPendingAnswer> answer;
        eventually([&] {
            std::lock_guard lock(mutex);
            answer = std::exchange(pending, nullptr);
            return answer != nullptr;
        });
        return answer;
    }

    HTTPRouter router;
    HTTPServerLimits limits;
    HTTPConnectionDeadlines deadlines{HTTPConnectionTiming{}};
    HTTPBodyArrivals arrivals;
    HTTPIdleConnections idle;
    HTTPIdleConnections awaiting;
    HTTPStalledAnswers stalled;
    HTTPPlaceWaiters placeWaiters;
    HTTPEngineShared shared{router,   limits,       deadlines,
                            arrivals, idle,         awaiting,
                            stalled,  placeWaiters, std::make_shared<HTTPLoopGate>()};
    std::atomic<int> closedCount{0};
    std::mutex mutex;
    std::shared_ptr<HTTPPendingAnswer> pending;
    boost::asio::io_context loop{1};
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work{
        loop.get_executor()};
    boost::asio::ip::tcp::acceptor acceptor{loop};
    std::vector<std::shared_ptr<HTTPConnection>> connections;
    std::thread thread;
};

TEST_F(HTTPConnectionEvictionTest, WhatAConnectionDoesWhenItsLoopGetsToItDecidesHowItGivesWay) {
    enum class Outcome { closedWithoutAWord, toldToComeBack, leftBe };
    const struct {
        const char* what;
        // Brings the client's connection to what it does when asked to give way.
        std::function<void(RawHTTPConnection&)> bring;
        Outcome outcome;
    } cases[] = {
        {"waiting for its first request", [](RawHTTPConnection&) {}, Outcome::toldToComeBack},
        {"with part of its head come",
         [](RawHTTPConnection& client) { ASSERT_TRUE(client.send("GET /echo HTTP/1.1\r\nHo")); },
         Outcome::toldToComeBack},
        {"kept alive after an answer",
         [](RawHTTPConnection& client) {
             ASSERT_TRUE(client.send("GET /echo HTTP/1.1\r\nHost: h\r\n\r\n"));
             ASSERT_TRUE(client.receive());
         },
         Outcome::closedWithoutAWord},
        {"closing after an answer its client took",
         [](RawHTTPConnection& client) {
             ASSERT_TRUE(client.send("GET /echo HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"));
             ASSERT_TRUE(client.receive());
         },
         Outcome::closedWithoutAWord},
        {"being answered",
         [](RawHTTPConnection& client) {
             ASSERT_TRUE(client.send("GET /later HTTP/1.1\r\nHost: h\r\n\r\n"));
         },
         Outcome::leftBe},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        auto client = connect();
        const auto connection = connections.back();
        row.bring(*client);
        std::shared_ptr<HTTPPendingAnswer> later;
        if (row.outcome == Outcome::leftBe)
            ASSERT_TRUE(later = takePending());
        const int closedBefore = closedCount;
        ASSERT_TRUE(evict(connection));
        EXPECT_EQ(closedCount - closedBefore, row.outcome == Outcome::leftBe ? 0 : 1);
        switch (row.outcome) {
        case Outcome::closedWithoutAWord:
            EXPECT_TRUE(client->closedByPeer());
            break;
        case Outcome::toldToComeBack: {
            const auto told = client->receive();
            ASSERT_TRUE(told) << "closed without a word";
            EXPECT_EQ(told->status, 503);
            EXPECT_TRUE(told->header("Retry-After"));
            break;
        }
        case Outcome::leftBe: {
            EXPECT_TRUE(later->answer(HTTPResponse(200, "text/plain", "later")));
            const auto answer = client->receive();
            ASSERT_TRUE(answer) << "the answer was cut off";
            EXPECT_EQ(answer->body, "later");
            // Idle again, it is listed as such and gives way as any other.
            std::optional<std::weak_ptr<HTTPConnection>> listed;
            ASSERT_TRUE(eventually([&] { return (listed = idle.takeOldest()).has_value(); }))
                << "left out of the idle connections";
            EXPECT_EQ(listed->lock(), connection);
            ASSERT_TRUE(evict(connection));
            EXPECT_EQ(closedCount - closedBefore, 1);
            EXPECT_TRUE(client->closedByPeer());
            break;
        }
        }
    }
}

// A connection closing after its answer, evicted while its client's latest bytes wait unread in its
// socket and most of the answer waits unsent there too: the unread bytes are dropped before it closes, so
// that the close ends the answer with the connection's end and not a reset, which would discard it.
TEST_F(HTTPConnectionEvictionTest, AClosingConnectionEvictedWithUnreadBytesStillDeliversItsWholeAnswer) {
    auto client =
        std::make_unique<RawHTTPConnection>("127.0.0.1", acceptor.local_endpoint().port(), "", 20, 4096);
    HTTPSocket socket(boost::asio::make_strand(loop));
    acceptor.accept(socket);
    connections.push_back(std::make_shared<HTTPConnection>(shared, std::move(socket), "127.0.0.1", 1));
    const auto connection = connections.back();
    connection->start();
    ASSERT_TRUE(client->send("GET /sized HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"));
    // Listed as owing nothing once the answer is written whole to its socket.
    ASSERT_TRUE(eventually([&] { return idle.takeOldest().has_value(); })) << "never done with its answer";
    // The loop is held while the client sends more, so those bytes are still unread when it evicts.
    std::promise<void> held;
    std::promise<void> release;
    auto released = release.get_future();
    boost::asio::post(loop, [&] {
        held.set_value();
        released.wait();
    });
    held.get_future().wait();
    const bool sent = client->send("GET /sized HTTP/1.1\r\nHost: h\r\n\r\n");
    auto decided = std::make_shared<std::promise<void>>();
    auto done = decided->get_future();
    const bool asked = shared.gate->post(connection, [decided](HTTPConnection& evicted) {
        evicted.evict();
        decided->set_value();
    });
    release.set_value();
    ASSERT_TRUE(sent);
    ASSERT_TRUE(asked);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto answer = client->receive();
    ASSERT_TRUE(answer) << "the answer was cut by a reset";
    EXPECT_EQ(answer->body.size(), answerBytes);
    EXPECT_TRUE(client->closedByPeer());
}

} // namespace
} // namespace tandrel

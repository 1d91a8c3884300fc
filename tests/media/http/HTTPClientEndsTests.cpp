// What the ways a client ends a connection mean to the engine. A half-close says only that the
// client sends no more: every request it sent is answered whole (from memory, later, from a file in
// turns) and the connection closes after; a body it cut short is neither performed nor answered. A
// client that resets lets go of all at once. Checked over random pipelined requests and random ends.
#include "GrantedTurns.h"
#include "media/http/HTTPFileResponse.h"
#include "media/http/HTTPPendingAnswer.h"
#include "media/http/HTTPServer.h"
#include "media/http/HTTPTransferTurns.h"
#include "support/Eventually.h"
#include "support/MemoryFile.h"
#include "support/RawHTTPClient.h"
#include "support/Seeds.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace tandrel {
namespace {

using namespace std::chrono_literals;

// Builds a body of `size` copies of one letter picked by the id, so id 27 gives all 'b'; the
// routes and `plan` both call it, which keeps the expected answer equal to what the server sends.
std::string bodyOf(std::size_t size, int id) {
    return std::string(size, static_cast<char>('a' + id % 26));
}

// `plan` casts a draw from 0 to 3 into this, and `End` is cast from a draw from 0 to 4, so adding
// a value means widening those ranges.
enum class Kind { atOnce, later, file, body };
enum class End { keepsReading, halfClose, stallsThenHalfClose, halfCloseInBody, reset };

// One request as it goes on the wire, with the status and body its answer must have.
struct Planned {
    Kind kind;
    int id;
    std::string wire;
    int status;
    std::string answer;
};

class HTTPClientEndsTest : public ::testing::Test {
protected:
    HTTPClientEndsTest() {
        router.add("/now/:size/:id", [](const HTTPRequest& request) -> HTTPReply {
            return HTTPResponse(
                200, "text/plain",
                bodyOf(std::stoul(request.parameter("size")), std::stoi(request.parameter("id"))));
        });
        // Records the request as performed when the handler runs, then answers from a thread kept
        // in `answerers`, which the destructor joins.
        router.add("/later/:size/:id", [this](const HTTPRequest& request) -> HTTPReply {
            const auto size = std::stoul(request.parameter("size"));
            const int id = std::stoi(request.parameter("id"));
            return HTTPReply::later([this, size, id](const std::shared_ptr<HTTPPendingAnswer>& answer) {
                performed(id);
                std::lock_guard lock(mutex);
                // Answered from another thread after a while of its own, as work on a main queue is.
                answerers.emplace_back([answer, size, id, delay = std::chrono::milliseconds(id % 7 * 3)] {
                    std::this_thread::sleep_for(delay);
                    answer->answer(HTTPResponse(200, "text/plain", bodyOf(size, id)));
                });
            });
        });
        router.add("/file", [this](const HTTPRequest& request) -> HTTPReply {
            // When `fileResponse` answers from the file, its turns are pointed at `GrantedTurns`,
            // so each step is granted at once on the asking thread.
            auto response = fileResponse(request, file.facts());
            if (response.file)
                response.file->turns = &turns;
            return response;
        });
        // Reaching this handler marks the id as performed, which is how the test checks that a
        // body cut short never got this far. The answer is "id:length" of the body received.
        router.add("/body/:id", [this](const HTTPRequest& request) -> HTTPReply {
            const int id = std::stoi(request.parameter("id"));
            performed(id);
            return HTTPResponse(200, "text/plain",
                                std::to_string(id) + ":" + std::to_string(request.body.view().size()));
        });
        // No minimum rate: a body cut short is closed for its client's end, not for its pace.
        HTTPServerLimits limits;
        limits.minimumBodyRate = 0;
        server = std::make_unique<HTTPServer>(router, limits);
        // Port 0 lets the system pick a free port; `listen` returns the one bound.
        port = server->listen("127.0.0.1", 0);
    }

    // The server goes first, then each answerer thread is joined while holding the mutex that
    // guards the list.
    ~HTTPClientEndsTest() override {
        server.reset();
        std::lock_guard lock(mutex);
        for (auto& answerer : answerers)
            answerer.join();
    }

    void performed(int id) {
        std::lock_guard lock(mutex);
        performedIds.insert(id);
    }

    bool wasPerformed(int id) {
        std::lock_guard lock(mutex);
        return performedIds.count(id) > 0;
    }

    Planned plan(std::mt19937& random, int id) {
        // The bounds are inclusive: `pick(0, 3)` can return 3.
        const auto pick = [&](std::size_t low, std::size_t high) {
            return std::uniform_int_distribution<std::size_t>(low, high)(random);
        };
        const auto kind = static_cast<Kind>(pick(0, 3));
        const std::string host = "Host: h\r\n";
        switch (kind) {
        case Kind::atOnce:
        case Kind::later: {
            // Half the time a small body of at most 2000 bytes, otherwise up to 600 KiB.
            const auto size = pick(0, 1) ? pick(0, 2000) : pick(0, 600u << 10);
            const std::string path = kind == Kind::atOnce ? "/now/" : "/later/";
            return {kind, id,
                    "GET " + path + std::to_string(size) + "/" + std::to_string(id) + " HTTP/1.1\r\n" + host +
                        "\r\n",
                    200, bodyOf(size, id)};
        }
        case Kind::file: {
            // Often past the first step a file answer sends before it waits for a turn.
            const auto size = pick(1, fileContent.size());
            // `from` is drawn so that from + size stays within the file. The Range end is
            // inclusive: from 10 and size 5 give "bytes=10-14", answered 206 with `substr(10, 5)`.
            const auto from = pick(0, fileContent.size() - size);
            return {kind, id,
                    "GET /file HTTP/1.1\r\n" + host + "Range: bytes=" + std::to_string(from) + "-" +
                        std::to_string(from + size - 1) + "\r\n\r\n",
                    206, fileContent.substr(from, size)};
        }
        case Kind::body: {
            const auto size = pick(1, 300u << 10);
            return {kind, id,
                    "POST /body/" + std::to_string(id) + " HTTP/1.1\r\n" + host +
                        "Content-Length: " + std::to_string(size) + "\r\n\r\n" + std::string(size, 'b'),
                    200, std::to_string(id) + ":" + std::to_string(size)};
        }
        }
        // Reached only for a value outside the four kinds.
        return {};
    }

    static std::string patterned(std::size_t size) {
        // A 47-character cycle, so a range served from the wrong offset shows up as different
        // bytes.
        std::string content(size, '\0');
        for (std::size_t index = 0; index < size; ++index)
            content[index] = static_cast<char>('A' + index % 47);
        return content;
    }

    // Declared before `file`, so the content exists when `MemoryFile` is built from it.
    const std::string fileContent = patterned(3u << 20);
    MemoryFile file{fileContent};
    GrantedTurns turns;
    HTTPRouter router;
    std::mutex mutex;
    std::set<int> performedIds;
    std::vector<std::thread> answerers;
    // Declared after `router` and `turns`, so it is destroyed before them even without the reset
    // in the destructor.
    std::unique_ptr<HTTPServer> server;
    std::uint16_t port = 0;
};

// Used only to label the trace.
std::string nameOf(End end) {
    switch (end) {
    case End::keepsReading:
        return "keeps reading";
    case End::halfClose:
        return "half-closes after its requests";
    case End::stallsThenHalfClose:
        return "half-closes and reads only once the server has filled its socket";
    case End::halfCloseInBody:
        return "half-closes within a body";
    case End::reset:
        return "resets";
    }
    return {};
}

TEST_F(HTTPClientEndsTest, EveryRequestOfAClientThatStillReadsIsAnsweredWhole) {
    int nextId = 0; // across seeds too: a request's id names what it performed
    for (const std::uint32_t seed : testSeeds({101})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // Each seed runs 60 connections, each with its own end and from one to three requests.
        for (int connection = 0; connection < 60; ++connection) {
            const auto end = static_cast<End>(std::uniform_int_distribution<int>(0, 4)(random));
            const int count = std::uniform_int_distribution<int>(1, 3)(random);
            std::vector<Planned> requests;
            for (int index = 0; index < count; ++index)
                requests.push_back(plan(random, nextId++));
            std::string wire;
            for (const auto& request : requests)
                wire += request.wire;
            // A body cut short: the last request's body stops halfway.
            std::optional<int> cutId;
            // The cut request takes a fresh id after the planned ones and sends 50,000 of its
            // 100,000 body bytes before the half-close.
            if (end == End::halfCloseInBody) {
                const int id = nextId++;
                const std::size_t length = 100'000;
                wire += "POST /body/" + std::to_string(id) +
                        " HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" +
                        std::string(length / 2, 'b');
                cutId = id;
            }
            SCOPED_TRACE("connection " + std::to_string(connection) + " of " + std::to_string(count) +
                         " requests, which " + nameOf(end));

            RawHTTPConnection client("127.0.0.1", port, {}, 20,
                                     end == End::stallsThenHalfClose ? 32 << 10 : 0);
            ASSERT_TRUE(client.connected());
            // A 20 s send timeout keeps the sender thread from blocking forever if the server
            // stops reading.
            const timeval bound{20, 0};
            ::setsockopt(client.socket(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
            // Sent from a thread of its own: the answers may fill the socket before all is sent.
            std::jthread sender([&] {
                client.send(wire);
                // Only the three half-closing ends shut the write side. `keepsReading` leaves it
                // open and `reset` drops the connection instead.
                if (end != End::keepsReading && end != End::reset)
                    ::shutdown(client.socket(), SHUT_WR);
            });
            // A reset client reads no answers; only the zero-connections check after the loop
            // covers it.
            if (end == End::reset) {
                sender.join();
                client.reset();
                continue;
            }
            if (end == End::stallsThenHalfClose) {
                // Waits until answer bytes sit unread in the client's socket before reading, so
                // the server writes for a while to a client that takes nothing.
                ASSERT_TRUE(eventually([&] {
                    int waiting = 0;
                    return ::ioctl(client.socket(), FIONREAD, &waiting) == 0 && waiting > 0;
                }));
            }
            // Pipelined answers must come back in the order the requests were sent.
            for (const auto& request : requests) {
                SCOPED_TRACE("request " + std::to_string(request.id) + ": " + request.wire.substr(0, 40));
                auto answer = client.receive();
                ASSERT_TRUE(answer) << "no answer";
                EXPECT_EQ(answer->status, request.status);
                EXPECT_TRUE(answer->body == request.answer)
                    << answer->body.size() << " bytes of " << request.answer.size();
            }
            // Every ending except `keepsReading` must see the server close once the answers are
            // in.
            if (end != End::keepsReading)
                EXPECT_TRUE(client.closedByPeer()) << "the connection stayed open after its answers";
            if (cutId)
                EXPECT_FALSE(wasPerformed(*cutId)) << "a body cut short was performed";
        }
        // Once the seed's connections are done, the server must let go of every connection, the
        // reset ones included.
        EXPECT_TRUE(eventually([&] { return server->openConnections() == 0; })) << server->openConnections();
    }
}

} // namespace
} // namespace tandrel

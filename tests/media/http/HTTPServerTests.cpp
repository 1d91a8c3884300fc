// The engine over loopback sockets: file answers with ranges and validators, pipelining, strict
// reading of the head, the limits on heads and bodies, the guard, the head deadline, the minimum
// rate of bodies, answers to slow and stalled readers, bodies written in turns, conditional
// requests, the budget of bodies in memory, the per-address limit, a burst past the connection
// limit, later answers (given from another thread, dropped when the client goes or the server
// stops), and the listeners of both address families.
#include "GrantedTurns.h"
#include "HTTPServerAtTheLimit.h"
#include "media/http/HTTPDescriptorShare.h"
#include "media/http/HTTPFamilyListeners.h"
#include "media/http/HTTPFileResponse.h"
#include "media/http/HTTPPendingAnswer.h"
#include "media/http/HTTPServer.h"
#include "media/http/HTTPTransferTurns.h"
#include "support/Eventually.h"
#include "support/MalformedHeads.h"
#include "support/MemoryFile.h"
#include "support/RawHTTPClient.h"
#include "support/RefusedFamily.h"
#include "support/Seeds.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace tandrel {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// Turns the test hands out itself: each chunk waits in the queue until the test grants it; what each
// asked with is kept.
class HandedTurns final : public HTTPTransferTurns {
public:
    Ticket queue(std::function<void(Turn)> granted, Standing standing) override {
        std::lock_guard lock(mutex_);
        standings_.push_back(standing);
        waiting_.push_back(std::move(granted));
        return std::make_shared<int>(0);
    }
    // Grants the first waiter a turn, and answers whether the turn was given back once its step was
    // read (the read runs off the granting thread); none when nobody waits.
    std::optional<bool> grantNext() {
        std::function<void(Turn)> granted;
        {
            std::lock_guard lock(mutex_);
            if (waiting_.empty())
                return std::nullopt;
            granted = std::move(waiting_.front());
            waiting_.pop_front();
        }
        auto givenBack = std::make_shared<std::atomic<bool>>(false);
        granted(Turn(nullptr, [givenBack](const void*) { *givenBack = true; }));
        return eventually([&] { return givenBack->load(); });
    }
    std::vector<Standing> standings() const {
        std::lock_guard lock(mutex_);
        return standings_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Standing> standings_;
    std::deque<std::function<void(Turn)>> waiting_;
};

class HTTPServerTest : public ::testing::Test {
protected:
    HTTPServerTest() {
        router.add("/file", [this](const HTTPRequest& request) -> HTTPReply {
            return fileResponse(request, clip.facts());
        });
        router.add("/empty", [this](const HTTPRequest& request) -> HTTPReply {
            return fileResponse(request, empty.facts());
        });
        router.add("/large", [this](const HTTPRequest& request) -> HTTPReply {
            return fileResponse(request, large.facts());
        });
        router.add("/echo/:text", [](const HTTPRequest& request) -> HTTPReply {
            return HTTPResponse(200, "text/plain",
                                request.method + " " + request.parameter("text") + " [" +
                                    std::string(request.body.view()) + "]");
        });
        router.add("/throws", [](const HTTPRequest&) -> HTTPReply { throw std::runtime_error("broken"); });
        router.add("/later", [this](const HTTPRequest&) -> HTTPReply {
            return HTTPReply::later([this](const std::shared_ptr<HTTPPendingAnswer>& answer) {
                answer->onAbandoned([this] { ++abandoned; });
                std::lock_guard lock(mutex);
                pending.push_back(answer);
            });
        });
        router.add("/late", [](const HTTPRequest&) -> HTTPReply {
            return HTTPReply::later([](const std::shared_ptr<HTTPPendingAnswer>& answer) {
                answer->setDeadline(50ms, [answer] { answer->answer(HTTPResponse(503)); });
            });
        });
    }

    std::uint16_t start(HTTPServerLimits limits = {}) {
        server = std::make_unique<HTTPServer>(router, limits);
        port = server->listen("127.0.0.1", 0);
        return port;
    }

    std::shared_ptr<HTTPPendingAnswer> takePending() {
        std::shared_ptr<HTTPPendingAnswer> answer;
        eventually([&] {
            std::lock_guard lock(mutex);
            if (pending.empty())
                return false;
            answer = pending.front();
            pending.erase(pending.begin());
            return true;
        });
        return answer;
    }

    MemoryFile clip{"0123456789abcdefghij"};
    MemoryFile empty{""};
    MemoryFile large{off_t(256) << 20};
    HTTPRouter router;
    std::mutex mutex;
    std::vector<std::shared_ptr<HTTPPendingAnswer>> pending;
    std::atomic<int> abandoned{0};
    std::unique_ptr<HTTPServer> server;
    std::uint16_t port = 0;
};

TEST_F(HTTPServerTest, FilesAnswerRangesUnderTheirValidators) {
    clip.modifiedAgo(1h);
    start();
    auto whole = rawHTTPRequest(port, "GET", "/file");
    ASSERT_TRUE(whole);
    const std::string tag = whole->header("ETag").value_or("");
    const std::string date = whole->header("Last-Modified").value_or("");
    EXPECT_EQ(tag, strongEntityTag(20, clip.facts().modified));
    EXPECT_FALSE(date.empty());
    struct Case {
        std::string headers;
        int status;
        std::string body;
        std::optional<std::string> contentRange;
    };
    const Case cases[] = {
        {"", 200, "0123456789abcdefghij", std::nullopt},
        {"Range: bytes=10-19\r\n", 206, "abcdefghij", "bytes 10-19/20"},
        {"Range: bytes=-3\r\n", 206, "hij", "bytes 17-19/20"},
        {"Range: bytes=15-400\r\n", 206, "fghij", "bytes 15-19/20"},
        {"Range: bytes=20-\r\n", 416, "", "bytes */20"},
        {"Range: bytes=0-1,5-6\r\n", 200, "0123456789abcdefghij", std::nullopt},
        {"Range: lines=1-2\r\n", 200, "0123456789abcdefghij", std::nullopt},
        {"Range: bytes=5-6\r\nIf-Range: " + tag + "\r\n", 206, "56", "bytes 5-6/20"},
        {"Range: bytes=5-6\r\nIf-Range: " + date + "\r\n", 206, "56", "bytes 5-6/20"},
        {"Range: bytes=5-6\r\nIf-Range: \"other\"\r\n", 200, "0123456789abcdefghij", std::nullopt},
        {"Range: bytes=5-6\r\nIf-Range: W/" + tag + "\r\n", 200, "0123456789abcdefghij", std::nullopt},
        {"Range: bytes=5-6\r\nIf-Range: Mon, 01 Jan 2001 00:00:00 GMT\r\n", 200, "0123456789abcdefghij",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        auto got = rawHTTPRequest(port, "GET", "/file", c.headers);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, c.status);
        EXPECT_EQ(got->body, c.body);
        EXPECT_EQ(got->header("Content-Range"), c.contentRange);
        EXPECT_EQ(got->header("Accept-Ranges"), "bytes");
        EXPECT_EQ(got->header("Content-Length"), std::to_string(c.body.size()));
        if (c.status != 416) {
            EXPECT_EQ(got->header("ETag"), tag);
        }
    }

    auto head = rawHTTPRequest(port, "HEAD", "/file");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->header("Content-Length"), "20");
    EXPECT_EQ(head->header("Accept-Ranges"), "bytes");
    EXPECT_EQ(head->header("Content-Type"), "video/quicktime");
}

TEST_F(HTTPServerTest, ADateResumesARangeOnlyOnceTheSecondItNamesIsOver) {
    start();
    // Rewritten a moment ago: another content may have had the same date within its second.
    for (auto ago : {0ms, 300ms, 5000ms}) {
        SCOPED_TRACE(ago.count());
        clip.modifiedAgo(ago);
        const auto date = rawHTTPRequest(port, "HEAD", "/file")->header("Last-Modified").value_or("");
        auto got = rawHTTPRequest(port, "GET", "/file", "Range: bytes=5-6\r\nIf-Range: " + date + "\r\n");
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, ago >= 1s ? 206 : 200);
        EXPECT_EQ(got->body, ago >= 1s ? "56" : "0123456789abcdefghij");
    }
}

TEST_F(HTTPServerTest, PreconditionsAnswerNotModifiedOrFailed) {
    start();
    auto whole = rawHTTPRequest(port, "GET", "/file");
    ASSERT_TRUE(whole);
    const std::string tag = whole->header("ETag").value_or("");
    const std::string date = whole->header("Last-Modified").value_or("");
    const std::string past = "Mon, 01 Jan 2001 00:00:00 GMT";
    struct Case {
        std::string method;
        std::string headers;
        int status;
    };
    const Case cases[] = {
        {"GET", "If-None-Match: " + tag + "\r\n", 304},
        {"HEAD", "If-None-Match: " + tag + "\r\n", 304},
        {"GET", "If-None-Match: \"other\", W/" + tag + "\r\n", 304}, // weak comparison
        {"GET", "If-None-Match: *\r\n", 304},
        {"GET", "If-None-Match: \"other\"\r\n", 200},
        {"GET", "If-Modified-Since: " + date + "\r\n", 304},
        {"GET", "If-Modified-Since: " + past + "\r\n", 200},
        {"GET", "If-Modified-Since: yesterday\r\n", 200},
        // A tag that differs wins over a date that holds.
        {"GET", "If-None-Match: \"other\"\r\nIf-Modified-Since: " + date + "\r\n", 200},
        {"GET", "Range: bytes=0-1\r\nIf-None-Match: " + tag + "\r\n", 304},
        {"GET", "If-Match: \"stale\"\r\n", 412},
        {"GET", "If-Match: W/" + tag + "\r\n", 412}, // strong comparison
        {"GET", "If-Match: \"stale\", " + tag + "\r\n", 200},
        {"GET", "If-Match: *\r\n", 200},
        {"GET", "If-Unmodified-Since: " + past + "\r\n", 412},
        {"GET", "If-Unmodified-Since: " + date + "\r\n", 200},
        {"GET", "If-Match: " + tag + "\r\nIf-Unmodified-Since: " + past + "\r\n", 200},
        {"GET", "If-Match: \"stale\"\r\nIf-None-Match: " + tag + "\r\n", 412},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.headers);
        auto got = rawHTTPRequest(port, c.method, "/file", c.headers);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, c.status);
        if (c.status == 304) {
            EXPECT_EQ(got->header("ETag"), tag);
            EXPECT_EQ(got->header("Last-Modified"), date);
        }
        if (c.status != 200) {
            EXPECT_EQ(got->body, "");
        } else if (c.method == "GET") {
            EXPECT_EQ(got->body, "0123456789abcdefghij");
        }
    }
}

TEST_F(HTTPServerTest, EmptyFilesSayTheirLengthAndHaveNoRanges) {
    start();
    for (const char* method : {"GET", "HEAD"}) {
        auto got = rawHTTPRequest(port, method, "/empty");
        ASSERT_TRUE(got) << method;
        EXPECT_EQ(got->status, 200);
        EXPECT_EQ(got->header("Content-Length"), "0");
        EXPECT_EQ(got->body, "");
    }
    auto ranged = rawHTTPRequest(port, "GET", "/empty", "Range: bytes=0-\r\n");
    ASSERT_TRUE(ranged);
    EXPECT_EQ(ranged->status, 416);
    EXPECT_EQ(ranged->header("Content-Range"), "bytes */0");
}

TEST_F(HTTPServerTest, PipelinedRequestsAreAnsweredInOrder) {
    start();
    RawHTTPConnection connection("127.0.0.1", port);
    std::string requests;
    for (int index = 0; index < 20; ++index) {
        if (index % 5 == 4)
            requests += "GET /file HTTP/1.1\r\nHost: h\r\nRange: bytes=" + std::to_string(index % 20) + "-" +
                        std::to_string(index % 20) + "\r\n\r\n";
        else
            requests += "GET /echo/" + std::to_string(index) + " HTTP/1.1\r\nHost: h\r\n\r\n";
    }
    ASSERT_TRUE(connection.send(requests));
    const std::string clipText = "0123456789abcdefghij";
    for (int index = 0; index < 20; ++index) {
        auto got = connection.receive();
        ASSERT_TRUE(got) << index;
        if (index % 5 == 4)
            EXPECT_EQ(got->body, clipText.substr(static_cast<std::size_t>(index), 1));
        else
            EXPECT_EQ(got->body, "GET " + std::to_string(index) + " []");
    }
}

// A refused request behind a large answer: the answer arrives whole, then the refusal, then an
// orderly close (never a reset that would drop what the client has yet to take).
TEST_F(HTTPServerTest, ARefusalBehindALargeAnswerLetsTheAnswerArriveWhole) {
    start();
    const std::string large = "GET /large HTTP/1.1\r\nHost: h\r\nRange: bytes=0-9999999\r\n\r\n";
    const std::string more = "GET /echo/c HTTP/1.1\r\nHost: h\r\n\r\n";
    std::string manyHeaders;
    for (int index = 0; index < 500; ++index)
        manyHeaders += "a: b\r\n";
    const std::pair<const char*, std::string> refused[] = {
        {"a wrong length", "POST /echo/b HTTP/1.1\r\nHost: h\r\nContent-Length: +3\r\n\r\nabc"},
        {"a NUL", "GET /echo/b HTTP/1.1\r\nHost: h\r\nX: \0\r\n\r\n"s},
        {"a fold", "GET /echo/b HTTP/1.1\r\nHost: h\r\nX: a\r\n b\r\n\r\n"},
        {"too many headers", "GET /echo/b HTTP/1.1\r\nHost: h\r\n" + manyHeaders + "\r\n"},
    };
    for (int round = 0; round < 3; ++round)
        for (const auto& [name, request] : refused) {
            SCOPED_TRACE(name);
            RawHTTPConnection connection("127.0.0.1", port, {}, 20, 64 << 10);
            ASSERT_TRUE(connection.send(large + request + more + more));
            auto answer = connection.receive();
            ASSERT_TRUE(answer) << "the answer was cut off";
            EXPECT_EQ(answer->status, 206);
            EXPECT_EQ(answer->body.size(), 10'000'000u);
            auto refusal = connection.receive();
            ASSERT_TRUE(refusal);
            EXPECT_TRUE(refusal->status == 400 || refusal->status == 431) << refusal->status;
            EXPECT_TRUE(connection.closedByPeer());
        }
}

TEST_F(HTTPServerTest, MalformedHeadsAreRefused) {
    start();
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"line without colon", "GET /echo/a HTTP/1.1\r\nHost: h\r\nNoColonHere\r\n\r\n", 400},
        {"differing lengths",
         "POST /echo/a HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400},
        {"no host", "GET /echo/a HTTP/1.1\r\n\r\n", 400},
        {"same length twice",
         "POST /echo/a HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc", 200},
        {"post without length", "POST /echo/cue HTTP/1.1\r\nHost: h\r\n\r\n", 200},
        {"chunked body",
         "POST /echo/a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 200},
        {"no route", "GET /nowhere HTTP/1.1\r\nHost: h\r\n\r\n", 404},
        {"handler throws", "GET /throws HTTP/1.1\r\nHost: h\r\n\r\n", 500},
        {"absolute target", "POST http://h:80/echo/a HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc",
         200},
        {"absolute target, two hosts", "GET http://h/echo/a HTTP/1.1\r\nHost: h\r\nHost: i\r\n\r\n", 400},
        // The protocol's first form: a lone line, refused at once rather than waited on.
        {"request line without version", "GET /echo/a\r\n", 400},
        // What two readers could take apart differently is refused, and the connection closed.
        {"folded line", "GET /echo/a HTTP/1.1\r\nHost: h\r\nRange: bytes=0-1\r\n  ,2-3\r\n\r\n", 400},
        {"folded first line", "GET /echo/a HTTP/1.1\r\n Host: h\r\n\r\n", 400},
        {"space before colon", "GET /echo/a HTTP/1.1\r\nHost : h\r\n\r\n", 400},
        {"bare CR", "GET /echo/a HTTP/1.1\r\nHost: h\rX-Injected: 1\r\n\r\n", 400},
        {"control character", "GET /echo/a HTTP/1.1\r\nHost: h\r\nX-V: a\x01b\r\n\r\n", 400},
        {"space in target", "GET /echo/a b HTTP/1.1\r\nHost: h\r\n\r\n", 400},
        {"two hosts", "GET /echo/a HTTP/1.1\r\nHost: h\r\nHost: evil.example\r\n\r\n", 400},
        {"length and coding",
         "POST /echo/a HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
         "3\r\nabc\r\n0\r\n\r\nGET /echo/smuggled HTTP/1.1\r\nHost: h\r\n\r\n",
         400},
        {"other coding", "POST /echo/a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip\r\n\r\nabc", 501},
        {"coding from HTTP/1.0",
         "POST /echo/a HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 400},
        {"folded value", "GET /echo/a HTTP/1.1\r\nHost: h\r\nX-A: b\r\n c\r\n\r\n", 400},
        {"folded with a tab", "GET /echo/a HTTP/1.1\r\nHost: h\r\nX-A: b\r\n\tc\r\n\r\n", 400},
        {"no name", "GET /echo/a HTTP/1.1\r\nHost: h\r\n: v\r\n\r\n", 400},
        {"line beginning with NUL", "GET /echo/a HTTP/1.1\r\nHost: h\r\n\0X: y\r\n\r\n"s, 400},
        {"NUL in target", "GET /echo/a\0b HTTP/1.1\r\nHost: h\r\n\r\n"s, 400},
        {"NUL then a second version", "GET /a\0HTTP/1.1 HTTP/1.1\r\nHost: h\r\n\r\n"s, 400},
        // One space between the request line's parts, one digit each side of the version's dot.
        {"trailing space", "GET /echo/a HTTP/1.1 \r\nHost: h\r\n\r\n", 400},
        {"double space", "GET  /echo/a HTTP/1.1\r\nHost: h\r\n\r\n", 400},
        {"two-digit version", "GET /echo/a HTTP/1.10\r\nHost: h\r\n\r\n", 400},
        {"absolute target of https",
         "POST https://h/echo/a HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc", 200},
        {"bare line feeds", "POST /echo/a HTTP/1.1\nHost: h\nContent-Length: 3\n\nabc", 200},
        // Framing headers that another reader could take for a body's length or coding.
        {"folded length",
         "POST /echo/a HTTP/1.1\r\nHost: h\r\nContent-Length:\r\n 63\r\n\r\n"
         "POST /echo/smuggled HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n",
         400},
        {"longer length name",
         "POST /echo/a HTTP/1.1\r\nHost: h\r\nContent-Length63: 3\r\n\r\nGET /echo/smuggled HTTP/1.1\r\n\r\n",
         400},
        {"longer coding name", "POST /echo/a HTTP/1.1\r\nHost: h\r\nTransfer-Encodingx: chunked\r\n\r\n",
         400},
        {"NUL in length", "POST /echo/a HTTP/1.1\r\nHost: h\r\nContent-Length: 3\0 9\r\n\r\nabc"s, 400},
        {"NUL in coding",
         "POST /echo/a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\0\r\n\r\n0\r\n\r\n"s, 400},
        {"similar name",
         "POST /echo/a HTTP/1.1\r\nHost: h\r\nContent-Language: en\r\nContent-Length: 3\r\n\r\nabc", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHTTPConnection connection("127.0.0.1", port, {}, 5);
        ASSERT_TRUE(connection.send(c.request));
        auto got = connection.receive();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, c.status);
        if (c.status == 200) {
            const bool bodiless = std::string(c.name) == "post without length";
            EXPECT_EQ(got->body, bodiless ? "POST cue []" : "POST a [abc]");
        }
        if (c.status == 400 || c.status == 501) {
            EXPECT_EQ(got->header("Connection"), "close");
            EXPECT_TRUE(connection.closedByPeer()); // one answer, nothing after it
        }
    }
}

TEST_F(HTTPServerTest, EveryMalformedHeadGetsOneRefusalWhereverItComes) {
    start();
    for (const bool keptAlive : {false, true})
        for (const auto& head : malformedHeads("/echo/a"))
            expectOneRefusal(port, "/echo/a", head, keptAlive);
}

TEST_F(HTTPServerTest, HeadsAndBodiesPastTheirLimitsAreRefused) {
    HTTPServerLimits limits;
    limits.maximumHeaderCount = 10;
    limits.maximumHeaderBytes = 4096;
    limits.maximumBodyBytes = 1024;
    start(limits);
    std::string manyHeaders;
    for (int index = 0; index < 11; ++index)
        manyHeaders += "X-" + std::to_string(index) + ": v\r\n";
    std::string chunked = "Transfer-Encoding: chunked\r\n";
    std::string bigChunk = "800\r\n" + std::string(2048, 'x') + "\r\n0\r\n\r\n";
    struct Case {
        const char* name;
        std::string headers;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"ten headers", "X-1: v\r\nX-2: v\r\nX-3: v\r\nX-4: v\r\nX-5: v\r\nX-6: v\r\nX-7: v\r\nX-8: v\r\n",
         "", 200},
        {"too many headers", manyHeaders, "", 431},
        {"one long header", "X-Long: " + std::string(5000, 'a') + "\r\n", "", 431},
        {"huge header", "X-Huge: " + std::string(1 << 20, 'a') + "\r\n", "", 431},
        {"body at the limit", "Content-Length: 1024\r\n", std::string(1024, 'b'), 200},
        {"declared body past the limit", "Content-Length: 1025\r\n", std::string(1025, 'b'), 413},
        {"chunked body past the limit", chunked, bigChunk, 413},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHTTPConnection connection("127.0.0.1", port);
        connection.send("POST /echo/a HTTP/1.1\r\nHost: h\r\n" + c.headers + "\r\n" + c.body);
        auto got = connection.receive();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, c.status);
    }
}

// Heads a common front server takes (lines of 8 KiB, 32 KiB in all) are served; past them, or
// malformed in their framing, each gets one refusal and the connection closes.
TEST_F(HTTPServerTest, EachHeadGetsOneAnswerAndHeadsOfBrowserSizeAreServed) {
    start();
    const auto cookieLines = [](int count, int length) {
        std::string headers;
        for (int index = 0; index < count; ++index)
            headers += "Cookie: c" + std::to_string(index) + "=" + std::string(length, 'v') + "\r\n";
        return headers;
    };
    const auto cookieLine = [](int count, int length) {
        std::string cookies = "Cookie: c0=" + std::string(length, 'v');
        for (int index = 1; index < count; ++index)
            cookies += "; c" + std::to_string(index) + "=" + std::string(length, 'v');
        return cookies + "\r\n";
    };
    const auto longLines = [](int count, int length) {
        std::string headers;
        for (int index = 0; index < count; ++index)
            headers += "X-" + std::to_string(index) + ": " + std::string(length, 'x') + "\r\n";
        return headers;
    };
    // Headers of 4 bytes ("a: b") each; with Host, one more.
    const auto shortLines = [](int count) {
        std::string headers;
        for (int index = 0; index < count; ++index)
            headers += "a: b\r\n";
        return headers;
    };
    const std::string behind = "GET /echo/b HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
    const auto lengthBehind = [](const std::string& length) {
        return "POST /echo/b HTTP/1.1\r\nHost: h\r\nContent-Length: " + length + "\r\n\r\nabc";
    };
    const std::string chunked = "Transfer-Encoding: chunked\r\n";
    struct Case {
        const char* name;
        std::string headers;
        std::string after;         // what the client sends after the head: a body, or a request behind it
        std::vector<int> statuses; // what may answer the first request
        int second = 200;          // what answers the request behind one answered with 200
    };
    const Case cases[] = {
        {"one cookie", "Cookie: a=b\r\n", "", {200}},
        {"300 cookie lines of 20 bytes", cookieLines(300, 20), "", {200}},
        {"150 cookie lines of 100 bytes, a request behind", cookieLines(150, 100), behind, {200}},
        {"8 KB of small cookies on one line", cookieLine(900, 1), behind, {200}},
        {"three lines of 8 KB",
         cookieLine(80, 95) + "X-A: " + std::string(8000, 'a') + "\r\nX-B: " + std::string(8000, 'b') +
             "\r\n",
         behind,
         {200}},
        {"150 cookies of 100 bytes on one line", cookieLine(150, 100), "", {431}},
        {"the same, a request behind", cookieLine(150, 100), behind, {431}},
        {"a line of 16 KB of small cookies", cookieLine(1800, 1), behind, {431}},
        {"a head past 32 KB", cookieLines(300, 100), behind, {431}},
        // Bodies framed in ways the parser refuses, at once or behind a request.
        {"a length with a sign", "Content-Length: +3\r\n", "abc", {400}},
        {"a length in exponent form", "Content-Length: 1e3\r\n", "abc", {400}},
        {"an empty length", "Content-Length: \r\n", "abc", {400}},
        {"a length past 64 bits", "Content-Length: 18446744073709551616\r\n", "abc", {400}},
        {"a list of lengths", "Content-Length: 3, 3\r\n", "abc", {400}},
        {"a negative length", "Content-Length: -1\r\n", "abc", {400}},
        {"the largest length", "Content-Length: 18446744073709551615\r\n", "abc", {413}},
        {"a length then a wrong one", "Content-Length: 3\r\nContent-Length: x\r\n", "abc", {400}},
        {"a wrong length then a coding", "Content-Length: x\r\n" + chunked, "0\r\n\r\n", {400}},
        {"a folded wrong length", "Content-Length: x\r\n 3\r\n", "abc", {400}},
        {"a head past 32 KB in few lines, with a wrong length",
         longLines(5, 7000) + "Content-Length: +3\r\n",
         "abc",
         {431}},
        {"a wrong length behind a request", "", lengthBehind("+3"), {200}, 400},
        {"an empty length behind a request", "", lengthBehind(""), {200}, 400},
        {"two codings", "Transfer-Encoding: gzip, chunked\r\n", "3\r\nabc\r\n0\r\n\r\n", {501}},
        {"a chunk size past 64 bits", chunked, "10000000000000000\r\nabc\r\n0\r\n\r\n", {413}},
        {"a chunk size that is no number", chunked, "xyz\r\nabc\r\n0\r\n\r\n", {400}},
        {"a chunk without its line end", chunked, "3\r\nabcX\r\n0\r\n\r\n", {400}},
        {"a trailer without a colon", chunked, "3\r\nabc\r\n0\r\nNoColon\r\n\r\n", {400}},
        {"a line without a colon", "NoColon\r\n", "", {400}},
        {"a header line of 64 KB in a trailer",
         chunked,
         "0\r\nX-T: " + std::string(1 << 16, 't') + "\r\n\r\n",
         {431}},
        {"a NUL pair before a request behind", "X-A: a\0\0\r\n"s, behind, {400}},
        // Chunk framing that comes with the head is read as strictly as the head.
        {"a chunk extension of 9 KB", chunked, "3;" + std::string(9000, 'e') + "\r\nabc\r\n0\r\n\r\n", {431}},
        {"chunk data without its line end", chunked, "4\r\nabc\r\n0\r\n\r\n" + behind, {400}},
        // The documented count is reached.
        {"the most headers", shortLines(399), behind, {200}},
        {"one header more", shortLines(400), behind, {431}},
    };
    // Each head on a connection of its own, and behind a longer request on a kept-alive connection
    // (where the server has read more before it).
    const std::string longer =
        "GET /echo/long HTTP/1.1\r\nHost: h\r\nX-L: " + std::string(8000, 'l') + "\r\n\r\n";
    for (const bool keptAlive : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (keptAlive ? ", kept alive" : ""));
            RawHTTPConnection connection("127.0.0.1", port, {}, 5);
            if (keptAlive) {
                ASSERT_TRUE(connection.send(longer));
                auto first = connection.receive();
                ASSERT_TRUE(first);
                ASSERT_EQ(first->status, 200);
            }
            const bool closing = c.after.empty();
            ASSERT_TRUE(connection.send("GET /echo/a HTTP/1.1\r\nHost: h\r\n" + c.headers +
                                        (closing ? "Connection: close\r\n" : "") + "\r\n" + c.after));
            auto got = connection.receive();
            ASSERT_TRUE(got) << "closed without an answer";
            EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), got->status), c.statuses.end())
                << got->status;
            EXPECT_EQ(got->body.find("HTTP/1."), std::string::npos) << "a second head";
            if (got->status == 200 && !closing) {
                auto second = connection.receive();
                ASSERT_TRUE(second) << "the request behind was not answered";
                EXPECT_EQ(second->status, c.second);
                if (c.second == 200) {
                    EXPECT_EQ(second->body, "GET b []");
                }
                EXPECT_EQ(second->body.find("HTTP/1."), std::string::npos) << "a second head";
            }
            // Whatever the client sends after a refusal gets no answer, and the close is orderly.
            if (got->status != 200)
                connection.send(behind);
            EXPECT_TRUE(connection.closedByPeer()) << "more than one answer, or no orderly close";
        }
}

// A head whose header lines come after its request line, on a kept-alive connection, is looked at
// as a whole before the rest is read.
TEST_F(HTTPServerTest, AHeadInPiecesIsAnsweredOnceAsAWhole) {
    start();
    const auto bytesOf = [](const std::string& text) {
        std::vector<std::string> pieces;
        for (char c : text)
            pieces.emplace_back(1, c);
        pieces.back() += "abc";
        return pieces;
    };
    struct Case {
        const char* name;
        std::vector<std::string> pieces; // after the request line and Host
        int status;
    };
    const Case cases[] = {
        {"a length", {"Content-Length: 3\r\n\r\nabc"}, 200},
        {"a length in pieces", {"Content-Len", "gth: 3\r", "\n\r\nabc"}, 200},
        {"a length with a sign", {"Content-Length: +3\r\n\r\nabc"}, 400},
        {"a length past 64 bits in pieces", {"Content-Length: 1844674407", "3709551616\r\n", "\r\nabc"}, 400},
        {"a head in 450 pieces", bytesOf("X-P: " + std::string(420, 'p') + "\r\nContent-Length: 3\r\n\r\n"),
         200},
        {"a NUL pair in pieces", {"X-A: a\0"s, "\0\r\nContent-Length: +3\r\n\r\nabc"}, 400},
    };
    for (const bool keptAlive : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (keptAlive ? ", kept alive" : ""));
            RawHTTPConnection connection("127.0.0.1", port, {}, 5);
            if (keptAlive) {
                ASSERT_TRUE(connection.send("GET /echo/a HTTP/1.1\r\nHost: h\r\n\r\n"));
                ASSERT_EQ(connection.receive()->status, 200);
            }
            ASSERT_TRUE(connection.send("POST /echo/b HTTP/1.1\r\nHost: h\r\n"));
            ASSERT_TRUE(eventually([&] { return server->waitingConnections() == 1; }));
            for (const auto& piece : c.pieces)
                ASSERT_TRUE(connection.send(piece));
            auto got = connection.receive();
            ASSERT_TRUE(got) << "closed without an answer";
            EXPECT_EQ(got->status, c.status);
            EXPECT_EQ(got->body, c.status == 200 ? "POST b [abc]" : "");
            if (c.status != 200) {
                EXPECT_EQ(got->header("Connection"), "close");
                EXPECT_TRUE(connection.closedByPeer()) << "more than one answer";
            }
        }
    RawHTTPConnection going("127.0.0.1", port, {}, 5);
    ASSERT_TRUE(going.send("GET /echo/a HTTP/1.1\r\n"));
    ASSERT_TRUE(eventually([&] { return server->waitingConnections() == 1; }));
    going.close();
    EXPECT_TRUE(
        eventually([&] { return server->openConnections() == 0 && server->waitingConnections() == 0; }));
}

// Requests the protocol allows, each followed on its connection by a GET: both are answered and the
// connection stays open. The pieces go in sends of their own; an urgent piece as TCP urgent data, and a
// late one once the server has read the head before it.
TEST_F(HTTPServerTest, RequestsTheProtocolAllowsAreServedAndTheConnectionGoesOn) {
    start();
    const std::string behind = "GET /echo/behind HTTP/1.1\r\nHost: h\r\n\r\n";
    std::string arguments = "?";
    for (int index = 0; index < 2000; ++index)
        arguments += "a=1&";
    struct Piece {
        std::string bytes;
        bool urgent = false;
        bool late = false;
    };
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        std::string body; // of the first answer
    };
    const std::string post = "POST /echo/a HTTP/1.1\r\nHost: h\r\n";
    const Case cases[] = {
        {"a GET that expects to continue",
         {{"GET /echo/a HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n\r\n" + behind}},
         "GET a []"},
        {"an empty POST that expects to continue",
         {{post + "Expect: 100-continue\r\nContent-Length: 0\r\n\r\n" + behind}},
         "POST a []"},
        {"a POST that expects to continue",
         {{post + "Expect: 100-continue\r\nContent-Length: 3\r\n\r\n"}, {"abc" + behind, false, true}},
         "POST a [abc]"},
        {"a body after its head",
         {{post + "Content-Length: 3\r\n\r\n"}, {"abc", false, true}, {behind}},
         "POST a [abc]"},
        {"a body of 60,000 bytes",
         {{post + "Content-Length: 60000\r\n\r\n" + std::string(60000, 'b') + behind}},
         "POST a [" + std::string(60000, 'b') + "]"},
        {"a coding and a blank",
         {{post + "Transfer-Encoding: chunked \r\n\r\n3\r\nabc\r\n0\r\n\r\n" + behind}},
         "POST a [abc]"},
        {"a coding and a tab",
         {{post + "Transfer-Encoding: chunked\t\r\n\r\n3\r\nabc\r\n0\r\n\r\n" + behind}},
         "POST a [abc]"},
        {"chunks in pieces",
         {{post + "Transfer-Encoding: chunked\r\n\r\n3;x=y"},
          {"\r\nab"},
          {"c\r\n0\r\nT: v\r\n\r\n"},
          {behind}},
         "POST a [abc]"},
        {"a length and a blank", {{post + "Content-Length: 3 \r\n\r\nabc" + behind}}, "POST a [abc]"},
        {"2,000 query arguments",
         {{"GET /echo/a" + arguments + " HTTP/1.1\r\nHost: h\r\n\r\n" + behind}},
         "GET a []"},
        {"a bare CR line before", {{"\rGET /echo/a HTTP/1.1\r\nHost: h\r\n\r\n" + behind}}, "GET a []"},
        {"an urgent byte in the head",
         {{"GET /echo/a HTTP/1.1\r\nHost: h\r\nX-U: "}, {"u", true}, {"\r\n\r\n" + behind}},
         "GET a []"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHTTPConnection connection("127.0.0.1", port, {}, 5);
        const int one = 1;
        ::setsockopt(connection.socket(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        for (const auto& piece : c.pieces) {
            if (piece.late)
                ASSERT_TRUE(eventually([&] { return server->waitingConnections() == 0; }));
            if (piece.urgent)
                ASSERT_EQ(::send(connection.socket(), piece.bytes.data(), piece.bytes.size(), MSG_OOB),
                          static_cast<ssize_t>(piece.bytes.size()));
            else
                ASSERT_TRUE(connection.send(piece.bytes));
        }
        auto first = connection.receive();
        if (first && first->status == 100)
            first = connection.receive();
        ASSERT_TRUE(first) << "no answer";
        EXPECT_EQ(first->status, 200);
        EXPECT_TRUE(first->body == c.body) << first->body.substr(0, 100);
        EXPECT_NE(first->header("Connection"), "close");
        auto second = connection.receive();
        ASSERT_TRUE(second) << "the request behind was not answered";
        EXPECT_EQ(second->body, "GET behind []");
        ASSERT_TRUE(connection.send("GET /echo/last HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"));
        auto last = connection.receive();
        ASSERT_TRUE(last) << "the connection was not kept";
        EXPECT_EQ(last->body, "GET last []");
    }
}

// The Connection fields of a request make one list, however many lines it is written on.
TEST_F(HTTPServerTest, CloseInAnyConnectionFieldClosesTheConnectionAfterItsAnswer) {
    start();
    const struct {
        const char* fields;
        const char* version;
        bool closes;
    } cases[] = {
        {"Connection: keep-alive\r\nConnection: close\r\n", "HTTP/1.1", true},
        {"Connection: x-a,\tClose \r\n", "HTTP/1.1", true},
        {"Connection: x-a\r\nConnection: x-b\r\n", "HTTP/1.1", false},
        {"Connection: x-a\r\nConnection: keep-alive\r\n", "HTTP/1.0", false},
        {"Connection: x-a\r\n", "HTTP/1.0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.fields);
        RawHTTPConnection connection("127.0.0.1", port);
        ASSERT_TRUE(connection.send("GET /echo/a "s + c.version + "\r\nHost: h\r\n" + c.fields + "\r\n"));
        auto answer = connection.receive();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->header("Connection") == "close", c.closes);
        if (c.closes) {
            EXPECT_TRUE(connection.closedByPeer());
            continue;
        }
        ASSERT_TRUE(connection.send("GET /echo/b HTTP/1.1\r\nHost: h\r\n\r\n"));
        auto next = connection.receive();
        ASSERT_TRUE(next) << "the connection was not kept";
        EXPECT_EQ(next->body, "GET b []");
    }
}

TEST_F(HTTPServerTest, ASlowHeadIsCutOffAtItsDeadlineWhileOthersAreServed) {
    HTTPServerLimits limits;
    limits.headTimeout = 300ms;
    start(limits);
    RawHTTPConnection slow("127.0.0.1", port);
    ASSERT_TRUE(slow.send("GET /echo/a HTTP/1.1\r\nHost: h\r\n"));
    // A byte now and then does not extend the deadline.
    const auto began = std::chrono::steady_clock::now();
    bool cut = eventually([&] {
        if (!slow.send("X"))
            return true;
        pollfd poll{slow.socket(), POLLIN, 0};
        return ::poll(&poll, 1, 20) == 1;
    });
    EXPECT_TRUE(cut);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    EXPECT_TRUE(eventually([&] { return server->openConnections() == 0; }));

    auto served = rawHTTPRequest(port, "GET", "/echo/b");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
}

// Limits for the rate tests: short windows, and a budget of their own.
HTTPServerLimits rateLimits(std::size_t budget = 1u << 20) {
    HTTPServerLimits limits;
    limits.rateWindow = 300ms;
    limits.minimumBodyRate = 64u << 10;
    limits.bodyBudget = std::make_shared<HTTPBodyBudget>(budget);
    return limits;
}

std::string postHead(std::size_t length, const std::string& path = "/echo/a") {
    return "POST " + path + " HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// A client that sends its whole body and then its end (as scripted clients do) is answered, whatever the
// size of the body and however its end meets the engine's look at the connection's deadlines.
TEST_F(HTTPServerTest, AWholeBodyFollowedByTheClientsEndIsAnswered) {
    router.add("/length", [](const HTTPRequest& request) -> HTTPReply {
        return HTTPResponse(200, "text/plain", std::to_string(request.body.view().size()));
    });
    start();
    for (const std::uint32_t seed : testSeeds({1515})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        for (int attempt = 0; attempt < 40; ++attempt) {
            const std::size_t length = std::uniform_int_distribution<std::size_t>(1u << 20, 8u << 20)(random);
            SCOPED_TRACE(std::to_string(attempt) + ": " + std::to_string(length) + " bytes");
            RawHTTPConnection client("127.0.0.1", port);
            ASSERT_TRUE(client.send(postHead(length, "/length") + std::string(length, 'b')));
            ::shutdown(client.socket(), SHUT_WR);
            auto answer = client.receive();
            ASSERT_TRUE(answer) << "no answer";
            EXPECT_EQ(answer->body, std::to_string(length));
        }
    }
}

TEST_F(HTTPServerTest, ATrickledBodyIsCutOffAndItsMemoryGoesBack) {
    auto limits = rateLimits();
    start(limits);
    RawHTTPConnection trickling("127.0.0.1", port);
    ASSERT_TRUE(trickling.send(postHead(512u << 10) + std::string(100u << 10, 'b')));
    ASSERT_TRUE(eventually([&] { return limits.bodyBudget->available() < limits.bodyBudget->capacity(); }));
    // A byte now and then is far below the minimum rate.
    EXPECT_TRUE(eventually([&] {
        if (!trickling.send("b"))
            return true;
        std::this_thread::sleep_for(10ms);
        return server->openConnections() == 0;
    }));
    EXPECT_TRUE(eventually([&] { return server->openConnections() == 0; }));
    EXPECT_TRUE(eventually([&] { return limits.bodyBudget->available() == limits.bodyBudget->capacity(); }));
}

TEST_F(HTTPServerTest, BodiesShareABudgetThatRefusesWhatItHasNoRoomFor) {
    auto limits = rateLimits(256u << 10);
    limits.minimumBodyRate = 0; // the held body waits as long as the test needs
    start(limits);
    auto& budget = *limits.bodyBudget;
    // Another server of the process holds most of it: no body here can give way.
    ASSERT_TRUE(budget.take(150u << 10));
    EXPECT_EQ(rawHTTPRequest(port, "POST", "/echo/a", "", std::string(200u << 10, 'x'))->status, 503);
    const std::string chunk = "19000\r\n" + std::string(0x19000, 'c') + "\r\n";
    RawHTTPConnection chunked("127.0.0.1", port);
    ASSERT_TRUE(chunked.send("POST /echo/a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n" +
                             chunk + chunk + "0\r\n\r\n"));
    auto refused = chunked.receive();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_TRUE(refused->header("Retry-After")) << "no room now says when to come back";
    budget.give(150u << 10);

    // A client that goes gives its bytes back; a body answered gives them back too.
    RawHTTPConnection holding("127.0.0.1", port);
    ASSERT_TRUE(holding.send(postHead(200u << 10) + std::string(150u << 10, 'h')));
    ASSERT_TRUE(eventually([&] { return budget.available() <= (106u << 10); })) << budget.available();
    holding.close();
    ASSERT_TRUE(eventually([&] { return budget.available() == budget.capacity(); }))
        << budget.available() << " open " << server->openConnections();
    auto served = rawHTTPRequest(port, "POST", "/echo/a", "", std::string(200u << 10, 'y'));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->body.size(), (200u << 10) + 9);
    EXPECT_TRUE(eventually([&] { return budget.available() == budget.capacity(); }));
}

TEST_F(HTTPServerTest, ABodyAtFullSpeedIsTakenWhileSlowOnesHoldTheBudget) {
    auto limits = rateLimits(1u << 20);
    limits.minimumBodyRate = 0; // the slow bodies would be held as long as they go on
    start(limits);
    auto& budget = *limits.bodyBudget;
    // Each sends part of its body at once, then nothing more.
    std::vector<std::unique_ptr<RawHTTPConnection>> slow;
    while (budget.available() >= (200u << 10)) {
        slow.push_back(std::make_unique<RawHTTPConnection>("127.0.0.1", port, std::string(), 5));
        ASSERT_TRUE(slow.back()->send(postHead(400u << 10) + std::string(100u << 10, 's')));
        const auto held = slow.size();
        ASSERT_TRUE(
            eventually([&] { return budget.available() <= budget.capacity() - held * (100u << 10); }));
    }
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        auto served = rawHTTPRequest(port, "POST", "/echo/a", "", std::string(300u << 10, 'f'));
        ASSERT_TRUE(served);
        EXPECT_EQ(served->status, 200);
        EXPECT_EQ(served->body.size(), (300u << 10) + 9);
    }
    // The slow ones made room: some were cut off, each told to come back in one answer that closes its
    // connection; the others still wait for the rest of their bodies.
    const auto answered = [](const std::unique_ptr<RawHTTPConnection>& body) {
        pollfd waiting{body->socket(), POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 1;
    };
    ASSERT_TRUE(eventually([&] { return std::any_of(slow.begin(), slow.end(), answered); }));
    for (auto& body : slow) {
        if (!answered(body))
            continue;
        auto refused = body->receive();
        ASSERT_TRUE(refused) << "a body cut off was not answered";
        EXPECT_EQ(refused->status, 503);
        EXPECT_TRUE(refused->header("Retry-After"));
        EXPECT_EQ(refused->header("Connection"), "close");
        EXPECT_TRUE(body->closedByPeer());
    }
}

// Whether any page of the bytes takes memory (none when unmapped).
bool anyResident(const char* data, std::size_t size) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(data) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(data) + size;
    unsigned char resident = 0;
    for (std::uintptr_t at = first; at < end; at += page)
        if (::mincore(reinterpret_cast<void*>(at), page, &resident) == 0 && (resident & 1))
            return true;
    return false;
}

TEST_F(HTTPServerTest, ABodysMemoryGoesBackToTheSystemOnceItsRequestEnds) {
    std::mutex seenMutex;
    std::pair<const char*, std::size_t> seen;
    router.add("/seen", [&](const HTTPRequest& request) -> HTTPReply {
        std::lock_guard lock(seenMutex);
        seen = {request.body.data(), request.body.size()};
        return HTTPResponse(200);
    });
    // No minimum rate: on a loaded machine the bodies arrive as fast as the sender gets to send them.
    HTTPServerLimits limits;
    limits.minimumBodyRate = 0;
    limits.bodyBudget = std::make_shared<HTTPBodyBudget>(64u << 20);
    limits.maximumBodyBytes = 8u << 20;
    start(limits);
    // A freed large block raises the size from which the allocator maps blocks of their own: a
    // smaller body after it would have stayed in its pools.
    for (std::size_t length : {4u << 20, 1u << 20, 100u << 10}) {
        SCOPED_TRACE(length);
        auto served = rawHTTPRequest(port, "POST", "/seen", "", std::string(length, 'p'));
        ASSERT_TRUE(served);
        EXPECT_EQ(served->status, 200);
        ASSERT_TRUE(
            eventually([&] { return limits.bodyBudget->available() == limits.bodyBudget->capacity(); }));
        std::lock_guard lock(seenMutex);
        EXPECT_EQ(seen.second, length);
        EXPECT_TRUE(eventually([&] { return !anyResident(seen.first, seen.second); }));
    }
}

TEST_F(HTTPServerTest, ABodyKeptForALaterAnswerHoldsItsBudgetUntilLetGo) {
    std::mutex keptMutex;
    std::vector<std::pair<decltype(HTTPRequest::body), std::shared_ptr<HTTPPendingAnswer>>> kept;
    router.add("/keep", [&](const HTTPRequest& request) -> HTTPReply {
        return HTTPReply::later([&, body = request.body](const std::shared_ptr<HTTPPendingAnswer>& answer) {
            std::lock_guard lock(keptMutex);
            kept.emplace_back(body, answer);
        });
    });
    auto limits = rateLimits(4u << 20);
    start(limits);
    auto& budget = *limits.bodyBudget;
    const std::string sent = std::string(600u << 10, 'k') + "end";
    RawHTTPConnection connection("127.0.0.1", port);
    ASSERT_TRUE(connection.send(postHead(sent.size(), "/keep") + sent));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(keptMutex);
        return kept.size() == 1;
    }));
    std::unique_lock lock(keptMutex);
    auto [body, answer] = std::move(kept.front());
    kept.clear();
    lock.unlock();
    EXPECT_EQ(std::string_view(body.data(), body.size()), sent);
    EXPECT_LE(budget.available(), budget.capacity() - sent.size());
    answer->answer(HTTPResponse(200));
    auto answered = connection.receive();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 200);
    // Still kept after the answer: the bytes are where they were.
    EXPECT_EQ(std::string_view(body.data(), body.size()), sent);
    const char* data = body.data();
    body = {};
    EXPECT_TRUE(eventually([&] { return budget.available() == budget.capacity(); }));
    EXPECT_TRUE(eventually([&] { return !anyResident(data, sent.size()); }));
}

// Reads what the connection brings at about `bytesPerSecond`, in steps of a tenth of a second, until
// the server closes it; answers how many bytes came.
std::uint64_t readSteadily(RawHTTPConnection& connection, std::size_t bytesPerSecond) {
    std::vector<char> step(bytesPerSecond / 10);
    std::uint64_t taken = 0;
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        std::size_t filled = 0;
        while (filled < step.size()) {
            auto count = ::recv(connection.socket(), step.data() + filled, step.size() - filled, 0);
            if (count <= 0)
                return taken + filled;
            filled += static_cast<std::size_t>(count);
        }
        taken += filled;
        next += 100ms;
        std::this_thread::sleep_until(next); // the pace of a slow link
    }
}

TEST_F(HTTPServerTest, AReaderThatKeepsTakingIsNeverCutButOneThatTakesNothingIs) {
    HandedTurns turns; // never granted
    router.add("/turns", [&](const HTTPRequest& request) -> HTTPReply {
        auto response = fileResponse(request, large.facts());
        response.file->turns = &turns;
        return response;
    });
    auto limits = rateLimits();
    limits.idleTimeout = 1s;
    start(limits);
    // Below the rates of a fast client, for longer than the server's socket buffers take.
    constexpr std::size_t rate = 768u << 10;
    constexpr std::size_t length = 5u << 20;
    RawHTTPConnection slow("127.0.0.1", port, {}, 20, 4096);
    ASSERT_TRUE(slow.send("GET /large HTTP/1.1\r\nHost: h\r\nConnection: close\r\nRange: bytes=0-" +
                          std::to_string(length - 1) + "\r\n\r\n"));
    EXPECT_GT(readSteadily(slow, rate), length);

    // Also one whose answer waits for a turn: cut off, it leaves the queue.
    for (const std::string path : {"/large", "/turns"}) {
        SCOPED_TRACE(path);
        RawHTTPConnection stalled("127.0.0.1", port, {}, 20, 4096);
        ASSERT_TRUE(stalled.send("GET " + path + " HTTP/1.1\r\nHost: h\r\n\r\n"));
        // The server has the request once its answer, or its close, reaches the client: peeked, so
        // that the client still takes nothing. Counting its open connections instead could miss the
        // second it holds one on a busy machine.
        char first = 0;
        ASSERT_GE(::recv(stalled.socket(), &first, 1, MSG_PEEK), 0) << "no word from the server";
        EXPECT_TRUE(eventually([&] { return server->openConnections() == 0; }));
    }

    auto fast = rawHTTPRequest(port, "GET", "/large", "Range: bytes=0-99999\r\n");
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->body.size(), 100000u);
}

// What the server's socket to a client on the loopback holds waiting for it to take (sent and not
// acknowledged, or not sent yet); none when that connection is not found.
std::optional<std::uint64_t> waitingInSocket(std::uint16_t serverPort, const RawHTTPConnection& client) {
    sockaddr_in own{};
    socklen_t length = sizeof own;
    if (::getsockname(client.socket(), reinterpret_cast<sockaddr*>(&own), &length) != 0)
        return std::nullopt;
    char local[32];
    char remote[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", serverPort);
    std::snprintf(remote, sizeof remote, "0100007F:%04X", ntohs(own.sin_port));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        char from[32];
        char to[32];
        unsigned long sending = 0;
        if (std::sscanf(line.c_str(), "%*d: %31s %31s %*x %lx", from, to, &sending) == 3 &&
            std::string_view(from) == local && std::string_view(to) == remote)
            return sending;
    }
    return std::nullopt;
}

// A download written in turns whose client stops taking it leaves little waiting in the server's socket
// (thousands of such clients hold no more than that each of the system's memory), however much the
// socket lets a client that takes fast have at once.
TEST_F(HTTPServerTest, ADownloadItsClientStopsTakingLeavesLittleWaitingInItsSocket) {
    GrantedTurns turns;
    router.add("/turns", [&](const HTTPRequest& request) -> HTTPReply {
        auto response = fileResponse(request, large.facts());
        response.file->turns = &turns;
        return response;
    });
    start();
    RawHTTPConnection stopped("127.0.0.1", port, {}, 20, 4096);
    ASSERT_TRUE(stopped.send("GET /turns HTTP/1.1\r\nHost: h\r\n\r\n"));
    // Until the socket has filled: the same at two looks in a row.
    std::uint64_t most = 0;
    std::optional<std::uint64_t> last;
    ASSERT_TRUE(eventually([&] {
        const auto now = waitingInSocket(port, stopped);
        most = std::max(most, now.value_or(0));
        const bool settled = now && *now > 0 && now == last;
        last = now;
        return settled;
    }));
    EXPECT_LE(most, 256u << 10);
    // The connection still reads its turns: it ends with the server, before the turns do.
    server.reset();
}

TEST_F(HTTPServerTest, EachStepWrittenInTurnsIsReadInItsTurnWhichEndsBeforeTheStepIsSent) {
    // So turns follow each other as fast as steps are read, not as fast as the connections' threads
    // wake up or their clients take them; and a transfer asks for its first turn as one that has had
    // none. The first step is of 256 KiB, each later one twice the one before, up to 4 MiB.
    const auto turnsFor = [](std::size_t length) {
        std::size_t turns = 0;
        for (std::size_t step = 256u << 10, read = 0; read < length;
             step = std::min(2 * step, std::size_t(4) << 20))
            read += step, ++turns;
        return turns;
    };
    constexpr std::size_t largestStep = 4u << 20;
    std::string content(2 * largestStep + 200'123, '\0');
    for (std::size_t index = 0; index < content.size(); ++index)
        content[index] = static_cast<char>('a' + index % 23);
    MemoryFile patterned(content);
    HandedTurns turns;
    router.add("/turns", [&](const HTTPRequest& request) -> HTTPReply {
        auto response = fileResponse(request, patterned.facts());
        if (response.file)
            response.file->turns = &turns;
        return response;
    });
    start();
    const struct {
        std::string range;
        int status;
        std::string body;
    } cases[] = {{"", 200, content},
                 {"Range: bytes=100-" + std::to_string(largestStep + 70'099) + "\r\n", 206,
                  content.substr(100, largestStep + 70'000)}};
    for (const auto& [range, status, body] : cases) {
        SCOPED_TRACE(range);
        const std::string headers = range;
        const std::size_t asked = turns.standings().size();
        std::optional<RawHTTPResponse> answer;
        std::atomic<bool> done{false};
        std::thread client([&] {
            answer = rawHTTPRequest(port, "GET", "/turns", headers);
            done = true;
        });
        std::size_t granted = 0;
        bool allGivenBack = true;
        EXPECT_TRUE(eventually([&] {
            if (auto givenBack = turns.grantNext()) {
                ++granted;
                allGivenBack = allGivenBack && *givenBack;
            }
            return done.load();
        }));
        client.join();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, status);
        EXPECT_TRUE(answer->body == body) << answer->body.size() << " bytes";
        EXPECT_EQ(granted, turnsFor(body.size()));
        EXPECT_TRUE(allGivenBack);
        const auto standings = turns.standings();
        ASSERT_EQ(standings.size(), asked + granted);
        for (std::size_t index = asked; index < standings.size(); ++index)
            EXPECT_EQ(standings[index].served, index > asked) << index - asked;
    }
}

TEST_F(HTTPServerTest, AFileCutShortWhileItIsSentEndsTheConnectionBeforeItsLength) {
    // The head has said the length: the client must see the connection end short of it, neither held
    // open until a deadline nor filled up with other bytes; with turns as without.
    HandedTurns turns;
    std::atomic<bool> granting{true};
    std::thread granter([&] {
        while (granting)
            if (!turns.grantNext())
                std::this_thread::sleep_for(1ms);
    });
    for (const bool inTurns : {false, true}) {
        SCOPED_TRACE(inTurns ? "in turns" : "without turns");
        constexpr std::size_t length = 24u << 20;
        MemoryFile shrinking(std::string(length, 'f'));
        const std::string path = inTurns ? "/shrinking-in-turns" : "/shrinking";
        router.add(path, [&shrinking, &turns, inTurns](const HTTPRequest& request) -> HTTPReply {
            auto response = fileResponse(request, shrinking.facts());
            if (inTurns)
                response.file->turns = &turns;
            return response;
        });
        start();
        RawHTTPConnection client("127.0.0.1", port, {}, 20, 64 << 10);
        ASSERT_TRUE(client.send("GET " + path + " HTTP/1.1\r\nHost: h\r\n\r\n"));
        std::vector<char> buffer(64u << 10);
        std::size_t received = 0;
        ssize_t count = 0;
        while (received < (1u << 20) &&
               (count = ::recv(client.socket(), buffer.data(), buffer.size(), 0)) > 0)
            received += static_cast<std::size_t>(count);
        shrinking.cutTo(off_t(5) << 20);
        while ((count = ::recv(client.socket(), buffer.data(), buffer.size(), 0)) > 0)
            received += static_cast<std::size_t>(count);
        EXPECT_EQ(count, 0) << "the connection was held open";
        EXPECT_LT(received, length);
        EXPECT_TRUE(eventually([&] { return server->openConnections() == 0; }));
        server.reset();
    }
    granting = false;
    granter.join();
}

TEST_F(HTTPServerTest, TheGuardSeesEveryRequestBeforeItsRoute) {
    router.setGuard([](const HTTPRequest& request) -> std::optional<HTTPResponse> {
        if (request.header("Host") == "evil.example")
            return HTTPResponse(403);
        return std::nullopt;
    });
    start();
    for (const char* path : {"/echo/a", "/file", "/nowhere"})
        EXPECT_EQ(rawHTTPRequest(port, "GET", path, "Host: evil.example\r\n")->status, 403) << path;
    EXPECT_EQ(rawHTTPRequest(port, "GET", "/echo/a", "Host: stage\r\n")->status, 200);
    EXPECT_EQ(rawHTTPRequest(port, "GET", "/nowhere", "Host: stage\r\n")->status, 404);
    // An absolute target's authority is the request's Host.
    EXPECT_EQ(rawHTTPRequest(port, "GET", "http://evil.example/echo/a", "Host: stage\r\n")->status, 403);
}

// An address's share bounds what it holds: a newcomer past it takes the place of one of that address's own
// that gives way (the oldest that has sent nothing, told to come back), and with every one of its own being
// answered is told to come back itself; another address is served all the while.
TEST_F(HTTPServerTest, EachAddressHasItsShareOfConnections) {
    HTTPServerLimits limits;
    limits.connectionsPerAddress = 2;
    start(limits);
    const std::string later = "GET /later HTTP/1.1\r\nHost: h\r\n\r\n";
    RawHTTPConnection first("127.0.0.1", port, "127.0.0.2");
    RawHTTPConnection second("127.0.0.1", port, "127.0.0.2");
    ASSERT_TRUE(eventually([&] { return server->openConnections() == 2; }));
    RawHTTPConnection third("127.0.0.1", port, "127.0.0.2");
    ASSERT_TRUE(third.send(later));
    const auto told = first.receive();
    ASSERT_TRUE(told) << "a connection that gave way to its address's newcomer was closed without a word";
    EXPECT_TRUE(told->status == 503 && told->header("Retry-After"));
    EXPECT_TRUE(first.closedByPeer());
    ASSERT_TRUE(second.send(later));
    const auto answers = std::vector{takePending(), takePending()};
    ASSERT_TRUE(answers[0] && answers[1]) << "the newcomer was not let in";
    RawHTTPConnection fourth("127.0.0.1", port, "127.0.0.2", 5);
    const auto refused = fourth.receive();
    ASSERT_TRUE(refused) << "a connection past its address's share was closed without a word";
    EXPECT_TRUE(refused->status == 503 && refused->header("Retry-After"));
    EXPECT_TRUE(fourth.closedByPeer());
    auto other = rawHTTPRequest(port, "GET", "/echo/c");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
    for (const auto& answer : answers)
        EXPECT_TRUE(answer->answer(HTTPResponse(200)));
    EXPECT_EQ(third.receive()->status, 200);
    EXPECT_EQ(second.receive()->status, 200);
}

std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// A head that comes a byte now and then holds its place doing nothing, as an idle connection does: a
// newcomer at the limit takes the place of one, which is told to come back as it closes.
TEST_F(HTTPServerTest, AFullServerClosesAHeadThatIdlesForANewcomer) {
    HTTPServerLimits limits;
    limits.maximumConnections = 4;
    start(limits);
    std::vector<std::unique_ptr<RawHTTPConnection>> slow;
    const auto addSlowHead = [&] {
        slow.push_back(std::make_unique<RawHTTPConnection>("127.0.0.1", port));
        slow.back()->send("GET /echo/slow HTTP/1.1\r\nX-Trickled: a");
    };
    for (int index = 0; index < 4; ++index)
        addSlowHead();
    ASSERT_TRUE(eventually([&] { return server->openConnections() == 4; }));
    std::set<RawHTTPConnection*> evicted;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        RawHTTPConnection newcomer("127.0.0.1", port);
        ASSERT_TRUE(newcomer.send("GET /echo/new HTTP/1.1\r\nHost: h\r\n\r\n"));
        auto served = newcomer.receive();
        ASSERT_TRUE(served);
        EXPECT_EQ(served->status, 200);
        // One head gave way, told to come back.
        const auto told = [&](RawHTTPConnection& head) {
            pollfd answered{head.socket(), POLLIN, 0};
            if (evicted.count(&head) || ::poll(&answered, 1, 0) != 1)
                return;
            auto busy = head.receive();
            EXPECT_TRUE(busy && busy->status == 503 && busy->header("Retry-After")) << "told no more";
            evicted.insert(&head);
        };
        EXPECT_TRUE(eventually([&] {
            for (auto& head : slow)
                told(*head);
            return evicted.size() == std::size_t(round + 1);
        })) << evicted.size();
        newcomer.close();
        ASSERT_TRUE(eventually([&] { return server->openConnections() == 3; }));
        addSlowHead();
        ASSERT_TRUE(eventually([&] { return server->openConnections() == 4; }));
    }
}

// At a low descriptor limit, clients that hold connections and files (downloads they take nothing of,
// answers they wait for) get what the engine's shares hold and are told to come back past them: the
// program's own files still open. The server runs in a child with the limit; the clients here.
TEST_F(HTTPServerTest, AtTheDescriptorLimitTheProgramsOwnFilesStillOpen) {
    HTTPServerLimits limits;
    limits.connectionsPerAddress = 1000;
    HTTPServerAtTheLimit child(
        256, [&] { return router; }, limits);
    const std::uint16_t childPort = child.port();
    ASSERT_NE(childPort, 0);
    const auto answered = [](RawHTTPConnection& client) {
        pollfd waiting{client.socket(), POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 1;
    };
    const auto toldToComeBack = [](RawHTTPConnection& client) {
        auto answer = client.receive(true);
        return answer && answer->status == 503 && answer->header("Retry-After");
    };
    // Downloads first, from two addresses each with its half of the files' share, each holding its file;
    // those past the share wait for a place.
    std::vector<std::unique_ptr<RawHTTPConnection>> downloads;
    for (int index = 0; index < 100; ++index) {
        downloads.push_back(std::make_unique<RawHTTPConnection>(
            "127.0.0.1", childPort, index % 2 == 0 ? "127.0.0.1" : "127.0.0.2", 20, 4096));
        downloads.back()->send("GET /large HTTP/1.1\r\nHost: h\r\n\r\n");
    }
    const std::size_t files = HTTPDescriptorShare::boundsFor(256).files;
    EXPECT_TRUE(eventually([&] {
        return std::size_t(std::count_if(downloads.begin(), downloads.end(),
                                         [&](auto& client) { return answered(*client); })) >= files;
    }));
    // Then answers waited for, until the connections' share is full and newcomers are told to come back.
    std::vector<std::unique_ptr<RawHTTPConnection>> waiting;
    std::size_t refused = 0;
    for (int index = 0; index < 150; ++index) {
        waiting.push_back(std::make_unique<RawHTTPConnection>("127.0.0.1", childPort));
        waiting.back()->send("GET /later HTTP/1.1\r\nHost: h\r\n\r\n");
    }
    EXPECT_TRUE(eventually([&] {
        for (auto& client : waiting)
            if (client->socket() >= 0 && answered(*client)) {
                refused += toldToComeBack(*client);
                client->close();
            }
        return refused >= 50;
    })) << refused
        << " told to come back";
    EXPECT_EQ(child.ownFilesOpen(), true) << "the program's own files did not open";
    EXPECT_EQ(child.end(), 0);
}

// A request that comes as a newcomer finds the server full is answered: the connection it came on is no
// longer idle, and one that is gives way. The one loop is held while both come, so that the engine
// finds them at once.
TEST_F(HTTPServerTest, ARequestThatComesWithANewcomerToAFullServerIsAnswered) {
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> holding{false};
    router.add("/hold", [&](const HTTPRequest&) -> HTTPReply {
        holding = true;
        released.wait();
        return HTTPResponse(200, "text/plain", "held");
    });
    HTTPServerLimits limits;
    limits.maximumConnections = 2;
    limits.threads = 1;
    start(limits);
    RawHTTPConnection idle("127.0.0.1", port);
    ASSERT_TRUE(eventually([&] { return server->openConnections() == 1; }));
    RawHTTPConnection holder("127.0.0.1", port);
    ASSERT_TRUE(holder.send("GET /hold HTTP/1.1\r\nHost: h\r\n\r\n"));
    ASSERT_TRUE(eventually([&] { return holding.load(); }));
    ASSERT_TRUE(idle.send("GET /later HTTP/1.1\r\nHost: h\r\n\r\n"));
    RawHTTPConnection newcomer("127.0.0.1", port);
    release.set_value();
    auto answer = takePending();
    ASSERT_TRUE(answer) << "the request was never taken";
    EXPECT_TRUE(answer->answer(HTTPResponse(200, "text/plain", "later")));
    auto got = idle.receive();
    ASSERT_TRUE(got) << "the request was cut off";
    EXPECT_EQ(got->body, "later");
    EXPECT_EQ(holder.receive()->body, "held");
    ASSERT_TRUE(newcomer.send("GET /echo/new HTTP/1.1\r\nHost: h\r\n\r\n"));
    auto served = newcomer.receive();
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
}

TEST_F(HTTPServerTest, ABurstOverTheConnectionLimitLeavesNothingBehind) {
    HTTPServerLimits limits;
    limits.maximumConnections = 8;
    limits.threads = 2;
    start(limits);
    const auto idle = openDescriptors();
    // Far more than the limit at once, from several addresses, each asking for a large file and
    // reading nothing: connections past the limit are refused while the others are taken up.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<RawHTTPConnection>> burst;
        for (int index = 0; index < 150; ++index) {
            burst.push_back(std::make_unique<RawHTTPConnection>(
                "127.0.0.1", port, "127.0.0." + std::to_string(2 + index % 5), 5, 4096));
            burst.back()->send("GET /large HTTP/1.1\r\nHost: h\r\n\r\n");
        }
    }
    EXPECT_TRUE(eventually([&] { return server->openConnections() == 0; })) << server->openConnections();
    EXPECT_TRUE(eventually([&] { return openDescriptors() <= idle; })) << openDescriptors() << " " << idle;
    // Connections of the burst the server had yet to accept (their clients gone) may still hold
    // its places for a moment: a client is served once they are let go, and after that every
    // thread of the engine serves the next clients at once.
    EXPECT_TRUE(eventually([&] { return rawHTTPRequest(port, "GET", "/echo/first").has_value(); }));
    for (int index = 0; index < 8; ++index) {
        auto served = rawHTTPRequest(port, "GET", "/large", "Range: bytes=0-99999\r\n");
        ASSERT_TRUE(served) << index;
        EXPECT_EQ(served->body.size(), 100000u);
    }
}

// With every place taken, a newcomer takes the place of one that holds it doing nothing: first of those
// that owe nothing (kept alive after an answer, or closing after one while its client never closes),
// closed without a word; then of one nothing of whose request has come, however young; then of one
// whose head is on its way; each of these told to come back. With every place being answered, the
// newcomer is told to come back.
TEST_F(HTTPServerTest, AFullServerMakesRoomWithWhatOwesNothingFirst) {
    HTTPServerLimits limits;
    limits.maximumConnections = 5;
    limits.closingTimeout = 1h; // the closing one gives way, not out of time
    start(limits);
    std::vector<std::unique_ptr<RawHTTPConnection>> waiting;
    std::vector<std::shared_ptr<HTTPPendingAnswer>> answers;
    // A newcomer that waits for an answer given later, holding its place; false when it was told to
    // come back (it then asks again, as it was told it may).
    const auto waitsForLater = [&] {
        auto newcomer = std::make_unique<RawHTTPConnection>("127.0.0.1", port);
        if (!newcomer->send("GET /later HTTP/1.1\r\nHost: h\r\n\r\n"))
            return false;
        const auto taken = [&] {
            std::lock_guard lock(mutex);
            return !pending.empty();
        };
        const auto told = [&] {
            pollfd answered{newcomer->socket(), POLLIN, 0};
            return ::poll(&answered, 1, 0) == 1;
        };
        if (!eventually([&] { return taken() || told(); }) || !taken())
            return false;
        answers.push_back(takePending());
        waiting.push_back(std::move(newcomer));
        return true;
    };
    // The oldest of those waiting for a head has part of it.
    RawHTTPConnection trickling("127.0.0.1", port);
    ASSERT_TRUE(trickling.send("GET /echo/trickling HTTP/1.1\r\nHo"));
    RawHTTPConnection keptAlive("127.0.0.1", port);
    ASSERT_TRUE(keptAlive.send("GET /echo/kept HTTP/1.1\r\nHost: h\r\n\r\n"));
    ASSERT_TRUE(keptAlive.receive());
    RawHTTPConnection closing("127.0.0.1", port);
    ASSERT_TRUE(closing.send("GET /echo/closing HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"));
    const auto closingAnswer = closing.receive();
    ASSERT_TRUE(closingAnswer);
    EXPECT_EQ(closingAnswer->header("Connection"), "close");
    ASSERT_TRUE(waitsForLater());
    RawHTTPConnection fresh("127.0.0.1", port);
    ASSERT_TRUE(eventually([&] { return server->openConnections() == 5; }));

    // The two that owe nothing give way (told to come back while the server has yet to list one as
    // idle, a newcomer asks again).
    ASSERT_TRUE(eventually(waitsForLater));
    ASSERT_TRUE(eventually(waitsForLater));
    EXPECT_TRUE(keptAlive.closedByPeer());
    EXPECT_TRUE(closing.closedByPeer());
    // Then the one that has sent nothing, younger than the head on its way.
    ASSERT_TRUE(waitsForLater());
    const auto freshTold = fresh.receive();
    ASSERT_TRUE(freshTold) << "the connection waiting for its first request was closed without a word";
    EXPECT_EQ(freshTold->status, 503);
    EXPECT_TRUE(freshTold->header("Retry-After"));
    ASSERT_TRUE(waitsForLater());
    const auto tricklingTold = trickling.receive();
    ASSERT_TRUE(tricklingTold) << "the head on its way was closed without a word";
    EXPECT_EQ(tricklingTold->status, 503);
    ASSERT_TRUE(eventually([&] { return server->openConnections() == 5; }));
    const auto refused = rawHTTPRequest(port, "GET", "/echo/new");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503) << "a connection being answered gave way";
    EXPECT_TRUE(refused->header("Retry-After"));
    for (std::size_t index = 0; index < answers.size(); ++index) {
        EXPECT_TRUE(answers[index]->answer(HTTPResponse(200, "text/plain", "later")));
        EXPECT_EQ(waiting[index]->receive()->body, "later");
    }
}

// What a route does wrong ends its own request at most: a deadline's callback that throws is answered
// 500, an abandonment callback that throws is passed over, and a header that cannot be written as it
// stands (a line break that would write a header of its own, a control byte, a name that is no token,
// a value past what any client takes) makes the answer 500; the server goes on serving.
TEST_F(HTTPServerTest, ARouteThatMisbehavesEndsOnlyItsOwnRequest) {
    router.add("/throwing-deadline", [](const HTTPRequest&) -> HTTPReply {
        return HTTPReply::later([](const std::shared_ptr<HTTPPendingAnswer>& answer) {
            answer->setDeadline(10ms, [] { throw std::runtime_error("deadline"); });
        });
    });
    router.add("/throwing-abandonment", [](const HTTPRequest&) -> HTTPReply {
        return HTTPReply::later([](const std::shared_ptr<HTTPPendingAnswer>& answer) {
            answer->onAbandoned([] { throw std::runtime_error("abandoned"); });
        });
    });
    router.add("/header/:case", [](const HTTPRequest& request) -> HTTPReply {
        const std::map<std::string, std::pair<std::string, std::string>> headers{
            {"split", {"X-Note", "a\r\nSet-Cookie: taken=1"}},
            {"line-feed", {"X-Note", "a\nSet-Cookie: taken=1"}},
            {"nul", {"X-Note", "a\0b"s}},
            {"name", {"X Note", "a"}},
            {"empty-name", {"", "a"}},
            {"huge", {"X-Note", std::string(64u << 10, 'v')}},
            {"fine", {"X-Note", "a\tb \xc3\xa9"}},
        };
        const auto& [name, value] = headers.at(request.parameter("case"));
        HTTPResponse response(200, "text/plain", "body");
        response.headers.emplace_back(name, value);
        return response;
    });
    start();
    for (int round = 0; round < 2; ++round) {
        auto expired = rawHTTPRequest(port, "GET", "/throwing-deadline");
        ASSERT_TRUE(expired);
        EXPECT_EQ(expired->status, 500);
        RawHTTPConnection leaving("127.0.0.1", port);
        ASSERT_TRUE(leaving.send("GET /throwing-abandonment HTTP/1.1\r\nHost: h\r\n\r\n"));
        ASSERT_TRUE(eventually([&] { return server->waitingConnections() == 1; }));
        leaving.reset();
        ASSERT_TRUE(eventually([&] { return server->openConnections() == 0; }));
        for (const char* broken : {"split", "line-feed", "nul", "name", "empty-name", "huge"}) {
            auto answer = rawHTTPRequest(port, "GET", "/header/"s + broken);
            ASSERT_TRUE(answer) << broken;
            EXPECT_EQ(answer->status, 500) << broken;
            EXPECT_FALSE(answer->header("Set-Cookie")) << broken;
        }
        auto fine = rawHTTPRequest(port, "GET", "/header/fine");
        ASSERT_TRUE(fine);
        EXPECT_EQ(fine->header("X-Note"), "a\tb \xc3\xa9");
    }
}

TEST_F(HTTPServerTest, LaterAnswersComeFromAnyThreadAndAreDroppedWhenTheClientGoes) {
    start();
    RawHTTPConnection waiting("127.0.0.1", port);
    ASSERT_TRUE(waiting.send("GET /later HTTP/1.1\r\nHost: h\r\n\r\n"));
    auto answer = takePending();
    ASSERT_TRUE(answer);
    EXPECT_EQ(server->waitingConnections(), 1u);
    // Other requests go on meanwhile, also on the same engine threads.
    EXPECT_EQ(rawHTTPRequest(port, "GET", "/echo/x")->status, 200);
    std::thread([answer] { EXPECT_TRUE(answer->answer(HTTPResponse(200, "text/plain", "later"))); }).join();
    auto got = waiting.receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->body, "later");
    EXPECT_FALSE(answer->answer(HTTPResponse(200)));
    EXPECT_EQ(abandoned, 0);
    waiting.close();

    // A client that resets while its answer is pending frees its place at once (one that only ends
    // its sending is answered all the same: see the client ends tests).
    RawHTTPConnection leaving("127.0.0.1", port);
    ASSERT_TRUE(leaving.send("GET /later HTTP/1.1\r\nHost: h\r\n\r\n"));
    auto dropped = takePending();
    ASSERT_TRUE(dropped);
    leaving.reset();
    EXPECT_TRUE(eventually([&] { return abandoned == 1; }));
    EXPECT_TRUE(eventually([&] { return server->waitingConnections() == 0; }));
    EXPECT_TRUE(eventually([&] { return server->openConnections() == 0; })) << server->openConnections();
    EXPECT_FALSE(dropped->answer(HTTPResponse(200)));
}

TEST_F(HTTPServerTest, DeadlinesAnswerAndStoppingAbandonsWhatIsPending) {
    start();
    auto late = rawHTTPRequest(port, "GET", "/late");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 503);

    RawHTTPConnection waiting("127.0.0.1", port);
    ASSERT_TRUE(waiting.send("GET /later HTTP/1.1\r\nHost: h\r\n\r\n"));
    auto answer = takePending();
    ASSERT_TRUE(answer);
    server->stop();
    EXPECT_EQ(abandoned, 1);
    EXPECT_FALSE(server->isListening());
    EXPECT_TRUE(waiting.closedByPeer());
    EXPECT_FALSE(answer->answer(HTTPResponse(200)));
    EXPECT_FALSE(RawHTTPConnection("127.0.0.1", port).connected());
}

// A later answer and a queued turn may be held by what outlives the server (a main queue, the turns of
// a player's sender): given, granted or dropped once the server is gone, they touch nothing of it.
TEST_F(HTTPServerTest, LaterAnswersAndTurnsOutliveTheServer) {
    MemoryFile patterned(std::string(1u << 20, 'p'));
    auto turns = std::make_unique<HandedTurns>();
    router.add("/turns", [&](const HTTPRequest& request) -> HTTPReply {
        auto response = fileResponse(request, patterned.facts());
        response.file->turns = turns.get();
        return response;
    });
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered after" : "dropped after");
        start();
        RawHTTPConnection waiting("127.0.0.1", port);
        ASSERT_TRUE(waiting.send("GET /later HTTP/1.1\r\nHost: h\r\n\r\n"));
        RawHTTPConnection turned("127.0.0.1", port);
        ASSERT_TRUE(turned.send("GET /turns HTTP/1.1\r\nHost: h\r\n\r\n"));
        auto answer = takePending();
        ASSERT_TRUE(answer);
        ASSERT_TRUE(eventually([&] { return !turns->standings().empty(); }));
        server.reset();
        if (answered) {
            EXPECT_FALSE(answer->answer(HTTPResponse(200)));
            EXPECT_EQ(turns->grantNext(), true);
        }
        answer.reset();
        turns = std::make_unique<HandedTurns>();
    }
}

TEST_F(HTTPServerTest, ListensOnEachFamilyAndFailsOnATakenPort) {
    start();
    auto port6 = server->listen("::1", port);
    EXPECT_EQ(port6, port);
    auto six = rawHTTPRequest(port, "GET", "/echo/six", "", "", "::1");
    ASSERT_TRUE(six);
    EXPECT_EQ(six->body, "GET six []");

    HTTPServer other(router);
    try {
        other.listen("127.0.0.1", port);
        ADD_FAILURE() << "listened on a taken port";
    } catch (const HTTPListenError& error) {
        EXPECT_EQ(error.error, EADDRINUSE);
    }
    EXPECT_THROW(other.listen("not an address", 0), HTTPListenError);
}

// Where one family's sockets are refused (as on a machine without IPv6), the server listens on the
// other and serves it; a taken port is still an error. Each case runs in a child of its own, whose
// sockets of that family fail.
TEST_F(HTTPServerTest, ListensOnWhicheverFamilyTheMachineHas) {
    struct Case {
        int refused;
        const char* served;
    };
    for (const Case& tried : {Case{0, "127.0.0.1"}, Case{AF_INET6, "127.0.0.1"}, Case{AF_INET, "::1"}}) {
        SCOPED_TRACE(tried.served);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (tried.refused && !test::refuseSocketFamily(tried.refused))
                ::_exit(2);
            try {
                HTTPServer server(router);
                const auto port = listenOnEachFamily(server, "127.0.0.1", "::1", 0);
                auto answer = rawHTTPRequest(port, "GET", "/echo/on", "", "", tried.served);
                if (!answer || answer->body != "GET on []")
                    ::_exit(3);
                HTTPServer other(router);
                try {
                    listenOnEachFamily(other, "127.0.0.1", "::1", port);
                    ::_exit(4);
                } catch (const HTTPFamilyListenError& error) {
                    if (error.error != EADDRINUSE)
                        ::_exit(5);
                }
            } catch (...) {
                ::_exit(6);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "2: no filter, 3: not served, 4, 5: a taken port passed, 6: threw";
    }
    // With neither family, the engine serves nobody: the caller hears so.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!test::refuseSocketFamily(AF_INET) || !test::refuseSocketFamily(AF_INET6))
            ::_exit(2);
        HTTPServer server(router);
        try {
            listenOnEachFamily(server, "127.0.0.1", "::1", 0);
        } catch (const HTTPFamilyListenError& error) {
            ::_exit(error.error == EAFNOSUPPORT ? 0 : 3);
        }
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no filter, 3: another error, 4: listened on neither family";
}

} // namespace
} // namespace tandrel

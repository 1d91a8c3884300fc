// Player requests: where they go, how answers read, and whole tasks against the player's own HTTP
// server and a scripted server on loopback, timed on the fake clock.
#include "PlayerTargets.h"
#include "media/http/HTTPServer.h"
#include "runtime/PlayerServer.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/playermanager/PlayerRequestTask.h"
#include "ui/playermanager/QtPlayerRequestTransport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <mutex>

namespace tandrel {
namespace {

// Checks the pieces of a player request with tables and then whole request tasks. playerRequestURL
// yields a URL only for a usable IPv4 endpoint with a nonzero port, failureOfAnswer turns an
// answer into a failure text or none, and makePlayerRequest sets the headers. The task tests start
// a PlayerRequestTask through the Qt transport against the real PlayerServer or ScriptedPlayer
// servers listening on loopback port 0. They pump Qt events and the fake main queue until the
// task's progress reaches 1.0, then step the fake clock across endDelay, one millisecond either
// side, to see the finish callback run exactly then.
TEST(PlayerRequestURL, OnlyAnIPv4EndpointWithARealPortIsPostedTo) {
    auto v6 = playerTarget("v6", 8080);
    v6.server.endpoint = std::vector<std::uint8_t>(28, 0); // an IPv6 socket address
    struct Case {
        PlayerServerInfo player;
        std::optional<std::string> url;
    } cases[] = {
        {playerTarget("a", 8080, std::nullopt, "10.0.0.7"), "http://10.0.0.7:8080/api/emptycache"},
        {playerTarget("no port", std::nullopt), std::nullopt},
        {playerTarget("port 0", 0), std::nullopt},
        {v6, std::nullopt},
        {playerTarget("any", 8080, std::nullopt, "0.0.0.0"), std::nullopt},
    };
    // The player's name labels the failing case in the output.
    for (const auto& c : cases)
        EXPECT_EQ(playerRequestURL(c.player, "/api/emptycache"), c.url) << c.player.nodeInfo.name;
}

TEST(PlayerRequestAnswer, OnlyErrorsTransportFailuresAndErrorStatusesFail) {
    // An answer that would read as a large tree is not read for its error.
    std::string huge = R"({"error":"hidden","pad":[{})";
    // The pad array ends with 1,000,001 empty objects, about 3 MB of body.
    for (int object = 0; object < 1'000'000; ++object)
        huge += ",{}";
    huge += "]}";
    // A status 200 fails only on a string error; a non-string error or a non-JSON body passes; an
    // error status uses a string error when there is one and the status sentence otherwise; a
    // transport error with status 0 fails with that error's text.
    struct Case {
        PlayerAnswer answer;
        std::optional<std::string> failure;
    } cases[] = {
        {{std::nullopt, 200, ""}, std::nullopt},
        {{std::nullopt, 200, "<html><body>ok</body></html>"}, std::nullopt},
        {{std::nullopt, 200, R"({"success":true})"}, std::nullopt},
        {{std::nullopt, 200, R"({"error":17})"}, std::nullopt},
        {{std::nullopt, 200, R"({"error":"disk full"})"}, "disk full"},
        {{std::nullopt, 403, R"({"error":"Requests from other sites are refused."})"},
         "Requests from other sites are refused."},
        {{std::nullopt, 404, ""}, "The player answered with HTTP status 404."},
        {{std::nullopt, 500, "<html>oops</html>"}, "The player answered with HTTP status 500."},
        {{"Connection refused", 0, ""}, "Connection refused"},
        {{std::nullopt, 500, huge}, "The player answered with HTTP status 500."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOfAnswer(c.answer), c.failure) << c.answer.status << " " << c.answer.body;
}

// The content type is always set and the source header only when a source is given, so without one
// a single header remains; with no body given the request's body stays empty.
TEST(PlayerRequest, CarriesTheJSONTypeAndTheSourceOnlyWhenThereIsOne) {
    auto withSource = makePlayerRequest("http://u", std::nullopt, "http://ctl:48184/");
    EXPECT_EQ(withSource.headers,
              (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/json"},
                                                                {"X-Lorvane-Source", "http://ctl:48184/"}}));
    EXPECT_FALSE(withSource.body);
    EXPECT_EQ(makePlayerRequest("http://u", std::nullopt, std::nullopt).headers.size(), 1u);
}

// A server on loopback that records what it is sent and answers each path as scripted; a path
// without script is never answered.
class ScriptedPlayer {
public:
    // One route takes every path under /api/; its handler records the request, returns the
    // scripted response for the exact path, or otherwise a deferred reply whose pending answer is
    // stored and never completed. Listening on port 0 lets the system pick the port, kept in port.
    explicit ScriptedPlayer(std::map<std::string, HTTPResponse> answers) {
        HTTPRouter router;
        router.add("/api/:command",
                   [this, answers = std::move(answers)](const HTTPRequest& request) -> HTTPReply {
                       {
                           // requests() reads requests_ too, so both sides hold the same mutex.
                           std::lock_guard lock(mutex_);
                           requests_.push_back(request);
                       }
                       auto answer = answers.find(request.path);
                       if (answer != answers.end())
                           return answer->second;
                       // Keeping the pending answer stored leaves the request without a reply,
                       // which the timeout test depends on.
                       return HTTPReply::later([this](const std::shared_ptr<HTTPPendingAnswer>& pending) {
                           std::lock_guard lock(mutex_);
                           unanswered_.push_back(pending);
                       });
                   });
        server_ = std::make_unique<HTTPServer>(std::move(router));
        port = server_->listen("127.0.0.1", 0);
    }
    // Returns a copy taken under the lock, so the caller can read it while more requests arrive.
    std::vector<HTTPRequest> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    std::uint16_t port = 0;

private:
    std::mutex mutex_;
    std::vector<HTTPRequest> requests_;
    std::vector<std::shared_ptr<HTTPPendingAnswer>> unanswered_;
    // Declared last so the server is destroyed before the mutex and vectors its handler uses.
    std::unique_ptr<HTTPServer> server_;
};

// The application is made before the fixture's members: the network access needs it.
class PlayerRequestTaskTest : public WidgetTestCase {
protected:
    // Starts a task that posts to /api/emptycache with no body and the given source function; the
    // completion stores the failures in finished, which tells whether and with what the task
    // ended.
    std::shared_ptr<PlayerRequestTask> start(const std::vector<PlayerServerInfo>& targets,
                                             PlayerRequestTask::SourceFacing source = nullptr) {
        return PlayerRequestTask::start(
            {"Resetting…", "/api/emptycache", std::nullopt, std::move(source)}, targets, transport, {},
            [this](std::vector<PlayerFailure> failures) { finished = std::move(failures); });
    }
    // Runs the network and the main queue until the task's progress has counted every answer.
    void waitForAnswers(const PlayerRequestTask& task) {
        // fractionCompleted reaches 1.0 once every target has answered or failed; processEvents
        // delivers the network replies between tries.
        ASSERT_TRUE(eventually(main.queue, [&] {
            QCoreApplication::processEvents();
            return task.progress()->state().fractionCompleted == 1.0;
        }));
    }
    // The end comes 300 ms after the last answer, not before.
    void expectEndAfterDelay() {
        // Stopping one millisecond short proves the task does not end early; the last millisecond
        // must end it.
        main.clock.advance(PlayerRequestTask::endDelay - std::chrono::milliseconds(1));
        EXPECT_FALSE(finished) << "ended before its delay";
        main.clock.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(finished) << "did not end 300 ms after the last answer";
    }
    // Formats each failure as "name: message" so whole results compare as strings.
    static std::vector<std::string> messages(const std::vector<PlayerFailure>& failures) {
        std::vector<std::string> texts;
        for (const auto& failure : failures)
            texts.push_back(failure.player.nodeInfo.name + ": " + failure.errorMessage);
        return texts;
    }

    FakeMainThread main;
    // Sends real requests over the network access, which needs the application that the base class
    // makes before this member.
    QtPlayerRequestTransport transport;
    // Stays empty until the completion runs.
    std::optional<std::vector<PlayerFailure>> finished;
};

// Counts resets so the test can see the real server's reset endpoint reach the host.
class RecordingHost final : public PlayerServerHost {
public:
    int resets = 0;
    std::vector<std::string> statusNotices() override { return {}; }
    std::vector<StatusPageEntry> statusEntries() override { return {}; }
    void resetPlaybackAndMediaCache() override { ++resets; }
};

TEST_F(PlayerRequestTaskTest, ResetsTheRealPlayerServerAndEndsWithoutFailures) {
    RecordingHost host;
    GatewayHTTPRoute route;
    PlayerServerConfiguration configuration;
    // Port 0 lets the server pick a free port, read back through server.port().
    configuration.port = 0;
    configuration.ipv4Address = "127.0.0.1";
    configuration.ipv6Address = "::1";
    PlayerServer server(host, route, ApplicationIdentity{"Lorvane Player", "1", "2", false}, configuration);
    server.start();

    auto task = start({playerTarget("Stage", server.port())}, [](const std::string&) {
        return std::optional<std::string>("http://controller:48184/");
    });
    EXPECT_EQ(task->description(), "Resetting…");
    waitForAnswers(*task);
    // Draining the main queue lets work queued there run before the reset count is checked.
    main.queue.drain();
    EXPECT_EQ(host.resets, 1);
    expectEndAfterDelay();
    EXPECT_TRUE(finished->empty()) << ::testing::PrintToString(messages(*finished));
    EXPECT_TRUE(task->progress()->state().finished);
}

TEST_F(PlayerRequestTaskTest, SendsOnePostWithTheHeadersAndReportsAnswersPerPlayer) {
    ScriptedPlayer ok({{"/api/emptycache", HTTPResponse(200, "text/html", "<html></html>")}});
    ScriptedPlayer full({{"/api/emptycache", HTTPResponse::json(200, "error", "disk full")}});
    ScriptedPlayer missing({{"/api/emptycache", HTTPResponse(404)}});
    // "No HTTP" has no port, so it fails without a request and its failure comes first; the source
    // function receives each player's address.
    auto task = start({playerTarget("Ok", ok.port), playerTarget("No HTTP", std::nullopt, "+PP"),
                       playerTarget("Full", full.port), playerTarget("Old", missing.port)},
                      // Named as each player hears this host.
                      [](const std::string& to) { return std::optional("http://facing-" + to + ":48184/"); });
    waitForAnswers(*task);
    expectEndAfterDelay();

    auto sent = ok.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, "/api/emptycache");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].header("X-Lorvane-Source"), "http://facing-127.0.0.1:48184/");
    EXPECT_EQ(sent[0].body.view(), "");
    auto texts = messages(*finished);
    ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "No HTTP: Player is missing HTTP endpoint.");
    // Answered failures follow the servers' reply order, which can vary, so they are compared as a
    // set; "Ok" answered 200 with HTML and does not fail.
    EXPECT_EQ(std::set<std::string>(texts.begin() + 1, texts.end()),
              (std::set<std::string>{"Full: disk full", "Old: The player answered with HTTP status 404."}));
}

TEST_F(PlayerRequestTaskTest, APlayerThatDoesNotAnswerTimesOutAfterFifteenSeconds) {
    ScriptedPlayer silent({});
    auto task = start({playerTarget("Silent", silent.port)});
    // Waiting until the silent server has recorded the request means the clock is advanced only
    // after the request is out.
    ASSERT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return !silent.requests().empty();
    }));
    // One millisecond before timeLimit the task still has no answer counted; at timeLimit the
    // timeout counts as its answer.
    main.clock.advance(PlayerRequest::timeLimit - std::chrono::milliseconds(1));
    EXPECT_LT(task->progress()->state().fractionCompleted, 1.0);
    main.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(task->progress()->state().fractionCompleted, 1.0);
    expectEndAfterDelay();
    EXPECT_EQ(messages(*finished), std::vector<std::string>{"Silent: The request timed out."});
}

TEST_F(PlayerRequestTaskTest, AnUnreachablePlayerFailsWithTheTransportError) {
    auto task = start({playerTarget("Gone", 1)});
    waitForAnswers(*task);
    expectEndAfterDelay();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE((*finished)[0].errorMessage.empty());
}

} // namespace
} // namespace tandrel

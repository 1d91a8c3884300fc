// The HTTP transport: the post a sender builds (URL, content type, time-out), the purgatory of
// peers that did not answer 200, the libcurl poster against a local server, and the answers of
// the "/Gtandrel/:command" route check by check.
#include "gateway/CurlHTTPPoster.h"
#include "gateway/GatewayHTTPHandler.h"
#include "gateway/GatewayPost.h"
#include "gateway/SenderTurns.h"
#include "gateway/wire/GatewayHTTPRoute.h"
#include "media/http/HTTPPendingAnswer.h"
#include "media/http/HTTPRequestBody.h"
#include "media/http/HTTPServer.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "support/OverrunningHost.h"
#include "support/RawHTTPClient.h"
#include "wire/GatewaySamples.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tandrel {
namespace {

using namespace std::chrono_literals;

// Every test below that names `peer` means this one address and port; the purgatory tests use a
// second address with the same port to show that it keys on the whole recipient.
const Recipient peer("10.0.0.7", 44188);

// The fake main thread's clock is what the purgatory reads. Only the test's advances move it, so
// the 30-second stay is checked exactly: still barred at 29.9s, free at 30.0s.
TEST(PurgatoryTest, FailedPeerRestsThirtySecondsThenLeavesOnTheNextSend) {
    FakeMainThread main;
    Purgatory purgatory;
    EXPECT_TRUE(purgatory.canSend(peer));
    purgatory.putInPurgatory(peer);
    EXPECT_FALSE(purgatory.canSend(peer));
    // Another address is unaffected by this peer's stay.
    EXPECT_TRUE(purgatory.canSend(Recipient("10.0.0.8", 44188)));
    main.clock.advance(29.9s);
    EXPECT_FALSE(purgatory.canSend(peer));
    main.clock.advance(0.1s);
    // The `canSend` that finds the stay over also drops the entry, which is why `releaseTime` then
    // has nothing to report.
    EXPECT_TRUE(purgatory.canSend(peer));
    EXPECT_EQ(purgatory.releaseTime(peer), std::nullopt);
}

// Trace: failing at t0 sets a release at t0+30s. Failing again at t0+10s moves it to t0+60s,
// thirty seconds past the old release rather than t0+40s.
TEST(PurgatoryTest, FailureWhileInsideExtendsBeyondTheCurrentRelease) {
    FakeMainThread main;
    Purgatory purgatory;
    auto first = main.clock.now();
    purgatory.putInPurgatory(peer);
    main.clock.advance(10s);
    purgatory.putInPurgatory(peer);
    EXPECT_EQ(purgatory.releaseTime(peer), first + 60s);
    // Once the stay has ended, a new failure counts from now.
    main.clock.advance(70s);
    purgatory.putInPurgatory(peer);
    EXPECT_EQ(purgatory.releaseTime(peer), first + 110s);
}

// The time-out is one millisecond per body byte, clamped to 1500ms below and 15000ms above. So
// 1000 bytes and an empty body both get the floor, and 20000 bytes get the cap.
TEST(GatewayPostTest, TimeOutIsOneMillisecondPerByteWithinBounds) {
    EXPECT_EQ(postTimeout(9001), 9001ms);
    EXPECT_EQ(postTimeout(1000), 1500ms);
    EXPECT_EQ(postTimeout(0), 1500ms);
    EXPECT_EQ(postTimeout(20'000), 15'000ms);
    EXPECT_EQ(postTimeout(100'000), 15'000ms);
}

// The URL is built from the recipient's address, its port and the command. The content type
// follows from the coder. 12000 bytes lies between the bounds, so the time-out is 12000ms
// unclamped.
TEST(GatewayPostTest, RequestCarriesThePayloadAsItWouldFollowTheCommand) {
    Bytes payload(12'000, 'x');
    HTTPPostRequest request = gatewayPostRequest("state-update", GTandrelCoder::jsonLZFSE, payload, peer);
    EXPECT_EQ(request.url, "http://10.0.0.7:44188/Gtandrel/state-update");
    EXPECT_EQ(request.contentType, "application/x-json+lzfse");
    EXPECT_EQ(request.body, payload);
    EXPECT_EQ(request.timeout, 12'000ms);
}

// Answers every post at once with a fixed outcome.
class AnsweringPoster final : public HTTPPoster {
public:
    // An empty value models a post that got no HTTP answer at all.
    std::optional<int> answer;
    std::vector<HTTPPostRequest> requests;
    // The completion runs before `post` returns, so a caller can inspect the purgatory as soon as
    // `postMessage` is back.
    void post(HTTPPostRequest request, HTTPPostCompletion completion) override {
        requests.push_back(std::move(request));
        completion(answer);
    }
};

// 204 is also a success code, yet it still sends the peer to purgatory: only exactly 200 keeps it
// sendable.
TEST(GatewayPostTest, AnythingButTwoHundredPutsThePeerInPurgatory) {
    FakeMainThread main;
    const std::optional<int> outcomes[] = {200, 204, 404, 500, std::nullopt};
    for (auto outcome : outcomes) {
        // A fresh purgatory and poster per outcome, so one failure cannot leak into the next case.
        Purgatory purgatory;
        AnsweringPoster poster;
        poster.answer = outcome;
        postMessage("set-state", GTandrelCoder::json, Bytes{'{', '}'}, peer, poster, purgatory);
        ASSERT_EQ(poster.requests.size(), 1u);
        EXPECT_EQ(purgatory.canSend(peer), outcome == 200) << outcome.value_or(0);
    }
}

// A server on the loopback address that records what it receives and answers `status`.
class LocalServer {
public:
    explicit LocalServer(int status) {
        HTTPRouter router;
        // The handler captures `this` and touches `received` and `mutex_` from the server's side.
        router.add("/Gtandrel/:command", [this, status](const HTTPRequest& request) -> HTTPReply {
            std::lock_guard lock(mutex_);
            received.push_back(request);
            return HTTPResponse(status, "text/plain", "ignored");
        });
        // `server_` is declared last, so it is destroyed before `received` and `mutex_`. A handler
        // still running at teardown therefore never reaches members that are already gone.
        server_ = std::make_unique<HTTPServer>(std::move(router));
        // Port 0 lets the system choose a free port; the chosen one is read back from `listen`.
        port = server_->listen("127.0.0.1", 0);
    }
    // The copy is taken under the lock, so the test gets a stable snapshot while the handler may
    // still append.
    std::vector<HTTPRequest> requests() {
        std::lock_guard lock(mutex_);
        return received;
    }
    int port = 0;

private:
    std::mutex mutex_;
    std::vector<HTTPRequest> received;
    std::unique_ptr<HTTPServer> server_; // stops first
};

// Waits (for the network, not for a timing) until the poster reports.
class Outcome {
public:
    // The completion may fire on another thread. It captures `this`, so the `Outcome` must stay
    // alive until `wait` has returned.
    HTTPPostCompletion completion() {
        return [this](std::optional<int> status) {
            std::lock_guard lock(mutex_);
            status_ = status;
            done_ = true;
            changed_.notify_all();
        };
    }
    std::optional<int> wait() {
        std::unique_lock lock(mutex_);
        // With the predicate, `wait_for` is false only when 20s pass without a report. Then the
        // expectation fails and whatever status is stored, possibly empty, is returned.
        EXPECT_TRUE(changed_.wait_for(lock, 20s, [this] { return done_; }));
        return status_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::optional<int> status_;
};

// The status a local server really returns must reach the completion. The request must arrive byte
// for byte, with the content type the coder implies.
TEST(CurlHTTPPosterTest, PostsTheBodyWithOnlyItsContentType) {
    LocalServer server(200);
    CurlHTTPPoster poster;
    Recipient local("127.0.0.1", std::uint16_t(server.port));
    Bytes payload = encodePayload(samples::stateUpdate(3), GTandrelCoder::jsonZlib).bytes;
    Outcome outcome;
    poster.post(gatewayPostRequest("state-update", GTandrelCoder::jsonZlib, payload, local),
                outcome.completion());
    EXPECT_EQ(outcome.wait(), 200);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/Gtandrel/state-update");
    EXPECT_EQ(request.header("Content-Type"), "application/x-json+zlib");
    EXPECT_EQ(Bytes(request.body.view().begin(), request.body.view().end()), payload);
    EXPECT_FALSE(request.header("Expect"));
    EXPECT_FALSE(request.header("Accept"));
}

TEST(CurlHTTPPosterTest, ReportsRefusalsAndMissingAnswers) {
    // One poster serves every post below, so a failed post must not disturb later ones.
    CurlHTTPPoster poster;
    {
        LocalServer server(500);
        Recipient failing("127.0.0.1", std::uint16_t(server.port));
        Outcome outcome;
        poster.post(gatewayPostRequest("sub", GTandrelCoder::json, Bytes{'{', '}'}, failing),
                    outcome.completion());
        // A non-200 answer is reported as its number, not as a missing answer.
        EXPECT_EQ(outcome.wait(), 500);
    }
    // Nothing listens there any more: no response at all.
    Outcome refused;
    // A server is opened and closed at once, leaving a loopback port where a listener just was and
    // none is now.
    int closedPort = 0;
    {
        LocalServer server(200);
        closedPort = server.port;
    }
    poster.post(gatewayPostRequest("sub", GTandrelCoder::json, Bytes{'{', '}'},
                                   Recipient("127.0.0.1", std::uint16_t(closedPort))),
                refused.completion());
    // A refused connection yields no status at all, unlike the 500 above.
    EXPECT_EQ(refused.wait(), std::nullopt);
}

// A peer that sends past the length it announced, the rest coming after its answer was taken,
// spoils none of the posts that follow (a failed one would silence the peer for a while).
TEST(CurlHTTPPosterTest, APeerSendingPastTheLengthItAnnouncedSpoilsNoLaterPost) {
    // The host answers posts to `Gtandrel/sub` with "taken".
    testing::OverrunningHost host({{"Gtandrel/sub", "taken"}}, 64);
    const Recipient overrunning("127.0.0.1", host.port());
    CurlHTTPPoster poster;
    // Three posts on the same poster: if leftover bytes of one answer were read as the next
    // answer, a later post here would not report 200.
    for (int index = 0; index < 3; ++index) {
        Outcome outcome;
        poster.post(gatewayPostRequest("sub", GTandrelCoder::json, Bytes{'{', '}'}, overrunning),
                    outcome.completion());
        EXPECT_EQ(outcome.wait(), 200) << "post " << index;
    }
}

// Takes messages until it is full.
class RecordingReceiver final : public GTandrelReceiver {
public:
    // Setting `full` makes `enqueue` refuse, which the handler answers with 503.
    bool full = false;
    std::vector<std::pair<GTandrelMessage, Recipient>> messages;
    bool enqueue(GTandrelMessage message, const Recipient& sender) override {
        if (full)
            return false;
        messages.emplace_back(std::move(message), sender);
        return true;
    }
};

TEST(GatewayHTTPRouteTest, AnswersCheckByCheckInOrder) {
    const std::string scan = R"({"lorvaneSource":"http://c:48184/"})";
    const std::string update = jsonText(Coding<ScreenStates>::encode(samples::stateUpdate(1)));
    const std::string tooLarge(maximumPayloadBytes + 1, ' ');
    // `valid` is accepted. `with` copies it and applies one change, so each case differs from a
    // passing request in a single field.
    GatewayHTTPCommand valid{"POST", "scan", "application/json", scan, "10.0.0.9"};
    auto with = [&](auto change) {
        GatewayHTTPCommand request = valid;
        change(request);
        return request;
    };
    struct Case {
        const char* name;
        GatewayHTTPCommand request;
        bool gateway;
        int status;
        std::string error; // empty: no body
    };
    // The first two cases show the method is checked before the gateway: a GET is refused with 400
    // even when no gateway is set, while a valid POST without one gets 404.
    const Case cases[] = {
        {"GET without gateway", with([](auto& r) { r.method = "GET"; }), false, 400, ""},
        {"GET", with([](auto& r) { r.method = "GET"; }), true, 400, ""},
        {"no gateway", valid, false, 404, "No Gtandrel service."},
        {"no command", with([](auto& r) { r.command.reset(); }), true, 400, "Missing command in request."},
        {"empty command", with([](auto& r) { r.command = ""; }), true, 400, "Missing command in request."},
        {"no content type", with([](auto& r) { r.contentType.reset(); }), true, 400,
         "Unsupported payload content type."},
        {"only ;", with([](auto& r) { r.contentType = ";"; }), true, 400,
         "Unsupported payload content type."},
        {"capitals", with([](auto& r) { r.contentType = "Application/JSON"; }), true, 400,
         "Unsupported payload content type."},
        {"leading blank", with([](auto& r) { r.contentType = " application/json"; }), true, 400,
         "Unsupported payload content type."},
        {"charset", with([](auto& r) { r.contentType = "application/json;charset=utf-8"; }), true, 200, ""},
        {"leading ;", with([](auto& r) { r.contentType = ";application/json"; }), true, 200, ""},
        {"too large", with([&](auto& r) { r.body = tooLarge; }), true, 413, "Payload too large."},
        {"unknown command", with([](auto& r) { r.command = "hello"; }), true, 400,
         "Unable to read command hello payload data."},
        // A command that is not UTF-8 is echoed with U+FFFD in place of the bad byte.
        {"command not UTF-8", with([](auto& r) { r.command = "h\xff"; }), true, 400,
         "Unable to read command h\xEF\xBF\xBD payload data."},
        {"truncated state-update", with([&](auto& r) {
             // Half of a valid state update fails to decode and is refused. A scan whose body is
             // "junk" is still accepted and queued.
             r.command = "state-update";
             r.body = std::string_view(update).substr(0, update.size() / 2);
         }),
         true, 400, "Unable to read command state-update payload data."},
        {"undecodable scan", with([](auto& r) { r.body = "junk"; }), true, 200, ""},
        {"no remote address", with([](auto& r) { r.remoteAddress.reset(); }), true, 400,
         "Unable to evaluate source address."},
        {"IPv6 sender", with([](auto& r) { r.remoteAddress = "fe80::1"; }), true, 200, ""},
        {"mapped IPv6 sender", with([](auto& r) { r.remoteAddress = "::ffff:10.0.0.9"; }), true, 200, ""},
    };
    // Each case gets a fresh receiver, so the message count below counts only that case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingReceiver receiver;
        GatewayHTTPResponse response = handleHTTPCommand(c.request, c.gateway ? &receiver : nullptr);
        EXPECT_EQ(response.status, c.status);
        if (c.error.empty()) {
            EXPECT_EQ(response.body, "");
        } else {
            EXPECT_EQ(Json::parse(response.body), (Json{{"error", c.error}}));
        }
        // Every 200 queues exactly one message and every refusal queues none.
        EXPECT_EQ(receiver.messages.size(), c.status == 200 ? 1u : 0u);
    }
}

TEST(GatewayHTTPRouteTest, PostedMessageIsQueuedAsFromTheSendersControllerPort) {
    RecordingReceiver receiver;
    const Bytes payload = encodePayload(samples::stateUpdate(2), GTandrelCoder::plistLZ4).bytes;
    const std::string body(payload.begin(), payload.end());
    // An IPv4 address mapped into IPv6 is unwrapped to plain IPv4. The queued sender takes port
    // 48184 whatever port the request came from.
    GatewayHTTPCommand request{"POST", "state-update", "application/x-plist+lz4", body, "::ffff:192.168.4.2"};
    EXPECT_EQ(handleHTTPCommand(request, &receiver).status, 200);
    ASSERT_EQ(receiver.messages.size(), 1u);
    EXPECT_EQ(std::get<GTandrelMessage::StateUpdate>(receiver.messages[0].first.payload).states,
              samples::stateUpdate(2));
    EXPECT_EQ(receiver.messages[0].second, Recipient("192.168.4.2", 48184));

    // Datagrams cannot answer an IPv6 sender: it stands as the broadcast address, which is ignored.
    request.remoteAddress = "2001:db8::7";
    EXPECT_EQ(handleHTTPCommand(request, &receiver).status, 200);
    ASSERT_EQ(receiver.messages.size(), 2u);
    EXPECT_TRUE(receiver.messages[1].second.isBroadcast());

    // A receiver that refuses its message turns an otherwise valid post into 503.
    receiver.full = true;
    GatewayHTTPResponse busy = handleHTTPCommand(request, &receiver);
    EXPECT_EQ(busy.status, 503);
}

TEST(GatewayHTTPRouteTest, ServersCarryTheRouteOnTheHTTPEngine) {
    GatewayHTTPRoute route;
    HTTPRouter router;
    // The route is shared with the handler, so `setGateway` takes effect on a server that is
    // already listening.
    router.add(gatewayHTTPRoutePattern, gatewayHTTPHandler(route));
    HTTPServer server(std::move(router));
    const auto port = server.listen("127.0.0.1", 0);
    const std::string scan = R"({"lorvaneSource":"http://c:48184/"})";

    auto without = rawHTTPRequest(port, "POST", "/Gtandrel/scan", "Content-Type: application/json\r\n", scan);
    ASSERT_TRUE(without);
    EXPECT_EQ(without->status, 404);
    // The 404 error still carries a JSON content type.
    EXPECT_EQ(without->header("Content-Type"), "application/json");
    EXPECT_EQ(Json::parse(without->body), (Json{{"error", "No Gtandrel service."}}));

    RecordingReceiver receiver;
    route.setGateway(&receiver);
    auto posted = rawHTTPRequest(port, "POST", "/Gtandrel/scan", "Content-Type: application/json\r\n", scan);
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
    EXPECT_EQ(posted->body, "");
    ASSERT_EQ(receiver.messages.size(), 1u);
    EXPECT_EQ(receiver.messages[0].second, Recipient("127.0.0.1", 48184));
    EXPECT_EQ(rawHTTPRequest(port, "GET", "/Gtandrel/scan")->status, 400);
    // The blank after the colon separates; one more stands before the media type, which refuses it.
    for (auto [head, status] : {std::pair{"Content-Type:application/json\r\n", 200},
                                {"Content-Type:  application/json\r\n", 400},
                                {"Content-Type: \tapplication/json\r\n", 400},
                                {"Content-Type:   ;application/json\r\n", 400}}) {
        SCOPED_TRACE(head);
        auto answer = rawHTTPRequest(port, "POST", "/Gtandrel/scan", head, scan);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, status);
        if (status == 400) {
            EXPECT_EQ(Json::parse(answer->body), (Json{{"error", "Unsupported payload content type."}}));
        }
    }
    // Two messages: the first accepted post and the head with no blank.
    EXPECT_EQ(receiver.messages.size(), 2u);
    // `receiver` was declared after `server`, so it is destroyed first. Clearing the gateway keeps
    // the still-listening route from pointing at it.
    route.setGateway(nullptr);
}

// Holds each message until the test lets them through.
class GatedReceiver final : public GTandrelReceiver {
public:
    // The count rises before the wait, so the test can see a message arrive while its post is
    // still held.
    std::atomic<int> waiting{0};
    bool enqueue(GTandrelMessage, const Recipient&) override {
        ++waiting;
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
        return true;
    }
    // `open_` is set under the lock before notifying, so a waiter cannot check the flag and miss
    // the wake-up.
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// A scan post as the engine hands it to the handler, its body counted in `budget`.
HTTPRequest scanPost(const std::shared_ptr<HTTPBodyBudget>& budget, const std::string& payload) {
    HTTPRequest request;
    request.method = "POST";
    request.parameters["command"] = "scan";
    request.headers = {{"Content-Type", "application/json"}};
    request.remoteAddress = "10.0.0.9";
    // Appending charges the payload to `budget`. The shared budget returns to full capacity only
    // once every holder of these contents is gone.
    HTTPRequestBody body(budget);
    body.append(payload, payload.size());
    request.body = body.contents();
    return request;
}

TEST(GatewayHTTPRouteTest, PostsWaitingForTheirTurnHoldTheirBodiesWithinTheBudget) {
    GatewayHTTPRoute route;
    GatedReceiver receiver;
    route.setGateway(&receiver);
    const auto handler = gatewayHTTPHandler(route);
    // Answers the request later as the engine would, the request gone once its handler has returned.
    auto handle = [&](HTTPRequest request) {
        // The route answers later: the handler returns a deferred reply, which is given a pending
        // answer to fill.
        auto reply = handler(request);
        auto answer = std::make_shared<HTTPPendingAnswer>([](HTTPPendingAnswer&) {});
        std::get<HTTPReply::Later>(reply.content)(answer);
        return answer;
    };
    // 4 MiB of budget, against two bodies of a little over 300 KiB each.
    const auto budget = std::make_shared<HTTPBodyBudget>(4u << 20);
    // The blanks after the object are part of the payload.
    const std::string scan = R"({"lorvaneSource":"http://c:48184/"})" + std::string(300u << 10, ' ');

    std::thread first([&] { handle(scanPost(budget, scan)); }); // decoded, held in the receiver
    EXPECT_TRUE(eventually([&] { return receiver.waiting == 1; }));
    // Same sender as the first post, so `handle` returns at once and this post waits its turn.
    auto second = handle(scanPost(budget, scan)); // waits behind it
    // Both bodies are still charged while one sits in the receiver and one waits.
    EXPECT_LE(budget->available(), budget->capacity() - 2 * scan.size());
    receiver.open();
    first.join();
    // After `first.join`, the second post has run on the first post's thread, so its answer is
    // already filled.
    auto answered = second->takeResponse();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 200);
    EXPECT_EQ(receiver.waiting, 2);
    // Dropping the pending answer releases the last hold on the second body, and the budget is
    // whole again.
    second.reset();
    EXPECT_EQ(budget->available(), budget->capacity());
    route.setGateway(nullptr);
}

// A sender's posts decode one after the other on the thread that took its first; another sender's
// run beside them; past the waiting allowed, a post is refused.
TEST(SenderTurnsTest, OneJobOfASenderRunsAtATime) {
    // The 2 bounds jobs waiting per sender; the running job is not counted.
    SenderTurns turns(2);
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::vector<std::string> ran;
    auto record = [&](std::string name) {
        std::lock_guard lock(mutex);
        ran.push_back(std::move(name));
    };
    auto ranSoFar = [&] {
        std::lock_guard lock(mutex);
        return ran;
    };

    std::thread first([&] {
        turns.run("10.0.0.7", [&] {
            record("A1 " + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())));
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return release; });
        });
    });
    ASSERT_TRUE(eventually([&] { return ranSoFar().size() == 1; }));
    // `substr(3)` strips "A1 " to leave the hashed id of the thread that ran A1.
    const std::string firstThread = ranSoFar()[0].substr(3);
    // The id is taken when the job runs, not when it is queued. So it names the thread that
    // actually ran the job.
    auto onThisThread = [](std::string name) {
        return name + " " + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    };
    // While A1 runs, `run` accepts the job and returns at once without running it.
    EXPECT_TRUE(turns.run("10.0.0.7", [&] { record(onThisThread("A2")); }));
    EXPECT_TRUE(turns.run("10.0.0.7", [&] { record(onThisThread("A3")); }));
    // A2 and A3 already fill the two waiting places, so a third is refused and never runs.
    EXPECT_FALSE(turns.run("10.0.0.7", [&] { record("refused"); }));
    // Another sender is not held up: B1 runs on this thread before `run` returns.
    EXPECT_TRUE(turns.run("10.0.0.8", [&] { record("B1"); }));
    EXPECT_EQ(ranSoFar().size(), 2u) << "the other sender's ran at once, the first's still wait";
    EXPECT_EQ(ranSoFar()[1], "B1");
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    first.join();
    // A2 and A3 ran after A1, in order and on A1's thread, and did so before that thread finished.
    EXPECT_EQ(ranSoFar(), (std::vector<std::string>{"A1 " + firstThread, "B1", "A2 " + firstThread,
                                                    "A3 " + firstThread}));
    // With nothing running for the sender, a new job runs before `run` returns.
    EXPECT_TRUE(turns.run("10.0.0.7", [&] { record("A4"); }));
    EXPECT_EQ(ranSoFar().back(), "A4");
}

} // namespace
} // namespace tandrel

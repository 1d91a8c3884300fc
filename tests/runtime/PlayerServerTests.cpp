// The player's HTTP server on loopback: the status page, the maintenance commands with their
// method and site checks, the gateway route, and a port that is taken.
#include "model/foundation/NotificationCenter.h"
#include "runtime/PlayerServer.h"
#include "support/Eventually.h"
#include "support/PortHolder.h"
#include "support/RawHTTPClient.h"

#include <gtest/gtest.h>

#include <future>

namespace tandrel {
namespace {

// A host that hands the server whatever `entries` holds when it is asked and counts reset calls,
// so tests can tell when the server reads the entries and when it runs a reset.
class RecordingHost final : public PlayerServerHost {
public:
    std::vector<StatusPageEntry> entries;
    int resets = 0;
    std::vector<std::string> statusNotices() override { return {}; }
    std::vector<StatusPageEntry> statusEntries() override { return entries; }
    void resetPlaybackAndMediaCache() override { ++resets; }
};

class PlayerServerTest : public ::testing::Test {
protected:
    // The tests never assume a port number; they read it back with server->port() after start.
    // "Stage <1>" has angle brackets so the page test can look for its escaped form, and
    // "stagebox" is the own host name the site checks accept.
    std::unique_ptr<PlayerServer> makeServer(std::uint16_t port = 0) {
        PlayerServerConfiguration configuration;
        configuration.port = port;
        configuration.ipv4Address = "127.0.0.1";
        configuration.ipv6Address = "::1";
        configuration.computerName = "Stage <1>";
        configuration.ownHostNames = {"stagebox", "localhost"};
        return std::make_unique<PlayerServer>(
            host, route, ApplicationIdentity{"Lorvane Player", "1", "2", false}, configuration);
    }
    // A request answered on the engine's threads while the test runs the main queue.
    std::optional<RawHTTPResponse> request(std::uint16_t port, const std::string& method,
                                           const std::string& path, const std::string& headers = {},
                                           const std::string& address = "127.0.0.1") {
        // The blocking request runs on another thread so that this thread stays free to run
        // main.queue until the answer is ready; the lambda copies its arguments.
        auto answer = std::async(std::launch::async,
                                 [=] { return rawHTTPRequest(port, method, path, headers, {}, address); });
        eventually(main.queue,
                   [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return answer.get();
    }

    // Work the server posts to the main thread runs only when a test drains this queue or pumps it
    // through eventually.
    FakeMainThread main;
    RecordingHost host;
    GatewayHTTPRoute route;
};

TEST_F(PlayerServerTest, StatusPageListsThePlayersOnBothFamilies) {
    // "Stage#10" comes first in the entries but must come after "Stage" on the page. Only "Stage"
    // has display facts, so the page must show both "60.00 Hz" and the "? Hz" of the entry without
    // them.
    host.entries = {{"Stage#10", std::nullopt},
                    {"Stage", PlayerDisplayFacts{60, std::vector<std::int64_t>{1920, 1080}, "GL"}}};
    auto server = makeServer();
    server->start();
    for (const char* address : {"127.0.0.1", "::1"}) {
        auto page = request(server->port(), "GET", "/", {}, address);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_NE(page->body.find("Stage &lt;1&gt;"), std::string::npos) << "the computer's name, escaped";
        auto stage = page->body.find("<h2>Stage</h2>");
        EXPECT_NE(stage, std::string::npos);
        EXPECT_LT(stage, page->body.find("<h2>Stage#10</h2>"));
        EXPECT_NE(page->body.find("60.00 Hz"), std::string::npos);
        EXPECT_NE(page->body.find("? Hz"), std::string::npos);
    }
    // HEAD is answered like GET, while a POST to the page is refused with 400.
    EXPECT_EQ(request(server->port(), "HEAD", "/")->status, 200);
    EXPECT_EQ(request(server->port(), "POST", "/")->status, 400);
}

// The page is built from what the main thread published: answered while the main thread does not come
// round at all, and showing a change once it has.
TEST_F(PlayerServerTest, StatusPageAnswersWithoutTheMainThread) {
    host.entries = {{"Stage", std::nullopt}};
    auto server = makeServer();
    server->start();
    // The entries change after start, but nothing reads them until the main queue is drained.
    host.entries = {{"Stage", std::nullopt}, {"Balcony", std::nullopt}};
    // This request calls rawHTTPRequest directly and never pumps the main queue, so the page has
    // to be answered without the main thread, from what was published at start.
    auto page = rawHTTPRequest(server->port(), "GET", "/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<h2>Stage</h2>"), std::string::npos);
    main.queue.drain();
    EXPECT_NE(rawHTTPRequest(server->port(), "GET", "/")->body.find("<h2>Balcony</h2>"), std::string::npos);
}

TEST_F(PlayerServerTest, ResetAnswersAtOnceAndResetsLaterOnTheMainThread) {
    auto server = makeServer();
    server->start();
    for (const char* path : {"/api/reset", "/api/emptycache"})
        EXPECT_EQ(request(server->port(), "GET", path)->status, 400);
    main.queue.drain();
    EXPECT_EQ(host.resets, 0);
    for (const char* path : {"/api/reset", "/api/emptycache"}) {
        // Each POST is answered at once with the JSON body, while its reset waits on the main
        // queue; after the drain the two commands give two resets.
        auto answer = rawHTTPRequest(server->port(), "POST", path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->body, R"({"success":true})");
    }
    EXPECT_EQ(host.resets, 0) << "not before the main thread's turn";
    main.queue.drain();
    EXPECT_EQ(host.resets, 2);
}

TEST_F(PlayerServerTest, ResetIsRefusedToPagesOfOtherSites) {
    auto server = makeServer();
    server->start();
    // Each of these is refused: a foreign Origin, a foreign Host, a cross-site fetch, a foreign
    // Referer, a Referer whose host only begins with "stagebox:44188", and a Referer given without
    // the Host line that the accepted cases carry.
    for (const char* headers :
         {"Origin: http://evil.example\r\n", "Host: evil.example\r\n", "Sec-Fetch-Site: cross-site\r\n",
          "Host: stagebox:44188\r\nReferer: http://evil.example/page\r\n",
          "Host: stagebox:44188\r\nReferer: http://stagebox:44188.evil.example/\r\n",
          "Referer: http://stagebox:44188/\r\n"})
        EXPECT_EQ(rawHTTPRequest(server->port(), "POST", "/api/reset", headers)->status, 403) << headers;
    // Accepted: the own host name with its port, and a Referer that matches it with different
    // letter case and a query.
    for (const char* headers :
         {"Host: stagebox:44188\r\n", "Host: stagebox:44188\r\nReferer: http://StageBox:44188/?page=1\r\n"})
        EXPECT_EQ(rawHTTPRequest(server->port(), "POST", "/api/reset", headers)->status, 200) << headers;
    main.queue.drain();
    // Two resets, one for each accepted POST; no refused request queued one.
    EXPECT_EQ(host.resets, 2);
}

TEST_F(PlayerServerTest, GatewayRouteWithoutAnEndpointAnswersNotFound) {
    auto server = makeServer();
    server->start();
    // The fixture's route was never given an endpoint, so the gateway answers 404.
    auto answer =
        rawHTTPRequest(server->port(), "POST", "/Gtandrel/ann", "Content-Type: application/json\r\n");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
}

TEST_F(PlayerServerTest, EveryRouteAnswersOnlyRequestsAddressedToThisPlayer) {
    auto server = makeServer();
    server->start();
    // The page's status and the gateway's "no endpoint" answer when the name is the player's own.
    const std::tuple<const char*, const char*, int> routes[] = {{"GET", "/", 200},
                                                                {"POST", "/Gtandrel/ann", 404}};
    for (const auto& [method, path, status] : routes) {
        SCOPED_TRACE(path);
        // On both routes a foreign host name is refused with 403, while an address literal or the
        // bare own name without a port gets the route's usual answer.
        EXPECT_EQ(request(server->port(), method, path, "Host: evil.example:44188\r\n")->status, 403);
        for (const char* host : {"Host: 192.0.2.7:44188\r\n", "Host: stagebox\r\n"})
            EXPECT_EQ(request(server->port(), method, path, host)->status, status) << host;
    }
}

// A PortHolder keeps the port busy on one family, so start must throw the exact alert text, and
// afterwards nothing is listening and no server is current.
TEST_F(PlayerServerTest, TakenPortsFailWithTheAlertTextsAndLeaveNothingListening) {
    PortHolder taken4(AF_INET);
    auto server = makeServer(taken4.port);
    try {
        server->start();
        FAIL() << "started on a taken port";
    } catch (const PlayerServerError& error) {
        EXPECT_EQ(std::string(error.what()), "Failed opening port " + std::to_string(taken4.port) +
                                                 " (TCP, IPv4). Another application may be using this port.");
    }
    EXPECT_FALSE(server->isListening());
    EXPECT_EQ(PlayerServer::current(), nullptr);

    // This time only the IPv6 port is held, so the IPv4 listener opens first and has to be closed
    // again when the IPv6 listener fails.
    PortHolder taken6(AF_INET6);
    auto second = makeServer(taken6.port);
    try {
        second->start();
        FAIL() << "started on a taken IPv6 port";
    } catch (const PlayerServerError& error) {
        EXPECT_EQ(std::string(error.what()), "Failed opening ipv6 port " + std::to_string(taken6.port) +
                                                 " (TCP, IPv6). Another application may be using this port.");
    }
    EXPECT_FALSE(second->isListening()) << "the IPv4 listener is stopped again";
}

TEST_F(PlayerServerTest, OneServerListensAtATime) {
    // The count is checked only as totals: 1 after the two starts of one server, and 3 once a
    // second server has taken over and been destroyed.
    int notifications = 0;
    auto observer =
        NotificationCenter::defaultCenter().addObserver(std::string(PlayerServer::stateDidChangeNotification),
                                                        nullptr, [&](const auto&) { ++notifications; });
    auto first = makeServer();
    first->start();
    first->start();
    EXPECT_EQ(notifications, 1) << "a second start does nothing";
    EXPECT_EQ(PlayerServer::current(), first.get());
    auto second = makeServer();
    second->start();
    EXPECT_EQ(PlayerServer::current(), second.get());
    EXPECT_FALSE(first->isListening());
    // Destroying the listening server also clears current().
    second.reset();
    EXPECT_EQ(PlayerServer::current(), nullptr);
    EXPECT_EQ(notifications, 3);
    // The observer's lambda holds a reference to a local variable, so it has to be removed before
    // the test returns.
    NotificationCenter::defaultCenter().removeObserver(observer);
}

} // namespace
} // namespace tandrel

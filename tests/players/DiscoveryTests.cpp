// Finding players and keeping them subscribed, over loopback sockets on the fake clock: the scans
// after start, the round robin of "sub" requests, dropping a silent player and calling it again,
// and the directory's life across stop, start and a change of scene.
#include "DirectoryFixture.h"

namespace tandrel::testing {
namespace {

// Each deadline is checked from both sides: 9 ms after start nothing has arrived, and the tenth
// millisecond brings the first scan. Scans then follow at 15.01 s, 30.01 s and 45.01 s.
TEST_F(DirectoryTest, ScansTenMillisecondsAfterStartAndEveryFifteenSecondsButSubscribesNobodyUnasked) {
    directory->start();
    ASSERT_NE(directory->client(), nullptr);
    main.clock.advance(Seconds(0.009));
    EXPECT_TRUE(playersPort.drain().empty());
    main.clock.advance(Seconds(0.001));
    auto scans = payloadsOf<GTandrelMessage::Scan>(playersPort.drain());
    ASSERT_EQ(scans.size(), 1u);
    ASSERT_TRUE(scans[0].info);
    // The expected address is FakeMediaServer::reachableURL, not the host-named baseURL; urlFacing
    // also gives reachableURL for every peer but 127.0.0.2.
    EXPECT_EQ(scans[0].info->lorvaneSource, "http://203.0.113.5:48184/")
        << "the media server named as the scan's recipient hears this host, not by the host's name";

    main.clock.advance(Seconds(14.98));
    EXPECT_TRUE(playersPort.drain().empty());
    main.clock.advance(Seconds(0.02));
    EXPECT_EQ(payloadsOf<GTandrelMessage::Scan>(playersPort.drain()).size(), 1u);
    // The clock stands at 15.01 s, so 30 s more covers the scans at 30.01 s and 45.01 s; a total
    // of two messages shows that no "sub" went out.
    main.clock.advance(Seconds(30));
    auto later = playersPort.drain();
    EXPECT_EQ(payloadsOf<GTandrelMessage::Scan>(later).size(), 2u);
    EXPECT_EQ(later.size(), 2u) << "no subscription without an announcement";
}

TEST_F(DirectoryTest, StopClosesTheEndpointAndKeepsTheDirectoryForTheNextStart) {
    directory->start();
    PeerSocket player;
    announce(player, node("Stage", "P1", {"A"}));
    // Stopping drops the endpoint, so client() is null, but the announced server stays listed
    // until the poll turns drop it.
    directory->stop();
    EXPECT_EQ(directory->client(), nullptr);
    EXPECT_EQ(directory->servers().size(), 1u);
    playersPort.drain();
    // 9.6 s is the drop time traced in the silent-player test (2.9 + 2.9 + 1.9 + 1.9). With no
    // endpoint neither socket receives anything, yet each turn still counts as unanswered.
    main.clock.advance(Seconds(9.6));
    EXPECT_TRUE(playersPort.drain().empty());
    EXPECT_TRUE(player.drain().empty());
    EXPECT_TRUE(directory->servers().empty()) << "polls without an endpoint count as unanswered";
    EXPECT_EQ(directory->disconnectedServers().size(), 1u);

    directory->start();
    directory->start(); // once started, again does nothing
    main.clock.advance(Seconds(0.01));
    // A single scan 10 ms after the two starts shows that the second start scheduled nothing more.
    EXPECT_EQ(payloadsOf<GTandrelMessage::Scan>(playersPort.drain()).size(), 1u);
    // Five seconds is the retry period for dropped servers that the silent-player test traces.
    main.clock.advance(Seconds(5));
    EXPECT_EQ(payloadsOf<GTandrelMessage::Sub>(player.drain()).size(), 1u)
        << "dropped players are called again";
}

TEST_F(DirectoryTest, FollowsTheCurrentSceneAndLinksItsPlayersToAnnouncedScreens) {
    auto linked = addPlayer("Left", "A", "P1");
    auto unknown = addPlayer("Right", "B", "P1");
    // setScene starts the directory by itself: the client exists without any call to start.
    directory->setScene(scene);
    EXPECT_EQ(scene->playerDirectory(), directory);
    ASSERT_NE(directory->client(), nullptr);

    PeerSocket player;
    announce(player, node("Stage", "P1", {"A"}));
    Server expected = announcedServer(player.address(), "Stage");
    // The key joins screen key and node guid as "A@P1"; "B" is not announced yet, so the player
    // "Right" stays without a server.
    EXPECT_EQ(directory->playersToServer().at("A@P1"), expected);
    EXPECT_EQ(linked->server(), expected);
    EXPECT_FALSE(unknown->server());

    auto other = Scene::make(nullptr);
    // Switching scenes clears the old scene's link to the directory and unlinks its players, while
    // the endpoint keeps running.
    directory->setScene(other);
    EXPECT_EQ(scene->playerDirectory(), nullptr);
    EXPECT_FALSE(linked->server()) << "a scene that stops being current unlinks its players";
    EXPECT_EQ(other->playerDirectory(), directory);
    ASSERT_NE(directory->client(), nullptr);

    GTandrel* client = directory->client();
    // Passing the current scene again leaves the client pointer unchanged, so the endpoint was not
    // restarted.
    directory->setScene(other);
    EXPECT_EQ(directory->client(), client) << "the same scene again changes nothing";

    directory->setScene(nullptr);
    EXPECT_EQ(other->playerDirectory(), nullptr);
    ASSERT_NE(directory->client(), nullptr) << "without a scene the directory still runs";
    // Without a scene, announcements still fill playersToServer: this one adds "B@P1" to "A@P1",
    // giving two entries.
    announce(player, node("Stage", "P1", {"A", "B"}));
    EXPECT_EQ(directory->playersToServer().size(), 2u);
}

TEST_F(DirectoryTest, PollsAnAnsweringPlayerEveryRefreshIntervalWithDefaultsAndMediaBase) {
    // These two defaults travel in every "sub" as timeout and ndiReconnect. The unset retry and
    // diagnosticOverlay come out as 0 and false.
    defaults.set("FileTransferTimeout", 30);
    defaults.set("NDIReconnectInterval", 4);
    directory->start();
    PeerSocket player;
    announce(player, node("Stage", "P1", {"A"}));
    EXPECT_EQ(directory->refreshInterval(), PlayerServerManager::quietRefreshInterval);

    // Each turn probes the 2.9 s deadline: after 2.89 s there is nothing, and 0.01 s later exactly
    // one "sub" arrives. The fresh announcement then answers it, so no request stays outstanding
    // and the interval never turns busy.
    for (int turn = 0; turn < 5; ++turn) {
        main.clock.advance(Seconds(2.89));
        EXPECT_TRUE(player.drain().empty());
        main.clock.advance(Seconds(0.01));
        auto subs = payloadsOf<GTandrelMessage::Sub>(player.drain());
        ASSERT_EQ(subs.size(), 1u) << "turn " << turn;
        ASSERT_TRUE(subs[0].info && subs[0].info->defaults);
        EXPECT_EQ(subs[0].info->defaults->timeout, 30);
        EXPECT_EQ(subs[0].info->defaults->retry, 0);
        EXPECT_EQ(subs[0].info->defaults->ndiReconnect, 4);
        EXPECT_FALSE(subs[0].info->defaults->diagnosticOverlay);
        EXPECT_EQ(subs[0].info->mediaBase, "http:///media/");
        announce(player, node("Stage", "P1", {"A"}));
    }
    EXPECT_TRUE(directory->pingsForServer().empty());
}

TEST_F(DirectoryTest,
       SilentPlayerGetsThreeRequestsIsDroppedAtItsFourthTurnThenCalled200TimesEveryFiveSeconds) {
    directory->start();
    PeerSocket player;
    announce(player, node("Stage", "P1", {"A"}));
    // subsUntil advances the clock and counts the "sub" messages the player socket received in
    // that span.
    auto subsUntil = [&](double seconds) {
        main.clock.advance(Seconds(seconds));
        return payloadsOf<GTandrelMessage::Sub>(player.drain()).size();
    };
    // 2.9 s each while at most one request is outstanding, 1.9 s from the second on.
    EXPECT_EQ(subsUntil(2.9), 1u);
    EXPECT_EQ(subsUntil(2.9), 1u);
    // After two unanswered requests the interval turns busy. The third request therefore comes 1.9
    // s after the second: none at 1.89 s, one at 1.9 s.
    EXPECT_EQ(directory->refreshInterval(), PlayerServerManager::busyRefreshInterval);
    EXPECT_EQ(subsUntil(1.89), 0u);
    EXPECT_EQ(subsUntil(0.01), 1u);
    EXPECT_EQ(directory->servers().size(), 1u);
    // The drop comes 9.6 s after the announcement (2.9 + 2.9 + 1.9 + 1.9). It moves the server
    // from servers() to disconnectedServers() and clears its pending pings.
    EXPECT_EQ(subsUntil(1.9), 0u) << "the fourth turn drops it without a message";
    EXPECT_TRUE(directory->servers().empty());
    EXPECT_TRUE(directory->pingsForServer().empty());
    ASSERT_EQ(directory->disconnectedServers().size(), 1u);

    // 205 ticks of 5 s give the calls room to run out; exactly 200 arrive, after which the server
    // has left the disconnected list.
    std::size_t retries = 0;
    for (int tick = 0; tick < 205; ++tick)
        retries += subsUntil(5.0);
    EXPECT_EQ(retries, 200u);
    EXPECT_TRUE(directory->disconnectedServers().empty());
}

TEST_F(DirectoryTest, DroppedPlayerThatAnnouncesAgainReturnsAndIsNoLongerCalledAsDropped) {
    directory->start();
    PeerSocket player;
    announce(player, node("Stage", "P1", {"A"}));
    // 9.6 s of silence drops the player, as traced in the silent-player test.
    main.clock.advance(Seconds(9.6));
    ASSERT_TRUE(directory->servers().empty());
    announce(player, node("Stage", "P1", {"A"}));
    EXPECT_EQ(directory->servers().size(), 1u);
    main.clock.advance(Seconds(5));
    // A full retry period passes without the server coming back to the disconnected list.
    EXPECT_TRUE(directory->disconnectedServers().empty());
}

TEST_F(DirectoryTest, TwoPlayersWithARequestOutstandingEachShortenTheInterval) {
    directory->start();
    PeerSocket first("127.0.0.2"), second("127.0.0.3");
    announce(first, node("One", "P1", {"A"}));
    announce(second, node("Two", "P2", {"A"}));
    // Two servers: one "sub" every 1.45 s, each once per 2.9 s.
    main.clock.advance(Seconds(1.45));
    // At 1.45 s only one request is outstanding, so the interval stays quiet. At 2.9 s both
    // servers have one and it turns busy. The first server's fresh announcement answers its
    // request and brings the quiet interval back.
    EXPECT_EQ(directory->refreshInterval(), PlayerServerManager::quietRefreshInterval);
    main.clock.advance(Seconds(1.45));
    EXPECT_EQ(directory->pingsForServer().size(), 2u);
    EXPECT_EQ(directory->refreshInterval(), PlayerServerManager::busyRefreshInterval);
    EXPECT_EQ(payloadsOf<GTandrelMessage::Sub>(first.drain()).size(), 1u);
    EXPECT_EQ(payloadsOf<GTandrelMessage::Sub>(second.drain()).size(), 1u);
    announce(first, node("One", "P1", {"A"}));
    EXPECT_EQ(directory->refreshInterval(), PlayerServerManager::quietRefreshInterval);
}

// A screen linked between two turns of the round must not wait for its server's turn: until its
// first "sub" the player knows no media server and plays its slides without their media.
TEST_F(DirectoryTest, AScreenIsSubscribedAsSoonAsItIsLinkedAheadOfItsFirstState) {
    directory->setScene(scene);
    PeerSocket first("127.0.0.2"), second("127.0.0.3"), third("127.0.0.4");
    announce(first, node("One", "P1", {"A"}));
    announce(second, node("Two", "P2", {"A"}));
    // The sockets are emptied so that the checks below see only what linking sends.
    first.drain();
    second.drain();

    // Linked by the operator to a known player.
    addPlayer("Right", "A", "P2");
    // Draining the queue runs both the early subscription and the state push. On the socket the
    // "sub" comes first, followed by one state-update.
    main.queue.drain();
    auto messages = second.drain();
    ASSERT_GE(messages.size(), 2u);
    auto* sub = std::get_if<GTandrelMessage::Sub>(&messages.front().payload);
    ASSERT_TRUE(sub && sub->info) << "the subscription goes before the state";
    EXPECT_EQ(sub->info->mediaBase, "http:///media/");
    EXPECT_EQ(payloadsOf<GTandrelMessage::StateUpdate>(messages).size(), 1u);
    EXPECT_TRUE(first.drain().empty()) << "only the linked screen's player is called early";

    // Linked when its player first announces the screen.
    addPlayer("Left", "B", "P3");
    // The player exists before its screen is announced, so the announcement that creates "B@P3"
    // also links it. The "sub" comes first in what that node receives.
    announce(third, node("Three", "P3", {"B"}));
    messages = third.drain();
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(std::holds_alternative<GTandrelMessage::Sub>(messages.front().payload));

    // An announcement that keeps the link calls nobody early.
    announce(third, node("Three", "P3", {"B"}));
    EXPECT_TRUE(payloadsOf<GTandrelMessage::Sub>(third.drain()).empty());
    // The round's pace and its count of unanswered requests are its own.
    EXPECT_TRUE(directory->pingsForServer().empty());
}

TEST_F(DirectoryTest, HTTPRouteFeedsTheEndpointOnlyWhileStarted) {
    std::string body = jsonText(Coding<GNodeInfo>::encode(node("Posted", "P7", {"A"})));
    const GatewayHTTPCommand post{"POST", "ann", "application/json", body, "10.1.2.3"};
    // Before start the route answers 404. After start the POST is accepted with 200 but only
    // handled on the next queue turn.
    EXPECT_EQ(directory->httpRoute().handle(post).status, 404);
    directory->start();
    EXPECT_EQ(directory->httpRoute().handle(post).status, 200);
    main.queue.runOneTurn();
    // The server's address is the POST's peer address with controllerGatewayPort; no socket of the
    // test is involved.
    EXPECT_EQ(directory->playersToServer().at("A@P7"),
              announcedServer(Recipient("10.1.2.3", controllerGatewayPort), "Posted"));
    directory->stop();
    EXPECT_EQ(directory->httpRoute().handle(post).status, 404);
}

} // namespace
} // namespace tandrel::testing

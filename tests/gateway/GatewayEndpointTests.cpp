// The endpoint over real loopback sockets: who is answered and who becomes a subscriber, the
// subscriber lifetime on the fake clock, batches, the socket's exclusive port, the choice between
// datagram and HTTP post, the purgatory, and the bounds that keep floods and forged senders in check.
#include "GatewayEndpointFixture.h"
#include "gateway/PostHerald.h"
#include "gateway/compression/Compression.h"
#include "gateway/wire/GatewayHTTPRoute.h"
#include "gateway/wire/PayloadBudget.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/SystemLog.h"
#include "support/Eventually.h"
#include "support/ExpandingPlist.h"
#include "support/ManyKeys.h"
#include "wire/GatewaySamples.h"

#include <latch>
#include <mutex>

namespace tandrel::testing {
namespace {

using namespace std::chrono_literals;

const GNodeInfo& announcement(const GTandrelMessage& message) {
    return std::get<GTandrelMessage::Ann>(message.payload).node;
}

Json subscription(double mediaTime) {
    return Coding<GSubInfo>::encode(GSubInfo{.mediaTime = mediaTime, .mediaBase = "http:///media/"});
}

TEST_F(GatewayEndpointTest, PlayerAnswersAScanWithOneAnnouncementAndNoSubscription) {
    auto endpoint = makeEndpoint();
    RecordingServerDelegate server;
    endpoint->setServerDelegate(&server);
    PeerSocket controller;

    const std::string scan = "Gtandrel scan ";
    controller.send(Bytes(scan.begin(), scan.end()), addressOf(*endpoint));
    deliver(*endpoint);

    auto answers = controller.drain();
    ASSERT_EQ(answers.size(), 1u);
    const GNodeInfo& node = announcement(answers[0]);
    EXPECT_EQ(node.guid, endpoint->guid());
    EXPECT_EQ(defaults.stringForKey("GTandrelGUID"), endpoint->guid());
    EXPECT_EQ(node.screens, server.screens);
    EXPECT_EQ(node.appSKU, "QLP-PLAY");
    EXPECT_EQ(node.http, 44188);
    EXPECT_EQ(endpoint->subscriberCount(), 0u);
    EXPECT_EQ(server.events, (std::vector<std::string>{"reset", "apply"}));
}

TEST_F(GatewayEndpointTest, ControllerIgnoresScansSubscriptionsAndStatesButHearsAnnouncements) {
    auto endpoint = makeEndpoint(true);
    RecordingClientDelegate directory;
    endpoint->setClientDelegate(&directory);
    PeerSocket player;

    player.send("scan", Json::object(), addressOf(*endpoint));
    player.send("sub", subscription(1), addressOf(*endpoint));
    player.send("state-update", Coding<ScreenStates>::encode(samples::stateUpdate(1)), addressOf(*endpoint));
    player.send("ann", Coding<GNodeInfo>::encode(GNodeInfo{.name = "Stage Left", .guid = "P1"}),
                addressOf(*endpoint));
    deliver(*endpoint, 4);

    EXPECT_TRUE(player.drain().empty());
    EXPECT_EQ(endpoint->subscriberCount(), 0u);
    EXPECT_EQ(directory.events, (std::vector<std::string>{"will", "ann Stage Left", "did"}));
    ASSERT_EQ(directory.servers.size(), 1u);
    EXPECT_EQ(directory.servers[0], (Server{endpointBytes(player.address()), "127.0.0.1", "Stage Left"}));
}

TEST_F(GatewayEndpointTest, BusyMainThreadGetsTenDatagramsInOneBatchInArrivalOrder) {
    auto endpoint = makeEndpoint(true);
    RecordingClientDelegate directory;
    endpoint->setClientDelegate(&directory);
    PeerSocket player;
    std::vector<std::string> expected{"will"};
    for (int i = 0; i < 10; ++i) {
        std::string name = "Node " + std::to_string(i);
        player.send("ann", Coding<GNodeInfo>::encode(GNodeInfo{.name = name, .guid = "P"}),
                    addressOf(*endpoint));
        expected.push_back("ann " + name);
    }
    expected.push_back("did");
    deliver(*endpoint, 10);
    EXPECT_EQ(directory.events, expected);
}

TEST_F(GatewayEndpointTest, SubscriptionLivesFiveSecondsAfterItsLastRenewal) {
    auto endpoint = makeEndpoint();
    RecordingServerDelegate server;
    endpoint->setServerDelegate(&server);
    PeerSocket controller;

    // A subscription every 2 s keeps the controller subscribed; each is answered at once.
    for (int i = 0; i < 4; ++i) {
        controller.send("sub", subscription(100.0 + 2 * i), addressOf(*endpoint));
        deliver(*endpoint);
        EXPECT_EQ(controller.drain().size(), 1u);
        main.clock.advance(2s);
        endpoint->expireSubscribers();
        EXPECT_EQ(endpoint->subscriberCount(), 1u);
    }
    EXPECT_EQ(server.subscriberCounts, std::vector<std::size_t>{1});

    // The player announces after a local change and once a second while the controller lives.
    endpoint->announceToSubscribers();
    EXPECT_EQ(controller.drain().size(), 1u);
    main.clock.advance(3s); // 5 s after the last subscription: still alive
    endpoint->announceToSubscribers();
    EXPECT_EQ(controller.drain().size(), 1u);
    main.clock.advance(0.1s);
    endpoint->announceToSubscribers();
    EXPECT_TRUE(controller.drain().empty());
    EXPECT_EQ(endpoint->subscriberCount(), 0u);
    EXPECT_EQ(server.subscriberCounts, (std::vector<std::size_t>{1, 0}));

    // The subscriptions fed the playback environment.
    ASSERT_TRUE(environment.mediaClock());
    EXPECT_EQ(environment.mediaBase(), "http:///media/");
    const auto raw = controller.address().rawValue();
    EXPECT_EQ(environment.tandrelSource(), std::vector<std::uint8_t>(raw.begin(), raw.end()));
}

// A renewal that arrived in time but waits for a busy main thread keeps the subscription.
TEST_F(GatewayEndpointTest, ARenewalWaitingForABusyMainThreadKeepsTheSubscription) {
    auto endpoint = makeEndpoint();
    RecordingServerDelegate server;
    endpoint->setServerDelegate(&server);
    PeerSocket controller;
    controller.send("sub", subscription(100), addressOf(*endpoint));
    deliver(*endpoint);
    main.clock.advance(4s);
    // What the listener hands over, the main thread busy meanwhile.
    endpoint->enqueue(GTandrelMessage{GTandrelMessage::Sub{}}, controller.address());
    main.clock.advance(2s);
    endpoint->expireSubscribers();
    EXPECT_EQ(endpoint->subscriberCount(), 1u);
    main.queue.runOneTurn();
    main.clock.advance(4s);
    endpoint->expireSubscribers();
    EXPECT_EQ(endpoint->subscriberCount(), 1u) << "renewed once handled";
    EXPECT_EQ(server.subscriberCounts, std::vector<std::size_t>{1}) << "never dropped";
}

TEST_F(GatewayEndpointTest, StatesReachTheNamedLocalPlayersAndSubscribeTheirSender) {
    auto endpoint = makeEndpoint();
    RecordingServerDelegate server;
    endpoint->setServerDelegate(&server);
    PeerSocket controller;
    endpoint->setLocalPlayers({"A1", "A2"});

    auto groups = samples::setState(1);
    groups[1].ids = {{endpoint->guid(), {"A1", "A2"}}};
    controller.send("set-state", Coding<std::vector<GMultiScreenState>>::encode(groups),
                    addressOf(*endpoint));
    controller.send("state-update", Coding<ScreenStates>::encode(samples::stateUpdate(1)),
                    addressOf(*endpoint));
    deliver(*endpoint, 2);

    ASSERT_EQ(server.states.size(), 4u);
    EXPECT_EQ(server.states[0].playerID, "A1");
    // A realm without a clock vouches for nothing from a sender not followed yet: handed on without it.
    GScreenState unvouched = groups[1].state;
    ASSERT_TRUE(unvouched.seqrealm && !unvouched.seqclock);
    unvouched.seqrealm.reset();
    EXPECT_EQ(server.states[0].state, unvouched);
    EXPECT_EQ(server.states[1].playerID, "A2");
    EXPECT_EQ(server.states[2].state, samples::stateUpdate(1).at("A1"));
    for (const auto& received : server.states)
        EXPECT_TRUE(received.persist);
    EXPECT_EQ(controller.drain().size(), 2u);
    EXPECT_EQ(endpoint->subscriberCount(), 1u);
}

TEST_F(GatewayEndpointTest, SetStateForOtherNodesStillSubscribesAndAnswers) {
    auto endpoint = makeEndpoint();
    RecordingServerDelegate server;
    endpoint->setServerDelegate(&server);
    PeerSocket controller;
    controller.send("set-state", Coding<std::vector<GMultiScreenState>>::encode(samples::setState(1)),
                    addressOf(*endpoint));
    deliver(*endpoint);
    EXPECT_TRUE(server.states.empty());
    EXPECT_EQ(controller.drain().size(), 1u);
    EXPECT_EQ(endpoint->subscriberCount(), 1u);
}

TEST_F(GatewayEndpointTest, SecondEndpointOnATakenPortIsNotCreated) {
    auto first = makeEndpoint();
    GTandrelConfiguration taken = configuration();
    taken.localPort = addressOf(*first).port();
    ::testing::internal::CaptureStdout();
    auto second = GTandrel::create(taken, services());
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(printed.rfind("CFSocketSetAddress() failed ", 0), 0u) << printed;
}

// Text that no compressor shrinks much, so that the final payload stays large.
GScanInfo largeScan(std::size_t characters) {
    return GScanInfo{randomIdentifier(characters)};
}

TEST_F(GatewayEndpointTest, LargePayloadsGoByPostToOnePeerAndByDatagramToTheBroadcast) {
    PeerSocket player;
    {
        auto controller = makeEndpoint(true);
        controller->send(largeScan(16'000), Recipient("10.0.0.7", 44188));
        ASSERT_EQ(poster.requests.size(), 1u);
        EXPECT_EQ(poster.requests[0].url, "http://10.0.0.7:44188/Gtandrel/scan");
        EXPECT_EQ(poster.requests[0].contentType, "application/x-json+lzfse");
        EXPECT_GE(poster.requests[0].body.size(), 9001u);

        // The broadcast destination (the loopback address stands in for it here).
        controller->send(largeScan(16'000), Recipient("127.0.0.1", player.address().port()));
        EXPECT_EQ(poster.requests.size(), 1u);
        auto datagram = player.receiveNow();
        ASSERT_TRUE(datagram);
        EXPECT_GE(datagram->size(), 9001u);
        EXPECT_EQ((*datagram)[8], '$');
    }
    auto playerEndpoint = makeEndpoint(false);
    PeerSocket controller;
    playerEndpoint->send(largeScan(16'000), controller.address());
    EXPECT_EQ(poster.requests.size(), 1u);
    EXPECT_TRUE(controller.receiveNow());
}

// A scan whose payload, as the endpoint encodes it, takes exactly `bytes` bytes: lengths of one
// text are tried around the one whose compressed form comes nearest.
std::optional<GScanInfo> scanEncodedIn(std::size_t bytes) {
    const std::string text = randomIdentifier(20'000);
    auto encodedSize = [&](std::size_t length) {
        return encodePayload(GScanInfo{text.substr(0, length)}, GTandrelCoder::json).bytes.size();
    };
    // Past the promotion to compression, the encoded size grows with the length.
    std::size_t low = lzfsePromotionPayloadBytes, high = text.size();
    while (low + 1 < high) {
        const std::size_t middle = (low + high) / 2;
        (encodedSize(middle) < bytes ? low : high) = middle;
    }
    for (std::size_t length = low > 64 ? low - 64 : 0; length < std::min(text.size(), low + 64); ++length)
        if (encodedSize(length) == bytes)
            return GScanInfo{text.substr(0, length)};
    return std::nullopt;
}

TEST_F(GatewayEndpointTest, AControllerPostsPayloadsOfNineThousandAndOneBytesAndMore) {
    auto controller = makeUnicastController();
    ASSERT_TRUE(controller);
    PeerSocket player;
    struct Case {
        std::size_t bytes;
        bool posted;
    };
    for (const auto& test : {Case{9000, false}, Case{9001, true}}) {
        std::optional<GScanInfo> scan;
        for (int attempt = 0; attempt < 4 && !scan; ++attempt)
            scan = scanEncodedIn(test.bytes);
        ASSERT_TRUE(scan) << test.bytes;
        poster.requests.clear();
        controller->send(*scan, player.address());
        EXPECT_EQ(poster.requests.size(), test.posted ? 1u : 0u) << test.bytes;
        auto datagram = player.receiveNow();
        EXPECT_EQ(datagram.has_value(), !test.posted) << test.bytes;
        if (!poster.requests.empty()) {
            EXPECT_EQ(poster.requests[0].body.size(), test.bytes);
        }
        if (datagram) {
            EXPECT_EQ(datagram->size(),
                      datagramBytes("scan", GTandrelCoder::jsonLZFSE, {}).size() + test.bytes);
        }
    }
}

// A post names no port: each stamped state a controller posts goes behind a datagram from its port
// holding that state's stamps alone, stamped earlier, and nothing else; states that go as datagrams, and
// unstamped ones, have none.
TEST_F(GatewayEndpointTest, AControllersPostedStampedStatesGoBehindADatagramOfTheirStampsAlone) {
    auto controller = makeUnicastController();
    ASSERT_TRUE(controller);
    PeerSocket player;
    auto screen = [](std::size_t identifierCharacters, bool stamped) {
        GScreenState state;
        state.screenID = randomIdentifier(identifierCharacters);
        if (stamped) {
            state.seqrealm = 7;
            state.seqclock = 5'000.25;
        }
        return state;
    };
    struct Case {
        const char* what;
        ScreenStates states;
        bool posted;
        std::set<std::string> heralded;
    };
    const Case cases[] = {
        {"posted, one screen stamped",
         {{"Mac", screen(16'000, true)}, {"Mac#2", screen(8, false)}},
         true,
         {"Mac"}},
        {"posted, none stamped", {{"Mac", screen(16'000, false)}}, true, {}},
        {"small enough for a datagram", {{"Mac", screen(8, true)}}, false, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        poster.requests.clear();
        controller->sendStateUpdate(test.states, player.address());
        EXPECT_EQ(poster.requests.size(), test.posted ? 1u : 0u);
        std::vector<ScreenStates> datagrams;
        for (const auto& message : player.drain())
            if (const auto* update = std::get_if<GTandrelMessage::StateUpdate>(&message.payload))
                datagrams.push_back(update->states);
        if (!test.posted) {
            ASSERT_EQ(datagrams.size(), 1u);
            EXPECT_EQ(datagrams[0], test.states) << "a state sent as a datagram is sent as it is";
            continue;
        }
        ASSERT_EQ(datagrams.size(), test.heralded.empty() ? 0u : 1u);
        if (test.heralded.empty())
            continue;
        std::set<std::string> heralded;
        for (const auto& [id, stamps] : datagrams[0]) {
            heralded.insert(id);
            GScreenState expected;
            expected.seqrealm = test.states.at(id).seqrealm;
            expected.seqclock = *test.states.at(id).seqclock - heraldLead;
            EXPECT_EQ(stamps, expected) << id << ": its stamps, earlier, and nothing else";
        }
        EXPECT_EQ(heralded, test.heralded);
    }

    // The same for the states of several nodes' screens, each group's stamps with its screens.
    poster.requests.clear();
    const GMultiScreenState group{{{"NODE", {"Mac", "Mac#2"}}}, screen(16'000, true)};
    controller->sendSetState({group}, player.address());
    EXPECT_EQ(poster.requests.size(), 1u);
    std::vector<GMultiScreenState> heralds;
    for (const auto& message : player.drain())
        if (const auto* set = std::get_if<GTandrelMessage::SetState>(&message.payload))
            heralds = set->states;
    ASSERT_EQ(heralds.size(), 1u);
    EXPECT_EQ(heralds[0].ids, group.ids);
    GScreenState expected;
    expected.seqrealm = group.state.seqrealm;
    expected.seqclock = *group.state.seqclock - heraldLead;
    EXPECT_EQ(heralds[0].state, expected);
}

TEST_F(GatewayEndpointTest, PayloadTooLargeForADatagramIsPostedByAControllerAndLoggedByAPlayer) {
    auto controller = makeEndpoint(true);
    controller->send(largeScan(120'000), Recipient("10.0.0.7", 44188));
    ASSERT_EQ(poster.requests.size(), 1u);
    EXPECT_EQ(poster.requests[0].url, "http://10.0.0.7:44188/Gtandrel/scan");

    std::vector<std::string> log;
    auto previous = setLogSink([&](std::string_view line) { log.emplace_back(line); });
    controller->send(largeScan(120'000), Recipient("127.0.0.1", 9)); // the broadcast here
    auto player = makeEndpoint(false);
    player->send(largeScan(120'000), Recipient("10.0.0.7", 48184));
    setLogSink(previous);
    EXPECT_EQ(poster.requests.size(), 1u);
    ASSERT_EQ(log.size(), 2u);
    for (const std::string& line : log)
        EXPECT_NE(line.find(".gtandrelSend: Unable to send data, scan of "), std::string::npos) << line;
}

TEST_F(GatewayEndpointTest, PeerInPurgatoryGetsNothingFromAControllerUntilItsReleaseTime) {
    auto endpoint = makeEndpoint(true);
    PeerSocket player;
    purgatory.putInPurgatory(player.address());
    endpoint->sendSubscribe(player.address());
    endpoint->sendStateUpdate(samples::stateUpdate(1), player.address());
    EXPECT_TRUE(player.drain().empty());
    main.clock.advance(Purgatory::stay);
    endpoint->sendSubscribe(player.address());
    EXPECT_EQ(player.drain().size(), 1u);
    EXPECT_EQ(purgatory.releaseTime(player.address()), std::nullopt);
}

TEST_F(GatewayEndpointTest, PlayerRepliesEvenToAPeerInThePurgatory) {
    // Players never post, so no failure of theirs may hold back their datagrams.
    auto endpoint = makeEndpoint(false);
    PeerSocket controller;
    purgatory.putInPurgatory(controller.address());
    endpoint->announce(controller.address());
    endpoint->sendStateUpdate(samples::stateUpdate(1), controller.address());
    EXPECT_EQ(controller.drain().size(), 2u);
}

TEST_F(GatewayEndpointTest, MessagesFromTheBroadcastAddressAreIgnored) {
    auto endpoint = makeEndpoint();
    RecordingServerDelegate server;
    endpoint->setServerDelegate(&server);
    endpoint->handle(GTandrelMessage{GTandrelMessage::StateUpdate{samples::stateUpdate(1)}},
                     Recipient("255.255.255.255", 48184));
    EXPECT_TRUE(server.states.empty());
    EXPECT_EQ(endpoint->subscriberCount(), 0u);
}

TEST_F(GatewayEndpointTest, RepliesAreRateLimitedPerSourceAndInTotal) {
    GTandrelConfiguration limited = configuration();
    limited.limits.replies = ReplyLimits{.perSourcePerSecond = 3, .totalPerSecond = 5, .trackedSources = 8};
    auto endpoint = GTandrel::create(limited, services());
    RecordingServerDelegate server;
    endpoint->setServerDelegate(&server);
    PeerSocket first, second;
    const std::string scan = "Gtandrel scan ";
    for (int i = 0; i < 10; ++i)
        first.send(Bytes(scan.begin(), scan.end()), addressOf(*endpoint));
    deliver(*endpoint, 10);
    EXPECT_EQ(first.drain().size(), 3u);
    for (int i = 0; i < 10; ++i)
        second.send(Bytes(scan.begin(), scan.end()), addressOf(*endpoint));
    deliver(*endpoint, 10);
    EXPECT_EQ(second.drain().size(), 2u);

    main.clock.advance(1s);
    second.send(Bytes(scan.begin(), scan.end()), addressOf(*endpoint));
    deliver(*endpoint);
    EXPECT_EQ(second.drain().size(), 1u);
}

TEST_F(GatewayEndpointTest, ScanRightAfterADatagramWithVeryManyKeysIsAnsweredAtOnce) {
    auto endpoint = makeEndpoint();
    RecordingServerDelegate server;
    endpoint->setServerDelegate(&server);
    PeerSocket controller;

    // Thousands of keys, most of them repeats, under a key the scan does not know.
    std::string flood = testing::manyKeysJson({.distinct = 20'000, .repeats = 400'000});
    auto payload = compressPayload(Bytes(flood.begin(), flood.end()), GTandrelCoder::jsonLZMA);
    ASSERT_EQ(payload.coder, GTandrelCoder::jsonLZMA);
    controller.send(datagramBytes("scan", payload.coder, payload.bytes), addressOf(*endpoint));
    const std::string scan = "Gtandrel scan ";
    controller.send(Bytes(scan.begin(), scan.end()), addressOf(*endpoint));
    deliver(*endpoint, 2);

    EXPECT_EQ(controller.drain().size(), 2u);
}

// A valid "state-update" naming fifty thousand screens this player does not have before its own, in
// one datagram: from the followed controller it weighs what its one local state weighs, and a scan
// after it is answered. A controller sends each machine its own screens' states only: from a stranger,
// whose first screens are none of this player's, it is refused at a glance.
TEST_F(GatewayEndpointTest, StatesForScreensThePlayerLacksCostNothingOnceSkipped) {
    GTandrelConfiguration limited = configuration();
    limited.limits.queuedBytes = 64 << 10;
    auto endpoint = GTandrel::create(limited, services());
    RecordingServerDelegate server;
    endpoint->setServerDelegate(&server);
    endpoint->setLocalPlayers({"A1"});
    PeerSocket controller, stranger("127.0.0.3");
    GScreenState first;
    first.slideNumber = 1;
    first.seqrealm = 7;
    first.seqclock = 1;
    controller.send("state-update", Coding<ScreenStates>::encode(ScreenStates{{"A1", first}}),
                    addressOf(*endpoint));
    deliver(*endpoint);
    ASSERT_TRUE(endpoint->follows(controller.address()));
    controller.drain();
    server.states.clear();

    const GScreenState mine = samples::screenState(2);
    const std::string text = samples::manyScreensStateUpdate(50'000, "A1", mine);
    const Bytes payload = compress(CompressionAlgorithm::lzma, Bytes(text.begin(), text.end()));
    const Bytes datagram = datagramBytes("state-update", GTandrelCoder::jsonLZMA, payload);
    ASSERT_LE(datagram.size(), maximumDatagramBytes);
    stranger.send(datagram, addressOf(*endpoint));
    controller.send(datagram, addressOf(*endpoint));
    controller.send(datagram, addressOf(*endpoint));
    const std::string scan = "Gtandrel scan ";
    controller.send(Bytes(scan.begin(), scan.end()), addressOf(*endpoint));
    deliver(*endpoint, 3);

    ASSERT_EQ(server.states.size(), 2u);
    for (const auto& received : server.states) {
        EXPECT_EQ(received.playerID, "A1");
        EXPECT_EQ(received.state, mine);
    }
    EXPECT_EQ(controller.drain().size(), 3u);
    EXPECT_TRUE(stranger.drain().empty());
}

// A few hundred bytes of xz holding a property list whose shared objects read as ten million
// nodes: dropped for what it would decode to, long before it is built, and the next scan answered.
TEST_F(GatewayEndpointTest, SmallDatagramOfSharedObjectsIsRefusedBeforeItExpands) {
    auto endpoint = makeEndpoint();
    RecordingServerDelegate server;
    endpoint->setServerDelegate(&server);
    endpoint->setLocalPlayers({"A1"});
    PeerSocket controller;
    const Bytes list = testing::expandingBinaryPlist("A1", 160'000, 64);
    const Bytes payload = compress(CompressionAlgorithm::lzma, Bytes(list.begin() + 6, list.end()));
    ASSERT_LT(payload.size(), 1'000u);

    std::mutex logMutex;
    std::vector<std::string> log;
    auto previous = setLogSink([&](std::string_view line) {
        std::lock_guard lock(logMutex);
        log.emplace_back(line);
    });
    controller.send(datagramBytes("state-update", GTandrelCoder::plistLZMA, payload), addressOf(*endpoint));
    const std::string scan = "Gtandrel scan ";
    controller.send(Bytes(scan.begin(), scan.end()), addressOf(*endpoint));
    deliver(*endpoint);
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(logMutex);
        return !log.empty();
    }));
    setLogSink(previous);

    EXPECT_TRUE(server.states.empty());
    EXPECT_EQ(controller.drain().size(), 1u);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Error processing state-update: The binary property list is damaged: its shared "
                          "objects expand past the size limit."),
              std::string::npos)
        << log[0];
}

// A peer that keeps sending payloads the budget refuses is not heard for a while (not even its
// scans), while other peers are; once its work is forgiven it is heard again.
TEST_F(GatewayEndpointTest, APeerWhoseNoticesCostMuchIsNotHeardUntilForgiven) {
    // An allowance of half an announcement decompressed to the notices' bound: the costly one is
    // refused where the allowance ends, and charged all of it.
    auto settings = configuration();
    settings.limits.noticeWorkAllowance = mostDecompressedNoticeBytes / 2;
    auto endpoint = GTandrel::create(settings, services());
    ASSERT_TRUE(endpoint);
    RecordingServerDelegate server;
    endpoint->setServerDelegate(&server);
    endpoint->setLocalPlayers({"A1"});
    PeerSocket controller, attacker("127.0.0.2");
    // A valid announcement padded with blanks to nearly the bound, a few kilobytes of xz.
    std::string text = jsonText(Coding<GNodeInfo>::encode(GNodeInfo{.name = "Neighbour", .guid = "N1"}));
    text.insert(1, std::string(mostDecompressedNoticeBytes - 4096, ' '));
    const Bytes costly = datagramBytes("ann", GTandrelCoder::jsonLZMA,
                                       compress(CompressionAlgorithm::lzma, Bytes(text.begin(), text.end())));
    const std::string scanText = "Gtandrel scan ";
    const Bytes scan(scanText.begin(), scanText.end());
    auto previous = setLogSink([](std::string_view) {});
    attacker.send(costly, addressOf(*endpoint));
    attacker.send(scan, addressOf(*endpoint));
    controller.send(scan, addressOf(*endpoint));
    deliver(*endpoint); // the controller's scan
    EXPECT_EQ(attacker.drain().size(), 0u);
    EXPECT_EQ(controller.drain().size(), 1u);

    main.clock.advance(CostlySenders::forgivenIn);
    attacker.send(scan, addressOf(*endpoint));
    deliver(*endpoint);
    setLogSink(previous);
    EXPECT_EQ(attacker.drain().size(), 1u);
}

// Once the player follows a controller, a costly state from anyone else, sent from the
// controller's own address on another port, gives way the moment the controller's next state
// arrives: that one is taken, and the costly one is stopped rather than decoded to its bound.
TEST_F(GatewayEndpointTest, AStrangersCostlyStateGivesWayToTheFollowedController) {
    auto settings = configuration();
    settings.limits.strangersStateWorkAllowance = mostDecodedPayloadBytes;
    auto endpoint = GTandrel::create(settings, services());
    RecordingServerDelegate server;
    endpoint->setServerDelegate(&server);
    endpoint->setLocalPlayers({"A1"});
    PeerSocket controller, forger("127.0.0.1");
    auto cue = [&](std::int64_t slide) {
        GMultiScreenState group;
        group.ids = {{endpoint->guid(), {"A1"}}};
        group.state.seqrealm = 7;
        group.state.seqclock = double(slide);
        group.state.slideNumber = slide;
        return Coding<std::vector<GMultiScreenState>>::encode({group});
    };
    controller.send("set-state", cue(1), addressOf(*endpoint));
    deliver(*endpoint);
    ASSERT_EQ(server.states.size(), 1u);

    std::string empties = "[{}";
    for (int object = 1; object < 7'000'000; ++object)
        empties += ",{}";
    empties += "]";
    std::mutex logMutex;
    std::vector<std::string> log;
    auto previous = setLogSink([&](std::string_view line) {
        std::lock_guard lock(logMutex);
        log.emplace_back(line);
    });
    forger.send(datagramBytes("set-state", GTandrelCoder::jsonLZMA,
                              compress(CompressionAlgorithm::lzma, Bytes(empties.begin(), empties.end()))),
                addressOf(*endpoint));
    // The costly decode is under way once it draws on the pool.
    EXPECT_TRUE(eventually([] { return payloadDecodingPool().inUse() > 0; }));
    controller.send("set-state", cue(2), addressOf(*endpoint));
    deliver(*endpoint);
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(logMutex);
        return !log.empty();
    }));
    setLogSink(previous);

    ASSERT_EQ(server.states.size(), 2u);
    EXPECT_EQ(server.states[1].state.slideNumber, 2);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Error processing set-state: Decoding was stopped."), std::string::npos) << log[0];
}

// The controller followed is the one whose stamped states the players take: a sender of stamped
// states the players refuse (of another realm, or behind or far ahead of the followed clock) does
// not take its turn, however its states look.
TEST_F(GatewayEndpointTest, OnlyTheSenderOfATakenStampedStateIsFollowed) {
    auto endpoint = makeEndpoint();
    RecordingServerDelegate server;
    // The players take realm 7's stamps above 4 only.
    server.takes = [](const GScreenState& state) {
        return !state.seqclock || (state.seqrealm == 7 && *state.seqclock > 4);
    };
    endpoint->setServerDelegate(&server);
    endpoint->setLocalPlayers({"A1"});
    PeerSocket controller, forger("127.0.0.1"), bystander("127.0.0.2");
    auto stamped = [&](std::optional<std::int64_t> realm, double clock, const std::string& node) {
        GMultiScreenState group;
        group.ids = {{node, {"A1"}}};
        group.state.seqrealm = realm;
        group.state.seqclock = clock;
        return Coding<std::vector<GMultiScreenState>>::encode({group});
    };
    controller.send("set-state", stamped(7, 5, endpoint->guid()), addressOf(*endpoint));
    forger.send("set-state", stamped(9, 5, endpoint->guid()), addressOf(*endpoint));
    bystander.send("set-state", stamped(7, 5, "ANOTHERNODE"), addressOf(*endpoint));
    deliver(*endpoint, 3);
    EXPECT_TRUE(endpoint->follows(controller.address()));

    forger.send("set-state", stamped(7, 1, endpoint->guid()), addressOf(*endpoint));
    deliver(*endpoint);
    EXPECT_TRUE(endpoint->follows(controller.address())) << "a refused stamp of the followed realm";
    forger.send("set-state", stamped(std::nullopt, 5, endpoint->guid()), addressOf(*endpoint));
    deliver(*endpoint);
    EXPECT_TRUE(endpoint->follows(controller.address())) << "an unstamped state is no claim";
    forger.send("set-state", stamped(7, 6, endpoint->guid()), addressOf(*endpoint));
    deliver(*endpoint);
    EXPECT_TRUE(endpoint->follows(forger.address())) << "a stamped state taken";
}

// A realm without a clock is the followed controller's cue broadcast only when it comes from it:
// from anyone else, at any port of its host or another host, the realm is read from the player's
// announcements and proves nothing, so the state is handed on without it.
TEST_F(GatewayEndpointTest, ARealmWithoutAClockIsHandedOnOnlyFromTheFollowedController) {
    auto endpoint = makeEndpoint();
    RecordingServerDelegate server;
    endpoint->setServerDelegate(&server);
    endpoint->setLocalPlayers({"A1"});
    PeerSocket controller, otherPort("127.0.0.1"), otherHost("127.0.0.2");
    auto realmed = [&](std::optional<double> clock) {
        GScreenState state;
        state.seqrealm = 7;
        state.seqclock = clock;
        return Coding<std::vector<GMultiScreenState>>::encode(
            {GMultiScreenState{{{endpoint->guid(), {"A1"}}}, state}});
    };
    controller.send("set-state", realmed(5), addressOf(*endpoint));
    deliver(*endpoint);
    ASSERT_TRUE(endpoint->follows(controller.address()));
    for (const PeerSocket* sender : {&otherPort, &otherHost, &controller}) {
        server.states.clear();
        sender->send("set-state", realmed(std::nullopt), addressOf(*endpoint));
        deliver(*endpoint);
        ASSERT_EQ(server.states.size(), 1u);
        EXPECT_EQ(server.states[0].state.seqrealm.has_value(), sender == &controller)
            << sender->address().debugDescription();
    }
}

// A flood of malformed states logs its first error, then the number of the others with the next
// error logged once a second has passed. The flood comes from many ports, so that each datagram
// is decoded (of one sender's, only the newest waiting is), and a valid state sent after it shows
// when all of them have been: states are decoded in the order their senders arrived.
TEST_F(GatewayEndpointTest, AFloodOfMalformedStatesLogsAFewLinesWithTheirCount) {
    auto endpoint = makeEndpoint();
    RecordingServerDelegate server;
    endpoint->setServerDelegate(&server);
    endpoint->setLocalPlayers({"A1"});
    const std::string malformed = "Gtandrel state-update {\"A1\":";
    std::mutex logMutex;
    std::vector<std::string> log;
    auto previous = setLogSink([&](std::string_view line) {
        std::lock_guard lock(logMutex);
        log.emplace_back(line);
    });
    std::vector<std::unique_ptr<PeerSocket>> flooders;
    for (int i = 0; i < 50; ++i) {
        flooders.push_back(std::make_unique<PeerSocket>());
        flooders.back()->send(Bytes(malformed.begin(), malformed.end()), addressOf(*endpoint));
    }
    PeerSocket controller;
    controller.send("state-update", Coding<ScreenStates>::encode(samples::stateUpdate(1)),
                    addressOf(*endpoint));
    deliver(*endpoint);
    main.clock.advance(1s);
    flooders.front()->send(Bytes(malformed.begin(), malformed.end()), addressOf(*endpoint));
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(logMutex);
        return log.size() >= 3;
    }));
    setLogSink(previous);

    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0].find("Error processing state-update"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find(".gtandrelReceive: … and 49 more like it"), std::string::npos) << log[1];
    EXPECT_NE(log[2].find("Error processing state-update"), std::string::npos) << log[2];
}

TEST_F(GatewayEndpointTest, ReceiveQueueAndSubscriberListAreBounded) {
    GTandrelConfiguration limited = configuration();
    limited.limits.queuedMessages = 3;
    limited.limits.subscribers = 1;
    auto endpoint = GTandrel::create(limited, services());
    RecordingServerDelegate server;
    endpoint->setServerDelegate(&server);
    PeerSocket first, second;

    std::vector<bool> taken;
    for (int i = 0; i < 5; ++i)
        taken.push_back(endpoint->enqueue(GTandrelMessage{GTandrelMessage::Sub{}},
                                          i < 2 ? first.address() : second.address()));
    // The second sender's later subscriptions take the places of its earlier ones.
    EXPECT_EQ(taken, (std::vector<bool>{true, true, true, true, true}));
    EXPECT_EQ(endpoint->queuedMessageCount(), 3u);
    main.queue.runOneTurn();
    EXPECT_EQ(endpoint->subscriberCount(), 1u);
    EXPECT_EQ(first.drain().size(), 2u);
    // Refused as a subscriber, still answered.
    EXPECT_EQ(second.drain().size(), 1u);
    endpoint->announceToSubscribers();
    EXPECT_EQ(first.drain().size(), 1u);
    EXPECT_TRUE(second.drain().empty());
}

// A player whose main thread is busy: what the listener hands over as the datagrams come in
// waits in a receive queue of a few places, with a subscribed controller among the senders.
class BusyMainThreadTest : public GatewayEndpointTest {
protected:
    void open(std::size_t queuedMessages) {
        GTandrelConfiguration limited = configuration();
        limited.limits.queuedMessages = queuedMessages;
        endpoint = GTandrel::create(limited, services());
        endpoint->setServerDelegate(&server);
        controller.send("sub", subscription(1), addressOf(*endpoint));
        deliver(*endpoint);
        ASSERT_EQ(endpoint->subscriberCount(), 1u);
    }
    // A state of the player's screen; stamped with a clock, it is one of the controller's pushes.
    static GTandrelMessage slide(std::int64_t number, std::optional<double> clock = std::nullopt) {
        GTandrelMessage::StateUpdate update;
        GScreenState& state = update.states["A1"];
        state.slideNumber = number;
        state.seqclock = clock;
        state.seqrealm = clock ? std::optional<std::int64_t>(7) : std::nullopt;
        return GTandrelMessage{std::move(update)};
    }

    RecordingServerDelegate server;
    PeerSocket controller, other;
    std::unique_ptr<GTandrel> endpoint;
};

// A flood from another port fills the receive queue: the states of the subscribed controller
// still get their turn, in their order.
TEST_F(BusyMainThreadTest, AFloodFromAnotherPortLeavesTheSubscribedControllerItsTurn) {
    open(16);
    for (std::int64_t cue : {2, 3}) {
        for (int flood = 0; flood < 1000; ++flood)
            endpoint->enqueue(slide(99), other.address());
        EXPECT_TRUE(endpoint->enqueue(slide(cue), controller.address()));
    }
    main.queue.runOneTurn();
    std::vector<std::int64_t> fromController;
    for (const auto& received : server.states)
        if (received.state.slideNumber != 99)
            fromController.push_back(*received.state.slideNumber);
    EXPECT_EQ(fromController, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(server.states.size(), 16u) << "the flood kept the rest of the queue";
}

// The controller's pushes pile up beyond the queue's bound among a stranger's notices: once the
// main thread runs, the controller's newest state is the last one taken, whatever gave way.
TEST_F(BusyMainThreadTest, TheControllersNewestStateIsTakenWhateverGaveWay) {
    open(8);
    for (std::int64_t clock = 1; clock <= 100; ++clock) {
        endpoint->enqueue(slide(clock, double(clock)), controller.address());
        endpoint->enqueue(GTandrelMessage{GTandrelMessage::Scan{}}, other.address());
    }
    main.queue.runOneTurn();
    ASSERT_FALSE(server.states.empty());
    EXPECT_EQ(server.states.back().state.seqclock, 100.0);
    EXPECT_EQ(server.states.size(), 8u) << "the controller's newest fill the queue";
}

TEST_F(GatewayEndpointTest, PostedMessageJoinsTheReceivePathWhileTheRouteHasTheEndpoint) {
    auto endpoint = makeEndpoint(true);
    RecordingClientDelegate directory;
    endpoint->setClientDelegate(&directory);
    std::string body = jsonText(Coding<GNodeInfo>::encode(GNodeInfo{.name = "Over HTTP", .guid = "P9"}));
    const GatewayHTTPCommand post{"POST", "ann", "application/json", body, "::ffff:10.1.2.3"};
    GatewayHTTPRoute route;
    EXPECT_EQ(route.handle(post).status, 404);
    route.setGateway(endpoint.get());
    EXPECT_EQ(route.handle(post).status, 200);
    main.queue.runOneTurn();
    EXPECT_EQ(directory.events, (std::vector<std::string>{"will", "ann Over HTTP", "did"}));
    EXPECT_EQ(directory.servers[0].endpoint, endpointBytes(Recipient("10.1.2.3", 48184)));
    route.setGateway(nullptr);
    EXPECT_EQ(route.handle(post).status, 404);
}

// Posts are held to the same: a sender whose posts cost its allowance of work is answered 429
// unread, however its address is written, until that work is forgiven.
TEST_F(GatewayEndpointTest, PostsOfAPeerRepeatingRefusedPayloadsAreRefusedUnreadUntilForgiven) {
    auto endpoint = makeEndpoint(true);
    GatewayHTTPRoute route(mostDecodedNoticeBytes);
    route.setGateway(endpoint.get());
    std::string costly = "[{}";
    for (int object = 0; object < 200'000; ++object)
        costly += ",{}";
    costly += "]";
    const std::string valid =
        jsonText(Coding<GNodeInfo>::encode(GNodeInfo{.name = "Over HTTP", .guid = "P9"}));
    auto post = [&](const std::string& body, const char* type, const char* from) {
        return route.handle(GatewayHTTPCommand{"POST", "ann", type, body, from}).status;
    };
    auto previous = setLogSink([](std::string_view) {});
    // Cut where its allowance ended, and refused for it.
    EXPECT_EQ(post(costly, "application/json", "::ffff:10.1.2.4"), 429);
    EXPECT_EQ(post(valid, "application/json", "10.1.2.4"), 429);
    EXPECT_EQ(post(valid, "application/json", "10.1.2.5"), 200);
    main.clock.advance(CostlySenders::forgivenIn);
    EXPECT_EQ(post(valid, "application/json", "10.1.2.4"), 200);

    // The controller the endpoint follows is decoded whatever it has cost.
    RecordingServerDelegate server;
    endpoint->setServerDelegate(&server);
    endpoint->setLocalPlayers({"A1"});
    GMultiScreenState stamped;
    stamped.ids = {{endpoint->guid(), {"A1"}}};
    stamped.state.seqrealm = 7;
    stamped.state.seqclock = 1;
    const std::string cue = jsonText(Coding<std::vector<GMultiScreenState>>::encode({stamped}));
    EXPECT_EQ(
        route.handle(GatewayHTTPCommand{"POST", "set-state", "application/json", cue, "10.1.2.6"}).status,
        200);
    main.queue.runOneTurn();
    EXPECT_EQ(post(costly, "application/json", "10.1.2.6"), 400);
    EXPECT_EQ(post(costly, "application/json", "10.1.2.6"), 400);
    setLogSink(previous);
    route.setGateway(nullptr);
}

TEST_F(GatewayEndpointTest, BackgroundSendsCarryScansAndSubscriptions) {
    PeerSocket player;
    GTandrelConfiguration background = configuration(player.address().port());
    background.sending = SendQueue::Mode::background;
    GTandrelServices controllerServices = services(true);
    std::string scannedTo;
    controllerServices.mediaSource = [&scannedTo](const std::string& to) {
        scannedTo = to;
        return std::optional<std::string>("http://controller:48184/");
    };
    auto endpoint = GTandrel::create(background, controllerServices);
    RecordingClientDelegate directory;
    directory.defaults = PlaybackDefaults{.timeout = 30};
    endpoint->setClientDelegate(&directory);

    endpoint->sendScan();
    endpoint->sendSubscribe(player.address());
    auto scan = player.receive();
    ASSERT_TRUE(scan);
    auto scanMessage = parseDatagram(*scan);
    ASSERT_TRUE(scanMessage);
    EXPECT_EQ(std::get<GTandrelMessage::Scan>(scanMessage->payload).info->lorvaneSource,
              "http://controller:48184/");
    EXPECT_EQ(scannedTo, "127.0.0.1") << "the source is asked for the address the scan goes to";
    auto sub = player.receive();
    ASSERT_TRUE(sub);
    auto subMessage = parseDatagram(*sub);
    ASSERT_TRUE(subMessage);
    const auto& info = *std::get<GTandrelMessage::Sub>(subMessage->payload).info;
    EXPECT_EQ(info.mediaBase, "http:///media/");
    EXPECT_EQ(info.defaults->timeout, 30);
    EXPECT_DOUBLE_EQ(*info.mediaTime, 1.0); // the fake clock's start
}

// Holds the send thread in the first post it makes until the test lets it go.
class HeldPoster final : public HTTPPoster {
public:
    std::latch entered{1};
    std::latch released{1};
    void post(HTTPPostRequest, HTTPPostCompletion completion) override {
        entered.count_down();
        released.wait();
        completion(200);
    }
};

GScreenState onSlide(std::int64_t slide) {
    GScreenState state;
    state.slideNumber = slide;
    return state;
}

// A controller endpoint sending in the background, whose send thread the test holds.
class HeldSendsTest : public GatewayEndpointTest {
protected:
    PeerSocket player;
    HeldPoster held;
    std::unique_ptr<GTandrel> endpoint;
    std::mutex logMutex;
    std::vector<std::string> log;
    LogSink previousSink;

    void SetUp() override {
        GTandrelConfiguration background = configuration(player.address().port());
        background.sending = SendQueue::Mode::background;
        background.limits.pendingSends = 8;
        GTandrelServices controller = services(true);
        controller.poster = &held;
        endpoint = GTandrel::create(background, controller);
        ASSERT_TRUE(endpoint);
        previousSink = setLogSink([this](std::string_view line) {
            std::lock_guard lock(logMutex);
            log.emplace_back(line);
        });
        endpoint->send(largeScan(16'000), Recipient("10.0.0.7", 44188));
        held.entered.wait();
    }
    void TearDown() override {
        held.released.count_down();
        endpoint.reset();
        setLogSink(previousSink);
    }
    std::size_t droppedSends() {
        std::lock_guard lock(logMutex);
        return std::size_t(std::count_if(log.begin(), log.end(), [](const std::string& line) {
            return line.find("Too many sends pending") != std::string::npos;
        }));
    }
    std::optional<GTandrelMessage> next() {
        auto datagram = player.receive();
        return datagram ? parseDatagram(*datagram) : std::nullopt;
    }
};

TEST_F(HeldSendsTest, PushesWaitingForTheSendThreadLeaveOnceWithEachScreensNewestState) {
    const Recipient broadcast("127.0.0.1", player.address().port());
    // Far more pushes than the send queue holds: each joins the one waiting for its peer.
    for (std::int64_t slide = 1; slide <= 100; ++slide) {
        endpoint->sendSetState({GMultiScreenState{{{"P1", {"A1", "A2"}}}, onSlide(slide)}}, broadcast);
        ScreenStates update{{"A1", onSlide(slide)}};
        if (slide == 1)
            update["B1"] = onSlide(7); // named once: still sent with A1's newest
        endpoint->sendStateUpdate(std::move(update), player.address());
    }
    endpoint->sendSetState({GMultiScreenState{{{"P1", {"A2"}}}, onSlide(3)}}, broadcast);
    endpoint->sendScan(); // what the queue took after the pushes
    held.released.count_down();

    auto setState = next();
    ASSERT_TRUE(setState);
    const auto& groups = std::get<GTandrelMessage::SetState>(setState->payload).states;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].ids, (std::map<std::string, std::set<std::string>>{{"P1", {"A1"}}}));
    EXPECT_EQ(groups[0].state.slideNumber, 100);
    EXPECT_EQ(groups[1].ids, (std::map<std::string, std::set<std::string>>{{"P1", {"A2"}}}));
    EXPECT_EQ(groups[1].state.slideNumber, 3);
    auto update = next();
    ASSERT_TRUE(update);
    const auto& states = std::get<GTandrelMessage::StateUpdate>(update->payload).states;
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states.at("A1").slideNumber, 100);
    EXPECT_EQ(states.at("B1").slideNumber, 7);
    auto scan = next();
    ASSERT_TRUE(scan);
    EXPECT_TRUE(std::holds_alternative<GTandrelMessage::Scan>(scan->payload));
    EXPECT_EQ(droppedSends(), 0u);
}

TEST_F(HeldSendsTest, PeersBeyondTheQueuesBoundAreDroppedAndReachedByTheirNextPush) {
    // Eight places beside the held send: the ninth peer and later find the queue full.
    for (std::uint16_t peer = 0; peer < 20; ++peer)
        endpoint->sendStateUpdate({{"A1", onSlide(1)}}, Recipient("127.0.0.2", std::uint16_t(40'000 + peer)));
    EXPECT_EQ(droppedSends(), 12u);
    endpoint->sendStateUpdate({{"A1", onSlide(2)}}, player.address());
    EXPECT_EQ(droppedSends(), 13u);
    held.released.count_down();
    // Once the queue has room, the dropped peer's next push is queued, not taken for waiting.
    EXPECT_TRUE(eventually([&] {
        endpoint->sendStateUpdate({{"A1", onSlide(3)}}, player.address());
        return player.receiveNow().has_value();
    }));
}

TEST_F(GatewayEndpointTest, AFailingSendIsLoggedOnceUntilSendingWorksAgain) {
    auto endpoint = makeEndpoint();
    PeerSocket peer;
    const std::vector<std::uint8_t> datagram = {1, 2, 3};
    std::vector<std::string> log;
    auto previous = setLogSink([&](std::string_view line) { log.emplace_back(line); });
    for (int repeat = 0; repeat < 3; ++repeat)
        endpoint->sendDatagram(datagram, Recipient("127.0.0.1", 0)); // refused by the system
    endpoint->sendDatagram(datagram, peer.address());
    endpoint->sendDatagram(datagram, peer.address());
    endpoint->sendDatagram(datagram, Recipient("127.0.0.1", 0));
    setLogSink(previous);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0].find("Unable to send data,"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("Sending data again"), std::string::npos) << log[1];
    EXPECT_NE(log[2].find("Unable to send data,"), std::string::npos) << log[2];
}

TEST_F(GatewayEndpointTest, ClosedEndpointLogsItsSends) {
    auto endpoint = makeEndpoint();
    endpoint->close();
    std::vector<std::string> log;
    auto previous = setLogSink([&](std::string_view line) { log.emplace_back(line); });
    endpoint->announce(Recipient("127.0.0.1", 9));
    setLogSink(previous);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Unable to send data, no socket"), std::string::npos);
}

// A controller's linked screens answer each cue with an announcement, 50 at once in a large show:
// they are no strangers, and none is refused for what strangers owe, however many come. A peer the
// controller never pushed to is still a stranger.
TEST_F(GatewayEndpointTest, TheLinkedScreensAnnouncementsAreChargedToNoStranger) {
    auto settings = configuration();
    settings.limits.strangersNoticeWorkAllowance = 128 << 10;
    auto endpoint = GTandrel::create(settings, services(true));
    RecordingClientDelegate client;
    endpoint->setClientDelegate(&client);
    std::vector<std::unique_ptr<PeerSocket>> screens;
    for (int screen = 1; screen <= 20; ++screen) {
        screens.push_back(std::make_unique<PeerSocket>(("127.0.4." + std::to_string(screen)).c_str()));
        endpoint->sendStateUpdate({{"A1", GScreenState{}}}, screens.back()->address());
    }
    std::mutex logMutex;
    std::vector<std::string> log;
    auto previous = setLogSink([&](std::string_view line) {
        std::lock_guard lock(logMutex);
        log.emplace_back(line);
    });
    // Each announcement costs some 40 KiB to decode: four of each screen's pass a stranger's share.
    const Json node = Coding<GNodeInfo>::encode(GNodeInfo{.name = std::string(20'000, 'n'), .guid = "N"});
    for (int cue = 0; cue < 4; ++cue)
        for (const auto& screen : screens)
            screen->send("ann", node, addressOf(*endpoint));
    EXPECT_TRUE(eventually(main.queue, [&] { return client.servers.size() == 80; })) << client.servers.size();
    setLogSink(previous);
    for (const std::string& line : log)
        EXPECT_EQ(line.find("Error processing ann"), std::string::npos) << line;
}

} // namespace
} // namespace tandrel::testing

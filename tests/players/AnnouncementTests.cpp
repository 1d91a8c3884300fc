// Announcements merged into the directory: what counts as a change, when the round robin starts
// again, one notification per received batch, which node a shared screen maps to, and peers that
// announce too much, too often or nonsense.
#include "DirectoryFixture.h"
#include "model/foundation/SystemLog.h"

#include <mutex>

namespace tandrel::testing {
namespace {

class AnnouncementTest : public DirectoryTest {
protected:
    AnnouncementTest() {
        directory->start();
        previousSink = setLogSink([this](std::string_view line) {
            std::lock_guard lock(logMutex);
            log.emplace_back(line);
        });
    }
    ~AnnouncementTest() override { setLogSink(previousSink); }

    std::size_t subsTo(const PeerSocket& peer) {
        return payloadsOf<GTandrelMessage::Sub>(peer.drain()).size();
    }

    std::size_t notifications = 0;
    ScopedObserver observer{std::string(PlayerDirectory::serversDidChangeNotification),
                            static_cast<PlayerDirectory*>(directory.get()),
                            [this](const Notification&) { ++notifications; }};
    LogSink previousSink;
    std::mutex logMutex;
    std::vector<std::string> log;
    PeerSocket machineOne{"127.0.0.2"};
    PeerSocket machineTwo{"127.0.0.3"};
};

TEST_F(AnnouncementTest, IdenticalAnnouncementChangesNothingYetAnswersThePollAndReachesThePlayers) {
    auto player = addPlayer("Left", "A", "P1");
    directory->setScene(scene);
    GNodeInfo announced = node("One", "P1", {"A"});
    announced.screens.begin().value().isLoading = true;
    announce(machineOne, announced); // links the player, which starts afresh with its screen
    EXPECT_EQ(notifications, 1u);
    ASSERT_EQ(player->server(), announcedServer(machineOne.address(), "One"));
    ASSERT_FALSE(player->isLoading());
    main.clock.advance(Seconds(2.9));
    ASSERT_EQ(directory->pingsForServer().size(), 1u);

    // Reports without stamp are skipped once after each push of the player; none is in flight here.
    player->setSkipNextEphemeralStateUpdate(false);
    announce(machineOne, announced);
    EXPECT_EQ(notifications, 1u);
    EXPECT_TRUE(directory->pingsForServer().empty());
    EXPECT_TRUE(player->isLoading()) << "the screen record still reaches the player";
}

TEST_F(AnnouncementTest, ChangedScreenStateReplacesTheNodeWithoutRestartingTheRoundRobin) {
    announce(machineOne, node("One", "P1", {"A"}));
    announce(machineTwo, node("Two", "P2", {"A"}));
    ASSERT_EQ(notifications, 2u);
    main.clock.advance(Seconds(1.45)); // one "sub" every 1.45 s, machine one first
    EXPECT_EQ(subsTo(machineOne), 1u);
    main.clock.advance(Seconds(0.5));

    GNodeInfo playing = node("One", "P1", {"A"});
    playing.screens.begin().value().playing = true;
    announce(machineOne, playing);
    EXPECT_EQ(notifications, 3u);
    EXPECT_EQ(directory->servers().at("127.0.0.2").nodeInfo, playing);
    main.clock.advance(Seconds(0.95));
    EXPECT_EQ(subsTo(machineTwo), 1u) << "the round robin goes on, on the same beat";
    EXPECT_EQ(subsTo(machineOne), 0u);
}

TEST_F(AnnouncementTest, AddedScreenRestartsTheRoundRobinFromTheAnnouncement) {
    announce(machineOne, node("One", "P1", {"A"}));
    announce(machineTwo, node("Two", "P2", {"A"}));
    main.clock.advance(Seconds(1.45));
    EXPECT_EQ(subsTo(machineOne), 1u);
    main.clock.advance(Seconds(0.5));

    announce(machineOne, node("One", "P1", {"A", "B"}));
    EXPECT_EQ(directory->playersToServer().size(), 3u);
    main.clock.advance(Seconds(1.44));
    EXPECT_EQ(subsTo(machineTwo), 0u);
    main.clock.advance(Seconds(0.01));
    EXPECT_EQ(subsTo(machineOne), 1u) << "a changed directory is polled again from its start";
}

TEST_F(AnnouncementTest, ABatchOfAnnouncementsPostsOneNotification) {
    for (const auto* peer : {&machineOne, &machineTwo})
        peer->send("ann", Coding<GNodeInfo>::encode(node("Node", peer == &machineOne ? "P1" : "P2", {"A"})),
                   directoryAddress());
    deliver(*directory->client(), 2);
    EXPECT_EQ(directory->servers().size(), 2u);
    EXPECT_EQ(notifications, 1u);
}

TEST_F(AnnouncementTest, ScreenAnnouncedByTwoNodesMapsToTheLaterAndReachesItsPlayerFromBoth) {
    auto player = addPlayer("Left", "A", "P1");
    directory->setScene(scene);
    GNodeInfo first = node("One", "P1", {"A"});
    GNodeInfo second = node("Copy", "P1", {"A"}); // a node that took over the other's guid
    first.screens.begin().value().version = "1";
    second.screens.begin().value().version = "2";
    announce(machineOne, first);
    player->setSkipNextEphemeralStateUpdate(false);
    announce(machineTwo, second);
    EXPECT_EQ(directory->playersToServer().at("A@P1"), announcedServer(machineTwo.address(), "Copy"));
    EXPECT_EQ(player->data().version, "2");
    player->setSkipNextEphemeralStateUpdate(false);
    announce(machineOne, first);
    EXPECT_EQ(player->data().version, "1");
}

// ---- bad peers ------------------------------------------------------------------------------

TEST_F(AnnouncementTest, AnnouncementsBeyondTheBoundsAreRefusedAndLoggedOncePerBatch) {
    announce(machineOne, node("Real", "P1", {"A"}));
    // Past the bound on screens, yet within what an announcement may decode to (thousands are
    // refused while decoding, before the directory sees them).
    std::vector<std::string> many;
    for (int i = 0; i < 100; ++i)
        many.push_back("S" + std::to_string(i));
    // Past the bound on text, yet within what a notice may decompress to.
    GNodeInfo enormous = node("Huge", "P2", {"A"});
    enormous.name = std::string(1 << 18, 'x');
    GNodeInfo hostile[] = {node("Many", "P2", many), enormous, node("No guid", "", {"A"}),
                           node("Empty key", "P2", {""})};
    for (const auto& announced : hostile) {
        machineTwo.send("ann", Coding<GNodeInfo>::encode(announced), directoryAddress(),
                        GTandrelCoder::jsonLZFSE);
        deliver(*directory->client());
    }
    EXPECT_EQ(directory->servers().size(), 1u);
    EXPECT_EQ(notifications, 1u);
    std::lock_guard lock(logMutex);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_NE(log[0].find("127.0.0.3, which lists 100 screens, more than 64"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("bytes of text"), std::string::npos) << log[1];
    EXPECT_NE(log[2].find("names no node guid"), std::string::npos) << log[2];
    EXPECT_NE(log[3].find("a screen without key"), std::string::npos) << log[3];
}

TEST_F(AnnouncementTest, FloodFromTenThousandAddressesStaysBoundedAndTheRealPlayerIsStillServed) {
    auto player = addPlayer("Left", "A", "P1");
    directory->setScene(scene);
    announce(machineOne, node("Real", "P1", {"A"}));
    // In rounds the socket's buffer and the notice box's senders hold; every sender a loopback address
    // of its own.
    const Bytes flood = [] {
        Json payload = Coding<GNodeInfo>::encode(node("Flood", "F", {"A"}));
        EncodedPayload encoded = encodePayloadTree(payload, GTandrelCoder::json);
        return datagramBytes("ann", encoded.coder, encoded.bytes);
    }();
    const int perRound = 50;
    const int rounds = 10000 / perRound;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < perRound; ++i) {
            int n = round * perRound + i;
            std::string address = "127.1." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
            PeerSocket(address.c_str()).send(flood, directoryAddress());
        }
        deliver(*directory->client(), perRound);
    }
    const DirectoryLimits limits;
    EXPECT_EQ(directory->servers().size(), limits.servers);
    EXPECT_TRUE(directory->servers().contains("127.0.0.2"));
    EXPECT_EQ(player->server(), announcedServer(machineOne.address(), "Real"));
    {
        std::lock_guard lock(logMutex);
        EXPECT_GE(log.size(), 1u);
        EXPECT_LE(log.size(), std::size_t(rounds)) << "at most one line per batch";
    }
    main.clock.advance(Seconds(1.9));
    EXPECT_GE(subsTo(machineOne), 1u);

    // The flood's nodes never answer: they leave, and only so many are still called.
    for (int second = 0; second < 30; ++second) {
        main.clock.advance(Seconds(1));
        if (subsTo(machineOne) > 0)
            announce(machineOne, node("Real", "P1", {"A"}));
    }
    EXPECT_EQ(directory->servers().size(), 1u);
    EXPECT_LE(directory->disconnectedServers().size(), limits.disconnectedServers);
    EXPECT_EQ(player->server(), announcedServer(machineOne.address(), "Real"));
}

} // namespace
} // namespace tandrel::testing

// The playback server with recording players: merging and sequencing of received states, the
// announcement schedule over a loopback endpoint, subscribers, the screen report and the reset.
#include "GatewayEndpointFixture.h"
#include "RecordingLocalPlayer.h"
#include "model/Edition.h"
#include "model/foundation/SystemLog.h"
#include "runtime/PlaybackPersistence.h"
#include "runtime/PlaybackServer.h"
#include "runtime/StateResumption.h"
#include "support/Eventually.h"
#include "support/LoopbackPlaybackServer.h"
#include "support/PortHolder.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

using testing::PeerSocket;
using testing::RecordingLocalPlayer;

// Builds a state that carries only a slide number and, when given, the sequencing clock and realm.
// Every other field keeps its default, so a test that sets one more field (mute, trackID) can see
// whether it survives a merge or a resume.
GScreenState state(std::optional<std::int64_t> slideNumber, std::optional<double> clock = std::nullopt,
                   std::optional<std::int64_t> realm = std::nullopt) {
    GScreenState made;
    made.slideNumber = slideNumber;
    made.seqclock = clock;
    made.seqrealm = realm;
    return made;
}

// Each test starts with auto-resume on and the player edition. The tests reach the two recording
// players through the server as "Mac" (index 0) and "Mac#2" (index 1); any other ID, such as
// "Mac#7", matches no player.
class PlaybackServerTest : public ::testing::Test {
protected:
    PlaybackServerTest() {
        defaults.set(PlaybackPersistence::autoResumeSetting, true);
        Edition::setCurrent(Edition::Kind::player);
    }
    // The edition is set through a static call, so it outlives the test; the destructor puts the
    // controller edition back for whatever runs next.
    ~PlaybackServerTest() override { Edition::setCurrent(Edition::Kind::controller); }

    // The gateway is pointed at the fixture's controller socket, so that socket receives what the
    // server announces. Callers pass a gateway or HTTP port only to make the server bind one that
    // another socket already holds. Version, build, battery and video inputs set here are the
    // values the screen report must echo back. Players are added first, then second.
    std::unique_ptr<PlaybackServer> makeServer(std::uint16_t gatewayPort = 0, std::uint16_t httpPort = 0) {
        PlaybackServerConfiguration configuration =
            testing::loopbackPlaybackServer(controller.address().port());
        configuration.gateway.localPort = gatewayPort;
        configuration.httpPort = httpPort;
        PlaybackServerServices services;
        services.defaults = &defaults;
        services.persistence = &persistence;
        services.gateway.defaults = &defaults;
        services.gateway.environment = &environment;
        services.gateway.identity.appVersion = "2.5";
        services.gateway.identity.appBuild = "77";
        services.battery = [] { return GBatteryState{40, GBatteryState::State::charging}; };
        services.videoInputs = [] { return std::vector<std::string>{"F", "X/usb-1"}; };
        services.emptyMediaCache = [this] { ++mediaCacheEmptied; };
        auto server = std::make_unique<PlaybackServer>(configuration, services);
        server->addPlayer(first);
        server->addPlayer(second);
        return server;
    }
    // Announcements the controller's socket has received so far.
    std::size_t announcementsReceived() {
        // Only announcement payloads are counted. Each call drains the socket, so a call counts
        // only what arrived since the previous call. Callers that want a running total add the
        // results up.
        std::size_t count = 0;
        for (const auto& message : controller.drain())
            count += std::holds_alternative<GTandrelMessage::Ann>(message.payload);
        return count;
    }

    // Members are built in declaration order, so defaults and center exist before environment and
    // persistence take them.
    FakeMainThread main;
    TemporaryFolder staging;
    UserDefaults defaults;
    NotificationCenter center;
    PlaybackEnvironment environment{defaults, center};
    PlaybackPersistence persistence{staging.path(), defaults};
    PeerSocket controller;
    RecordingLocalPlayer first{0};
    RecordingLocalPlayer second{1};
    // Counts calls of the emptyMediaCache service; the reset test expects exactly one.
    int mediaCacheEmptied = 0;
};

TEST_F(PlaybackServerTest, StatesOfOneBatchMergePerPlayerIntoOneApplicationAndOneWrite) {
    auto server = makeServer();
    // Opens a batch: until applyCoalescedPlaybackState, received states are only collected.
    server->resetCoalescedPlaybackState();
    auto muted = state(2);
    muted.mute = true;
    server->receiveState(muted, "Mac", true, {});
    server->receiveState(state(3), "Mac", true, {});
    server->receiveState(state(1), "Mac#7", true, {}); // no such player
    server->receiveState(state(4), "Mac#2", true, {});
    EXPECT_TRUE(first.applied.empty()) << "nothing before the batch ends";
    // Trace for "Mac": muted(2) followed by state(3) gives slide 3 from the later state and mute
    // true from the earlier one, because state(3) carries no mute. Each player gets one
    // application.
    server->applyCoalescedPlaybackState();

    ASSERT_EQ(first.applied.size(), 1u);
    EXPECT_EQ(first.applied[0].slideNumber, 3);
    EXPECT_EQ(first.applied[0].mute, true);
    ASSERT_EQ(second.applied.size(), 1u);
    // The 10 ms persistence delay; the write itself finishes off the main thread, hence
    // eventually.
    main.clock.advance(Seconds(0.010));
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(persistence.fileOf("Mac#2")); }));
    EXPECT_EQ(persistence.state("Mac")->slideNumber, 3);
}

TEST_F(PlaybackServerTest, OutsideABatchStatesApplyAtOnceAndResumedOnesAreNotPersisted) {
    defaults.set(PlaybackPersistence::autoResumeSetting, false);
    auto server = makeServer();
    // States passed with false are applied but not handed to persistence.
    server->receiveState(state(2, 10, 5), "Mac", false, {});
    // This state repeats clock 10 in realm 5, so it is dropped: only slides 2 and 4 are applied.
    server->receiveState(state(3, 10, 5), "Mac", true, {}); // the same clock again
    server->receiveState(state(4, 11, 5), "Mac", false, {});
    ASSERT_EQ(first.applied.size(), 2u);
    EXPECT_EQ(first.applied[1].slideNumber, 4);
    EXPECT_FALSE(defaults.boolForKey(PlaybackPersistence::autoResumeSetting));
    // Persistence answers nothing while auto-resume is off. The setting goes back on so that
    // state() can show the persisted state is really empty, not just hidden.
    defaults.set(PlaybackPersistence::autoResumeSetting, true);
    EXPECT_FALSE(persistence.state("Mac")) << "resumed states are not written back";
}

// A cue or a mute pushed while the resume counts down, by the controller that pushed the resumed
// state or by a restarted one, lands on top of the resumed state instead of cancelling it. The
// player then announces the realm and clock of the state it shows, so that the controller sees it
// resumed; a controller restarted meanwhile still takes over at once.
TEST_F(PlaybackServerTest, APartialPushDuringTheResumeDelayAppliesOnTopOfTheResumedState) {
    // The realm of the push made during the countdown, and the clock the player must announce
    // afterwards.
    struct Case {
        const char* name;
        std::optional<double> clock; // of the push during the countdown; none: nothing pushed
        std::int64_t realm;
        double announcedClock;
    };
    for (const Case& c : {Case{"nothing pushed", std::nullopt, 1, 100}, Case{"same controller", 101, 1, 101},
                          Case{"restarted controller", 5, 2, 5}}) {
        SCOPED_TRACE(c.name);
        // Clears persistence so each case starts from only the state kept at 463: slide 5, track
        // "show", clock 100, realm 1.
        persistence.removeAll();
        GScreenState resumed = state(5, 100, 1);
        resumed.trackID = "show";
        persistence.update(resumed, "Mac"); // what the player kept before its restart
        first.applied.clear();
        auto server = makeServer();
        TimerHandle resumption = scheduleResumption(*server, persistence, "Mac", nullptr);

        // Halfway into nothing: the mute-only push (no slide number) arrives 0.5 s after the
        // resumption was scheduled.
        main.clock.advance(Seconds(0.5));
        if (c.clock) {
            GScreenState muted = state(std::nullopt, c.clock, c.realm);
            muted.mute = true;
            server->receiveState(muted, "Mac", true, {});
        }
        // Measured from 0.5 s, this runs past the end of the resume delay, so the resumption has
        // fired.
        main.clock.advance(Seconds(resumeDelaySeconds));

        // A push is applied at once, then the resumed state is applied with the push merged on
        // top. That makes two applications with a push and one without.
        ASSERT_EQ(first.applied.size(), c.clock ? 2u : 1u);
        EXPECT_EQ(first.applied.back().trackID, "show");
        EXPECT_EQ(first.applied.back().slideNumber, 5);
        EXPECT_EQ(first.applied.back().mute, c.clock ? std::optional(true) : std::nullopt);
        const auto announced = server->screenInfo(first);
        EXPECT_EQ(announced.seqrealm, c.realm);
        // Trace: with no push the resumed clock 100 is announced; the same controller's push
        // announces 101; a restarted controller in realm 2 announces its 5.
        EXPECT_EQ(announced.seqclock, c.announcedClock);
        EXPECT_EQ(server->screenInfo(second).seqclock, std::nullopt) << "nothing resumed there";
        if (!c.clock) {
            // Realm 9 at clock 3 is taken even though 3 is below the resumed clock 100.
            server->receiveState(state(7, 3, 9), "Mac", true, {});
            EXPECT_EQ(first.applied.back().slideNumber, 7) << "a restarted controller takes over";
        }
    }
}

TEST_F(PlaybackServerTest, ScreenReportAddsTheNodesSequencingProfileAndMachine) {
    auto server = makeServer();
    auto before = server->screenInfo(first);
    // Before any state, the realm reads 0 and no clock is reported.
    EXPECT_EQ(before.seqrealm, 0);
    EXPECT_FALSE(before.seqclock);
    server->receiveState(state(2, 42, 9), "Mac#2", true, {});
    auto info = server->screenInfo(second);
    // The number is the player's index: second was built with 1.
    EXPECT_EQ(info.number, 1);
    EXPECT_TRUE(info.local);
    EXPECT_EQ(info.name, "Stage");
    EXPECT_EQ(info.seqrealm, 9);
    EXPECT_EQ(info.seqclock, 42);
    EXPECT_EQ(info.profile, "macPlayer");
    EXPECT_EQ(info.capabilities, 7);
    EXPECT_EQ(info.version, "2.5");
    EXPECT_EQ(info.build, "77");
    EXPECT_EQ(info.content, ContentMode::transparent);
    EXPECT_FALSE(info.fillMode);
    EXPECT_EQ(info.battery, (GBatteryState{40, GBatteryState::State::charging}));
    EXPECT_EQ(info.temp, 0);
    EXPECT_EQ(info.vinputs, (std::vector<std::string>{"F", "X/usb-1"}));
    EXPECT_EQ(server->localScreens().size(), 2u);

    Edition::setCurrent(Edition::Kind::controller);
    // The profile is reported only under the player edition.
    EXPECT_FALSE(server->screenInfo(first).profile);
}

TEST_F(PlaybackServerTest, UnsubscribedPlayersBroadcastOnTheThinningSchedule) {
    defaults.set(PlaybackServer::remoteControlSetting, true);
    auto server = makeServer();
    ASSERT_TRUE(server->tandrel());
    ASSERT_TRUE(eventually([&] { return announcementsReceived() == 1; })) << "announced at once";
    // Twelve one-second ticks with no subscribers.
    for (int tick = 1; tick <= 12; ++tick)
        main.clock.advance(Seconds(1));
    EXPECT_EQ(server->broadcastCounter(), 12u);
    std::size_t received = 0;
    // Twelve ticks bring ten announcements beyond the first one, so the schedule skips some ticks.
    // The total accumulates because each call drains the socket.
    EXPECT_TRUE(eventually([&] { return (received += announcementsReceived()) == 10; })) << received;

    server->setSubscriberCount(1);
    main.clock.advance(Seconds(1));
    EXPECT_EQ(server->broadcastCounter(), 0u) << "the first tick with subscribers resets the count";
}

TEST_F(PlaybackServerTest, ChangesWhileSubscribedAnnounceOncePerTurn) {
    defaults.set(PlaybackServer::remoteControlSetting, true);
    auto server = makeServer();
    main.queue.drain();
    server->playbackStateDidChange();
    // With no subscribers, a change queues no announcement.
    EXPECT_EQ(main.queue.pendingTaskCount(), 0u) << "nobody to tell";

    server->setSubscriberCount(2);
    for (int change = 0; change < 5; ++change)
        server->playbackStateDidChange();
    // Five changes in one turn collapse into a single queued task.
    EXPECT_EQ(main.queue.pendingTaskCount(), 1u);
    main.queue.drain();
    server->playbackStateDidChange();
    EXPECT_EQ(main.queue.pendingTaskCount(), 1u) << "the next turn announces again";
}

// A controller killed: its subscription lapses 5 s after its last renewal. Its realm and seat stay
// until the takeover silence is over, so that a second controller (by datagram or by post, stamped
// or not) still waits, while the controller restarted at its seat is followed at once.
TEST_F(PlaybackServerTest, TheLastSubscriptionLapsingGivesNoRealmUp) {
    // The seat is the address the first controller sent from; otherPort stands for a second
    // controller.
    const Recipient seat("127.0.0.1", 48184);
    const Recipient otherPort("127.0.0.1", 50000);
    auto server = makeServer();
    server->setSubscriberCount(1);
    ASSERT_TRUE(server->receiveState(state(2, 100, 7), "Mac", true, seat));
    server->setSubscriberCount(0);
    EXPECT_FALSE(server->hasSubscribers());
    // Six seconds passes the 5 s lapse, but not the end of the takeover silence.
    main.clock.advance(Seconds(6));
    EXPECT_FALSE(server->receiveState(state(3, 200, 8), "Mac", true, otherPort)) << "a second one's datagram";
    EXPECT_FALSE(server->receiveState(state(3, 200, 8), "Mac", true, std::nullopt)) << "a second one's post";
    EXPECT_FALSE(server->receiveState(state(3), "Mac", true, otherPort)) << "an unstamped state";
    EXPECT_EQ(server->sequencing().realm(), 7);
    EXPECT_EQ(server->sequencing().clock("Mac"), 100) << "what the screen shows is still reported";
    EXPECT_TRUE(server->receiveState(state(4, 300, 9), "Mac", true, seat)) << "restarted at its seat";
    // Sixteen seconds in all; realm 8 from another port is now accepted. The applied states are 2,
    // 4 and 5, making three.
    main.clock.advance(Seconds(10));
    EXPECT_TRUE(server->receiveState(state(5, 400, 8), "Mac", true, otherPort)) << "once the silence is over";
    EXPECT_EQ(first.applied.size(), 3u);
}

TEST_F(PlaybackServerTest, ResetReturnsEveryPlayerToNothingAndForgetsPersistedStates) {
    auto server = makeServer();
    server->receiveState(state(2, 100, 7), "Mac", true, {});
    main.clock.advance(Seconds(0.010));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(persistence.fileOf("Mac")); }));
    // Both players are reset and the media cache emptied once each. The realm is cleared and the
    // persisted state forgotten at once, while the folder disappears later (hence eventually).
    server->resetPlaybackAndMediaCache();
    EXPECT_EQ(first.resets, 1);
    EXPECT_EQ(second.resets, 1);
    EXPECT_EQ(mediaCacheEmptied, 1);
    EXPECT_FALSE(server->sequencing().realm());
    EXPECT_FALSE(persistence.state("Mac"));
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(persistence.folder()); }));
    // Realm 9 at clock 1 is applied, since the reset left no realm to compare against.
    server->receiveState(state(3, 1, 9), "Mac", true, {});
    EXPECT_EQ(first.applied.size(), 2u) << "any realm after a reset";
}

// A port another process still holds (the old process of a restarted player) is tried again every
// few seconds until it opens, each change logged once and the port awaited told on the status page;
// what opened meanwhile serves, and the endpoint, once open, announces itself.
TEST_F(PlaybackServerTest, APortStillTakenIsTriedAgainUntilItOpens) {
    std::vector<std::string> log;
    // Keeps only lines about ports; the previous sink is restored after the loop.
    auto previousSink = setLogSink([&](std::string_view line) {
        if (line.find(" port ") != std::string_view::npos)
            log.emplace_back(line);
    });
    // The held port is given to the gateway (UDP) in one pass and to HTTP (TCP) in the other. Only
    // the endpoint on the held port stays closed.
    for (const auto port : {ListeningPorts::Port::gateway, ListeningPorts::Port::http}) {
        const bool gateway = port == ListeningPorts::Port::gateway;
        SCOPED_TRACE(gateway ? "gateway" : "HTTP");
        log.clear();
        // Takes a free port with the socket type the endpoint under test needs.
        auto holder = std::make_unique<PortHolder>(AF_INET, 0, gateway ? SOCK_DGRAM : SOCK_STREAM);
        ASSERT_TRUE(holder->holds());
        const std::uint16_t held = holder->port;
        defaults.set(PlaybackServer::remoteControlSetting, true);
        auto server = gateway ? makeServer(held, 0) : makeServer(0, held);

        EXPECT_EQ(server->tandrel() == nullptr, gateway);
        EXPECT_EQ(server->playerServer() == nullptr, !gateway);
        ASSERT_EQ(server->statusNotices().size(), 1u);
        // The status notice names the awaited port and its protocol.
        EXPECT_NE(server->statusNotices()[0].find(std::to_string(held) + (gateway ? " (UDP)" : " (TCP)")),
                  std::string::npos)
            << server->statusNotices()[0];
        // Ten seconds of retries must still log only the one warning.
        for (int second = 0; second < 10; ++second)
            main.clock.advance(Seconds(1));
        EXPECT_EQ(server->tandrel() == nullptr, gateway) << "still taken";
        ASSERT_EQ(log.size(), 1u) << "one line while it stays taken";
        EXPECT_NE(log[0].find("*** WARNING"), std::string::npos) << log[0];

        holder.reset();
        // Discards what arrived before the port opened, so the check at 627 sees only new
        // announcements.
        announcementsReceived();
        // One retry interval after the holder closes, both endpoints are open and the awaited port
        // is the one bound.
        main.clock.advance(ListeningPorts::retryInterval);
        ASSERT_TRUE(server->tandrel());
        ASSERT_TRUE(server->playerServer());
        EXPECT_EQ(gateway ? server->tandrel()->localAddress()->port() : server->playerServer()->port(), held);
        EXPECT_TRUE(server->statusNotices().empty());
        EXPECT_TRUE(eventually([&] { return announcementsReceived() > 0; })) << "back under control";
        // Ten more seconds must not add lines: there are exactly two, the warning and "is open".
        main.clock.advance(Seconds(10));
        ASSERT_EQ(log.size(), 2u) << "and one line when it opens";
        EXPECT_NE(log[1].find("is open"), std::string::npos) << log[1];
        server.reset();
        // Switched off so the next pass starts with no endpoints; it switches the setting on again
        // before building its server.
        defaults.set(PlaybackServer::remoteControlSetting, false);
    }
    setLogSink(std::move(previousSink));
}

TEST_F(PlaybackServerTest, RemoteControlFollowsTheSetting) {
    auto server = makeServer();
    EXPECT_FALSE(server->tandrel());
    EXPECT_FALSE(server->playerServer());
    defaults.set(PlaybackServer::remoteControlSetting, true);
    main.queue.drain();
    ASSERT_TRUE(server->tandrel());
    ASSERT_TRUE(server->playerServer());
    auto* endpoint = server->tandrel();
    // A change to some other default leaves the same endpoint object in place.
    defaults.set("unrelated", 1);
    main.queue.drain();
    EXPECT_EQ(server->tandrel(), endpoint) << "switching on twice changes nothing";
    defaults.set(PlaybackServer::remoteControlSetting, false);
    main.queue.drain();
    EXPECT_FALSE(server->tandrel());
    EXPECT_FALSE(server->playerServer());
    // freeTag is 2 while tags 0 and 1 are taken, and 0 once the player at 0 is removed.
    EXPECT_EQ(server->freeTag(), 2);
    server->removePlayer(first);
    EXPECT_EQ(server->freeTag(), 0);
}

} // namespace
} // namespace tandrel

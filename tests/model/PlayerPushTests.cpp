// A player's link to its screen and its push: stamps and their acknowledgement, the one retry of
// an unacknowledged push, stale and foreign reports, what the player takes from screen
// information, the composition part of the next state, and the lifetimes the player keeps.

#include "SceneFixture.h"

#include "model/Layer.h"
#include "model/MediaServerInfo.h"
#include "model/PeerText.h"
#include "model/Slide.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/ScopedObserver.h"

#include <gmock/gmock.h>

namespace tandrel {
namespace {

using ::testing::StartsWith;

class PlayerPushTest : public SceneFixture {
protected:
    PlayerPushTest() {
        player = addPlayer("A");
        settle();
    }

    // A report of the linked screen that applied the state stamped `seqclock` in `realm`.
    GScreenData report(std::optional<double> seqclock,
                       std::optional<std::int64_t> realm = processSequenceRealm()) {
        GScreenData screen{"screen@node", "screen", "Stage", {}};
        screen.info.seqclock = seqclock;
        screen.info.seqrealm = realm;
        return screen;
    }

    double pendingStamp() const { return *player->nextPlayerState().seqclock; }

    std::shared_ptr<Player> player;
};

TEST_F(PlayerPushTest, AnUnacknowledgedPushIsRepeatedOnceAfterFiftyOneMilliseconds) {
    player->setSaturation(1.2);
    ASSERT_EQ(directory->pushCount(), 1u);
    const double stamp = pendingStamp();
    EXPECT_EQ(directory->lastPush().state.seqclock, stamp);
    main.clock.advance(Seconds(0.050));
    EXPECT_EQ(directory->pushCount(), 1u);
    main.clock.advance(Seconds(0.001));
    ASSERT_EQ(directory->pushCount(), 2u);
    EXPECT_EQ(directory->lastPush().reason, "(noack) player.saturation");
    EXPECT_DOUBLE_EQ(*directory->lastPush().state.seqclock, stamp + 51); // stamped as it is retried
    EXPECT_EQ(pendingStamp(), *directory->lastPush().state.seqclock);
    main.clock.advance(Seconds(1));
    EXPECT_EQ(directory->pushCount(), 2u);
}

TEST_F(PlayerPushTest, EverySendTakesANewStampAndOnlyANewAcknowledgedPushArmsTheRetry) {
    player->setSaturation(1.2);
    const double first = pendingStamp();
    main.clock.advance(Seconds(0.02));
    player->setContrast(0.9);
    const double second = pendingStamp();
    EXPECT_DOUBLE_EQ(second - first, 20.0); // milliseconds
    main.clock.advance(Seconds(0.01));
    player->requestPush(false, false, "plain");
    EXPECT_DOUBLE_EQ(pendingStamp() - second, 10.0);
    main.clock.advance(Seconds(0.041));
    EXPECT_EQ(player->lastPushReason(), "(noack) player.contrast");
}

// A screen runs a controller's stamps against its own clock: a repeat taken late must carry the time
// it was sent, or the next state, freshly stamped, would look far ahead of it. A report of an earlier
// send of the pending push, the later one on its way, starts no repeat of its own.
TEST_F(PlayerPushTest, ARepeatCarriesTheTimeItIsSentAndReportsOfEarlierSendsWaitForIt) {
    player->setSaturation(1.2);
    const double first = pendingStamp();
    main.clock.advance(Seconds(0.051)); // the retry
    main.clock.advance(Seconds(12));
    player->checkSequenceClock(first - 1000); // the screen still shows an older state
    ASSERT_EQ(directory->pushCount(), 3u);
    const double repeat = *directory->lastPush().state.seqclock;
    EXPECT_DOUBLE_EQ(repeat, first + 12'051);

    main.clock.advance(Seconds(0.2));
    EXPECT_FALSE(player->checkSequenceClock(first)) << "the first send, taken late";
    EXPECT_FALSE(player->checkSequenceClock(first + 51)) << "the retry";
    EXPECT_EQ(directory->pushCount(), 3u) << "the repeat is on its way";
    EXPECT_EQ(player->nextPlayerState().saturation, 1.2);
    main.clock.advance(Seconds(0.5));
    EXPECT_FALSE(player->checkSequenceClock(first + 51));
    EXPECT_EQ(directory->pushCount(), 4u) << "the repeat was lost too";
    EXPECT_TRUE(player->checkSequenceClock(pendingStamp()));
    EXPECT_EQ(player->nextPlayerState(), GScreenState::fresh());
}

// A posted push has its stamps sent ahead of it, a moment earlier: the screen's report of them, taken
// late, is of the push on its way and starts no repeat of its own, nor acknowledges it.
TEST_F(PlayerPushTest, AReportOfTheStampsAPostedSendHadAheadOfItWaitsForThatSend) {
    player->setSaturation(1.2);
    const double first = pendingStamp();
    main.clock.advance(Seconds(0.051)); // the retry
    ASSERT_EQ(directory->pushCount(), 2u);
    main.clock.advance(Seconds(0.02));
    for (const double heralded : {first, pendingStamp()}) {
        EXPECT_FALSE(player->checkSequenceClock(heralded - heraldLead)) << heralded - first;
        EXPECT_EQ(directory->pushCount(), 2u) << heralded - first << ": the send is on its way";
    }
    EXPECT_EQ(player->nextPlayerState().saturation, 1.2);
    EXPECT_TRUE(player->checkSequenceClock(pendingStamp()));
}

TEST_F(PlayerPushTest, AReportWithinTheToleranceOfThePendingStampAcknowledgesIt) {
    // Stamps are milliseconds; a report within 0.00001 of the pending one confirms it.
    for (double offset : {0.000011, -0.000011})
        EXPECT_FALSE(player->checkSequenceClock(pendingStamp() + offset)) << offset;
    for (double offset : {0.000009, -0.000009}) {
        player->setSaturation(1.2 + offset);
        EXPECT_TRUE(player->checkSequenceClock(pendingStamp() + offset)) << offset;
        EXPECT_EQ(player->nextPlayerState(), GScreenState::fresh());
    }
}

TEST_F(PlayerPushTest, AReportWithOurRealmAndThePendingStampAcknowledgesIt) {
    PlayerData record = player->data();
    player->setSaturation(1.2);
    player->applyEphemeralState(report(pendingStamp() + 0.000001));
    EXPECT_EQ(player->nextPlayerState(), GScreenState::fresh());
    main.clock.advance(Seconds(1));
    EXPECT_EQ(directory->pushCount(), 1u);             // no retry
    EXPECT_EQ(player->data().profile, "gammaControl"); // the report's information was taken
}

TEST_F(PlayerPushTest, AReportWithoutStampRightAfterAPushIsIgnoredOnce) {
    player->setSaturation(1.2);
    ASSERT_TRUE(player->skipNextEphemeralStateUpdate());
    EXPECT_FALSE(player->checkSequenceClock(std::nullopt));
    EXPECT_FALSE(player->skipNextEphemeralStateUpdate());
    EXPECT_TRUE(player->nextPlayerState().seqclock.has_value());
    EXPECT_TRUE(player->checkSequenceClock(std::nullopt));
    EXPECT_FALSE(player->nextPlayerState().seqclock.has_value());
}

TEST_F(PlayerPushTest, ReportsWithoutStampInOurRealmKeepAPausePendingUntilTheScreenAppliesIt) {
    // A pause goes to several machines: it is broadcast as well, and the broadcast carries no
    // stamp, so the screen that takes it reports our realm without one.
    mainGroup()->setIsPlaying(false);
    const double stamp = pendingStamp();
    ASSERT_EQ(directory->lastPush().state.playing, false);
    const auto stampless = report(std::nullopt);
    player->applyEphemeralState(stampless);
    player->applyEphemeralState(stampless);
    EXPECT_EQ(player->nextPlayerState().playing, false) << "the pause was dropped unapplied";
    EXPECT_EQ(pendingStamp(), stamp);
    // The push and its one retry were lost: a report that still has no stamp, 50 ms after the
    // retry, pushes it again.
    main.clock.advance(Seconds(0.11));
    directory->clear();
    player->applyEphemeralState(stampless); // the first after the retry is let pass
    player->applyEphemeralState(stampless);
    ASSERT_EQ(directory->pushCount(), 1u);
    EXPECT_EQ(directory->lastPush().state.playing, false);
    EXPECT_GT(pendingStamp(), stamp);
    EXPECT_EQ(directory->lastPush().state.seqclock, pendingStamp());
    EXPECT_THAT(directory->lastPush().reason, StartsWith("old seqclock: none"));
    player->applyEphemeralState(report(pendingStamp()));
    EXPECT_EQ(player->nextPlayerState(), GScreenState::fresh());
    // A screen that does not sequence at all (no realm, no stamp) still confirms what it is sent.
    mainGroup()->setIsPlaying(true);
    player->applyEphemeralState(report(std::nullopt, std::nullopt));
    player->applyEphemeralState(report(std::nullopt, std::nullopt));
    EXPECT_EQ(player->nextPlayerState(), GScreenState::fresh());
}

TEST_F(PlayerPushTest, StaleReportsRepushOnceOlderThanFiftyMillisecondsAndKeepRepushingAtABoundedRate) {
    player->setSaturation(1.2);
    const double stamp = pendingStamp();
    // A report 20 ms after the push, of a state 10 ms older: the push may still be in flight.
    main.clock.advance(Seconds(0.02));
    EXPECT_FALSE(player->checkSequenceClock(stamp - 10));
    EXPECT_EQ(directory->pushCount(), 1u);
    main.clock.advance(Seconds(0.031)); // the acknowledgement timer's one retry
    EXPECT_EQ(directory->pushCount(), 2u);
    // Both were lost: the screen reports an old stamp, again and again.
    main.clock.advance(Seconds(0.1));
    EXPECT_FALSE(player->checkSequenceClock(stamp - 5));
    ASSERT_EQ(directory->pushCount(), 3u);
    EXPECT_THAT(directory->lastPush().reason, StartsWith("old seqclock: "));
    EXPECT_EQ(directory->lastPush().state.seqclock, pendingStamp());
    main.clock.advance(Seconds(0.1));
    player->checkSequenceClock(stamp - 5);
    EXPECT_EQ(directory->pushCount(), 3u);
    main.clock.advance(Seconds(0.5));
    player->checkSequenceClock(stamp - 5);
    EXPECT_EQ(directory->pushCount(), 4u);
    EXPECT_EQ(player->lastReceivedSeqClock(), stamp - 5);
    // The repush is acknowledged at last.
    EXPECT_TRUE(player->checkSequenceClock(pendingStamp()));
}

// Our realm with a stamp ahead of our clock is none of our states: a stranger that read our realm
// had the screen take its own. The screen gets our composition again, as from another realm.
TEST_F(PlayerPushTest, AStampOfOursFromTheFutureGetsTheCompositionAgain) {
    player->modifyData([](PlayerData& r) { r.capabilities = 7; });
    settle();
    main.queue.drain();
    directory->clear();
    player->applyEphemeralState(report(1e15));
    ASSERT_EQ(directory->pushCount(), 1u);
    EXPECT_EQ(directory->lastPush().state.compstate, mainGroup()->composition()->state());
    EXPECT_LT(*directory->lastPush().state.seqclock, 1e15);
}

TEST_F(PlayerPushTest, AForeignRealmTakesBatteryAndThermalStateAndResendsTheCompositionWithBackOff) {
    player->modifyData([](PlayerData& r) { r.capabilities = 7; });
    settle();
    const std::int64_t foreign = processSequenceRealm() % 99998 + 1;
    GScreenData screen = report(123, foreign);
    screen.info.battery = GBatteryState{40, GBatteryState::State::unplugged};
    screen.info.temp = 2;
    screen.info.version = "9.9";
    screen.info.isLoading = true;
    player->applyEphemeralState(screen);
    EXPECT_EQ(player->batteryState(), screen.info.battery);
    EXPECT_EQ(player->thermalState(), 2);
    EXPECT_FALSE(player->data().version.has_value());
    EXPECT_FALSE(player->isLoading());
    ASSERT_EQ(directory->pushCount(), 1u);
    EXPECT_EQ(directory->lastPush().reason, "applyEphemeralState realm change for " + player->identifier() +
                                                " (incomming: " + std::to_string(foreign) + ")");
    EXPECT_EQ(directory->lastPush().state.compstate, mainGroup()->composition()->state());
    main.queue.drain();
    directory->clear();

    // The screen keeps reporting that realm (every resend lost): a report every 100 ms brings
    // resends after pauses of 1, 2, 4, ... seconds, never more than 32 seconds apart.
    std::vector<int> resentAfter; // milliseconds since the previous resend
    int sinceResend = 0;
    for (int elapsed = 100; elapsed <= 130'000; elapsed += 100) {
        main.clock.advance(Seconds(0.1));
        sinceResend += 100;
        const std::size_t before = directory->pushCount();
        player->applyEphemeralState(screen);
        if (directory->pushCount() > before) {
            EXPECT_EQ(directory->lastPush().state.compstate, mainGroup()->composition()->state());
            resentAfter.push_back(sinceResend);
            sinceResend = 0;
        }
        directory->clear();
    }
    EXPECT_EQ(resentAfter, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 32000, 32000, 32000}));

    // Once the screen applied one of our states, a foreign realm is news again.
    player->applyEphemeralState(report(std::nullopt));
    player->applyEphemeralState(screen);
    EXPECT_EQ(directory->pushCount(), 1u);
    main.clock.advance(Seconds(0.5));
    directory->clear();
    player->applyEphemeralState(screen);
    EXPECT_EQ(directory->pushCount(), 0u); // the pause starts from one second again
    main.clock.advance(Seconds(0.5));
    player->applyEphemeralState(screen);
    EXPECT_EQ(directory->pushCount(), 1u);
}

TEST_F(PlayerPushTest, AScreenThatStartsOverGetsTheSlideItsGroupIsOnWithTheComposition) {
    player->modifyData([](PlayerData& r) { r.capabilities = 7; });
    for (const char* slide : {"S2", "S3"})
        mainGroup()->composition()->insertSlide(slide, SlideState{},
                                                mainGroup()->composition()->items().size(), nullptr);
    mainGroup()->setSlide(2, std::nullopt);
    settle();
    GScreenData screen = report(pendingStamp());
    screen.info.profile = "macPlayer";
    screen.info.capabilities = 7;
    player->applyEphemeralState(screen);
    ASSERT_FALSE(player->nextPlayerState().slideNumber.has_value()) << "acknowledged: nothing pending";
    // The screen restarted: it reports a realm of its own.
    screen.info.seqclock.reset();
    screen.info.seqrealm = processSequenceRealm() % 99998 + 1;
    player->applyEphemeralState(screen);
    ASSERT_EQ(directory->pushCount(), 1u);
    EXPECT_EQ(directory->lastPush().state.compstate, mainGroup()->composition()->state());
    EXPECT_EQ(directory->lastPush().state.slideNumber, 2);
    EXPECT_EQ(directory->lastPush().state.trackID, player->data().trackID);
}

TEST_F(PlayerPushTest, ScreenInformationFillsTheProfileAndCapabilitiesItLacks) {
    struct Case {
        std::optional<std::string> profile;
        std::optional<bool> playing;
        std::optional<std::int64_t> capabilities;
        std::string expectedProfile;
        std::int64_t expectedCapabilities;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "gammaControl", 2},
        {std::nullopt, false, std::nullopt, "appleTVPlayer", 19},
        {"macPlayer", std::nullopt, std::nullopt, "macPlayer", 3},
        {"futurePlayer", std::nullopt, std::nullopt, "futurePlayer", 3},
        {"macPlayer", std::nullopt, 7, "macPlayer", 7},
    };
    for (const auto& c : cases) {
        GScreenData screen = report(std::nullopt);
        screen.info.profile = c.profile;
        screen.info.playing = c.playing;
        screen.info.capabilities = c.capabilities;
        player->applyScreenData(screen);
        EXPECT_EQ(player->data().profile, c.expectedProfile);
        EXPECT_EQ(player->data().capabilities, c.expectedCapabilities);
    }
    // The same information again changes nothing; a new refresh rate alone is a measurement.
    int dataChanges = 0;
    int measurements = 0;
    ScopedObserver data(std::string(PlayerItem::dataDidChangeNotification), player.get(),
                        [&](const Notification&) { ++dataChanges; });
    ScopedObserver measured(std::string(Player::screenMeasurementsDidChangeNotification), player.get(),
                            [&](const Notification&) { ++measurements; });
    GScreenData screen = report(std::nullopt);
    screen.info.profile = "macPlayer";
    screen.info.capabilities = 7;
    screen.info.refreshRate = 59.94;
    player->applyScreenData(screen);
    EXPECT_EQ(dataChanges, 0);
    EXPECT_EQ(measurements, 1);
}

TEST_F(PlayerPushTest, ReportedTextsAreCappedBeforeTheyAreStored) {
    GScreenData screen = report(pendingStamp()); // the screen applied the pending push
    screen.info.version = std::string(5000, 'v');
    screen.info.profile = std::string(300, 'p') + "é";
    screen.info.vinputs = std::vector<std::string>(500, "input");
    screen.info.loadFailures = std::vector<std::string>(200, std::string(1000, 'f'));
    player->applyEphemeralState(screen);
    EXPECT_EQ(player->data().version->size(), maximumPeerTextLength);
    EXPECT_EQ(player->data().profile->size(), maximumPeerTextLength);
    EXPECT_EQ(player->data().availableVInputs->size(), maximumPeerTextCount);
    ASSERT_EQ(player->loadFailures().size(), maximumPeerTextCount);
    EXPECT_EQ(player->loadFailures().front().size(), maximumPeerTextLength);
    // A cut never splits a character.
    EXPECT_EQ(cappedPeerText(std::string_view(std::string(255, 'a') + "é")), std::string(255, 'a'));
}

TEST_F(PlayerPushTest, LoadFailuresMakeAMessageWithOneIndentedLinePerFailure) {
    EXPECT_EQ(player->loadFailureMessage(), std::nullopt);
    GScreenData screen = report(pendingStamp()); // the screen applied the pending push
    screen.info.loadFailures = std::vector<std::string>{"clip.mov", "still.png"};
    player->applyEphemeralState(screen);
    EXPECT_EQ(player->loadFailureMessage(), "A failed to load: \n  clip.mov\n  still.png");
    EXPECT_EQ(mainGroup()->loadFailureDescription(), player->loadFailureMessage());
}

TEST_F(PlayerPushTest, AScreenWithoutCompositionStatesGetsTheLegacyRecord) {
    player->updateComposition(false, "test");
    const auto& state = player->nextPlayerState();
    ASSERT_TRUE(state.composition.has_value());
    EXPECT_EQ(state.composition->formatVersion, 0);
    EXPECT_EQ(state.composition->composition.gamma, GammaCurve::identity());
    ASSERT_TRUE(state.composition->tracks.has_value());
    EXPECT_EQ(state.composition->tracks->size(), 1u);
    EXPECT_EQ(state.composition->tracks->front().slides.size(), 1u);
    EXPECT_FALSE(state.compstate.has_value());
}

TEST_F(PlayerPushTest, AScreenThatTurnsOutToTakeCompositionStatesGetsTheStateAfterTheLegacyRecord) {
    player->setServer(Server{{1}, "node", "Stage"});
    ASSERT_TRUE(player->nextPlayerState().composition.has_value()) << "nothing is known of the screen yet";
    main.clock.advance(Seconds(1));
    GScreenData screen = report(pendingStamp());
    screen.info.profile = "macPlayer";
    screen.info.capabilities = 7;
    player->applyEphemeralState(screen);
    EXPECT_EQ(directory->lastPush().reason, "capabilities changed");
    EXPECT_EQ(directory->lastPush().state.compstate, mainGroup()->composition()->state());
    // Told again, it is not sent again.
    const auto pushes = directory->pushCount();
    screen.info.seqclock = pendingStamp();
    player->applyEphemeralState(screen);
    main.clock.advance(Seconds(1));
    EXPECT_EQ(directory->pushCount(), pushes);
}

// What a screen takes is its own, whichever controller it last heard (a fresh player reports realm
// 0): learnt from that report, the screen linked next is pushed its form first, so its media are
// never named twice, as addresses and as names. Linked and in a resend's pause, a changed form is
// pushed at once.
TEST_F(PlayerPushTest, WhatAScreenTakesIsLearntFromAReportOfAnyRealm) {
    const std::int64_t foreign = processSequenceRealm() % 99998 + 1;
    for (const std::int64_t realm : {std::int64_t(0), foreign}) {
        SCOPED_TRACE("realm " + std::to_string(realm));
        auto screen = addPlayer("B" + std::to_string(realm));
        settle();
        GScreenData report{"Mac@node", "Mac", "Stage", {}};
        report.info.seqrealm = realm;
        report.info.capabilities = 7;
        screen->applyEphemeralState(report);
        EXPECT_EQ(screen->data().capabilities, 7);
        screen->setServer(Server{{2}, "node", "Stage"});
        EXPECT_FALSE(screen->nextPlayerState().composition.has_value()) << "pushed the legacy record first";
        EXPECT_EQ(screen->nextPlayerState().compstate, mainGroup()->composition()->state());
    }

    player->modifyData([](PlayerData& r) { r.capabilities = 7; });
    player->setServer(Server{{1}, "node", "Stage"});
    settle();
    GScreenData report{"Mac@node", "Mac", "Stage", {}};
    report.info.seqrealm = foreign;
    report.info.capabilities = 7;
    player->applyEphemeralState(report);
    main.queue.drain();
    directory->clear();
    report.info.capabilities = 3; // within the resend's pause
    player->applyEphemeralState(report);
    main.clock.advance(Seconds(0.02)); // the directory's pace, within the resend's pause
    main.queue.drain();
    ASSERT_GE(directory->pushCount(), 1u);
    EXPECT_EQ(directory->batches.front().pushes.front().reason, "capabilities changed");
    EXPECT_TRUE(directory->batches.front().pushes.front().state.composition.has_value());
}

class FakeMediaServer final : public MediaServerInfo {
public:
    std::string baseURL() const override { return "http://studio.local:48184/"; }
    std::string reachableURL() const override { return "http://203.0.113.5:48184/"; }
    std::string urlFacing(const std::string& peer) const override {
        return "http://facing-" + peer + ":48184/";
    }
    void setMediaContainer(std::shared_ptr<MediaResolver>) override {}
};

TEST_F(PlayerPushTest, AScreenTakingCompositionStatesGetsTheStateWithTheMediaBaseOfTheCurrentScene) {
    player->modifyData([](PlayerData& r) { r.capabilities = 7; });
    player->updateComposition(false, "test");
    ASSERT_TRUE(player->nextPlayerState().compstate.has_value());
    EXPECT_FALSE(player->nextPlayerState().compstate->mediaBase.has_value());
    EXPECT_FALSE(player->nextPlayerState().composition.has_value());

    setMediaServerFactory([] { return std::make_shared<FakeMediaServer>(); });
    Scene::setCurrent(scene);
    // Named by an address, never by a ".local" name: the one the linked screen hears the controller at.
    player->setServer(Server{{1}, "198.51.100.20", "Stage"});
    player->updateComposition(false, "test");
    EXPECT_EQ(player->nextPlayerState().compstate->mediaBase, "http://facing-198.51.100.20:48184/media/");
    player->setServer(std::nullopt);
    player->updateComposition(false, "test");
    EXPECT_EQ(player->nextPlayerState().compstate->mediaBase, "http://203.0.113.5:48184/media/");
    Scene::setCurrent(nullptr);
    setMediaServerFactory({});
    resetSharedMediaServer();
}

TEST_F(PlayerPushTest, ACompositionEditReachesThePlayersAndLeavesNothingPendingInTheGroup) {
    player->modifyData([](PlayerData& r) { r.capabilities = 4; });
    auto other = addPlayer("B", nullptr, [] {
        PlayerData r;
        r.capabilities = 4;
        return r;
    }());
    settle();
    auto slide = mainGroup()->composition()->slides().front();
    auto layer = slide->insertBaseLayer(std::nullopt, LayerState{}, 0, nullptr);
    settle();
    player->checkSequenceClock(std::nullopt); // the screens applied everything so far
    other->checkSequenceClock(std::nullopt);
    player->checkSequenceClock(std::nullopt);
    other->checkSequenceClock(std::nullopt);

    layer->modifyNew([](LayerState& s) { s.alpha = 0.5; });

    EXPECT_FALSE(mainGroup()->nextPlayerState().compstate.has_value());
    EXPECT_EQ(mainGroup()->data().compstate, mainGroup()->composition()->state());
    main.clock.advance(PushRateLimiter::defaultInterval);
    EXPECT_THAT(directory->pushedPlayers(),
                ::testing::ElementsAre(player->identifier(), other->identifier()));
    for (const auto& batch : directory->batches)
        for (const auto& push : batch.pushes) {
            EXPECT_EQ(push.reason, "groupCompositionDidChange");
            ASSERT_TRUE(push.state.compstate.has_value());
            EXPECT_EQ(
                push.state.compstate->slide->at(slide->identifier()).base->at(layer->identifier()).alpha,
                0.5);
            EXPECT_FALSE(push.state.compstate->items.has_value()); // only the change
        }
}

TEST_F(PlayerPushTest, EditsInsideASceneChangeReachThePlayersOnTheNextTurn) {
    auto slide = mainGroup()->composition()->slides().front();
    performSceneChange(*mainGroup()->composition(), [&] {
        slide->setName("One");
        slide->setName("Two");
    });
    EXPECT_EQ(directory->pushCount(), 0u);
    main.queue.drain();
    ASSERT_EQ(directory->pushCount(), 1u);
    EXPECT_EQ(directory->lastPush().reason, "groupCompositionDidChange");
}

TEST_F(PlayerPushTest, AttachingDetachesEveryOtherPlayerOfThatScreenWithUndo) {
    auto other = addPlayer("B");
    directory->table["screen@node"] = Server{{1}, "node", "Stage"};
    GScreenData screen = report(std::nullopt);
    other->attachToPlayer(screen);
    ASSERT_TRUE(other->server().has_value());
    main.queue.drain();
    player->attachToPlayer(screen);
    EXPECT_FALSE(other->data().networkIdentifier.has_value());
    EXPECT_FALSE(other->server().has_value());
    EXPECT_EQ(player->networkLink(), (Player::NetworkLink{"screen@node", "screen"}));
    EXPECT_TRUE(player->server().has_value());
    EXPECT_EQ(player->lastPushReason(), "attachToPlayer");
    undo().undo();
    EXPECT_FALSE(player->data().networkIdentifier.has_value());
    EXPECT_EQ(other->networkLink(), (Player::NetworkLink{"screen@node", "screen"}));
    EXPECT_TRUE(other->server().has_value());
}

TEST_F(PlayerPushTest, AServerChangeResetsTheReportedStatusAndResendsTheComposition) {
    GScreenData screen = report(pendingStamp()); // the screen applied the pending push
    screen.info.battery = GBatteryState{80, GBatteryState::State::charging};
    screen.info.temp = 2;
    screen.info.isLoading = true;
    screen.info.loadFailures = std::vector<std::string>{"x"};
    player->applyEphemeralState(screen);
    ASSERT_TRUE(player->isLoading());
    ASSERT_FALSE(player->loadFailures().empty());
    ASSERT_TRUE(player->thermalState().has_value());
    int stateChanges = 0;
    ScopedObserver observer(std::string(PlayerItem::stateDidChangeNotification), player.get(),
                            [&](const Notification&) { ++stateChanges; });
    player->setServer(Server{{1}, "node", "Stage"});
    EXPECT_EQ(player->lastPushReason(), "screen.server.didSet");
    EXPECT_FALSE(player->isLoading());
    EXPECT_TRUE(player->loadFailures().empty());
    EXPECT_FALSE(player->batteryState().has_value());
    EXPECT_FALSE(player->thermalState().has_value());
    const int afterChange = stateChanges;
    player->setServer(Server{{1}, "node", "Stage"});
    EXPECT_EQ(stateChanges, afterChange);
    settle();
    player->setServer(std::nullopt);
    main.clock.advance(Seconds(1));
    EXPECT_EQ(directory->pushCount(), 0u); // no composition for a screen that is gone
}

TEST_F(PlayerPushTest, MovingAPlayerToAnotherGroupResendsItsComposition) {
    auto second = addGroup("Two");
    settle();
    int moves = 0;
    ScopedObserver observer(std::string(Player::groupDidChangeNotification), player.get(),
                            [&](const Notification&) { ++moves; });
    scene->movePlayer(0, mainGroup(), 0, second, &undo());
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(player->group(), second);
    EXPECT_EQ(player->composition(), second->composition());
    EXPECT_EQ(player->lastPushReason(), "screen.group.didSet(group composition)");
    scene->movePlayer(0, second, 0, second, nullptr);
    EXPECT_EQ(moves, 1);
    undo().undo();
    EXPECT_EQ(player->group(), mainGroup());
}

TEST_F(PlayerPushTest, APlayerHoldsItsGroupWeaklyAndItsTimerDoesNotKeepItAlive) {
    std::weak_ptr<PlayerGroup> group = mainGroup();
    std::weak_ptr<Player> weakPlayer = player;
    player->setSaturation(1.1); // arms the acknowledgement timer
    std::weak_ptr<Scene> weakScene = scene;
    scene.reset();
    main.queue.drain();
    EXPECT_TRUE(weakScene.expired());
    EXPECT_TRUE(group.expired());
    EXPECT_EQ(player->group(), nullptr);
    player.reset();
    EXPECT_TRUE(weakPlayer.expired());
    main.clock.advance(Seconds(1)); // the timer of a player that is gone does nothing
}

} // namespace
} // namespace tandrel

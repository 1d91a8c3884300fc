// A player's sequencing on its real endpoint, amid strangers that read its realm and post to it: a
// stamp forged far ahead and kept across a restart, or the controller's state taken late, costs the
// controller nothing, and one forged since the restart at most the takeover silence: then its
// composition, re-pushed every half second as a controller does, is taken at its first decode.
#include "GatewayEndpointFixture.h"
#include "GatewaySamples.h"
#include "RecordingLocalPlayer.h"
#include "StrangersTraffic.h"
#include "gateway/wire/StrangersWork.h"
#include "model/Edition.h"
#include "model/foundation/HostClock.h"
#include "model/foundation/SystemLog.h"
#include "model/records/GSubInfo.h"
#include "runtime/PlaybackPersistence.h"
#include "runtime/PlaybackServer.h"
#include "runtime/StateResumption.h"
#include "runtime/StateSequencing.h"
#include "support/Eventually.h"
#include "support/LoopbackPlaybackServer.h"
#include "support/Seeds.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace tandrel {
namespace {

using namespace std::chrono_literals;
using testing::PeerSocket;
using testing::RecordingLocalPlayer;
using testing::StrangersTraffic;

// What befalls the controller before it re-pushes its composition.
enum class Lapse {
    // A stranger's stamp far ahead, taken after a restart of the player and kept across another.
    forgedAcrossRestart,
    // The same, the player not restarted since: the controller waits out the takeover silence.
    forgedSinceRestart,
    // The controller's state taken late (11 to 40 s after it was stamped), after its composition.
    takenLate,
};

constexpr std::int64_t realm = 7, compositionSlide = 5000;
constexpr double forgedClock = 1e15;

class HostileResumeInvariantTest : public ::testing::Test, protected testing::LoopbackGateway {
protected:
    HostileResumeInvariantTest() {
        defaults.set(PlaybackPersistence::autoResumeSetting, true);
        defaults.set(PlaybackServer::remoteControlSetting, true);
        Edition::setCurrent(Edition::Kind::player);
    }
    ~HostileResumeInvariantTest() override {
        server.reset();
        Edition::setCurrent(Edition::Kind::controller);
    }

    // Starts the player, again when it ran, with the state it kept, and waits out its resume.
    void startPlayer() {
        resumption = {};
        server.reset();
        main.queue.drain();
        player = std::make_unique<RecordingLocalPlayer>(0);
        PlaybackServerServices services;
        services.defaults = &defaults;
        services.persistence = &persistence;
        services.gateway.defaults = &defaults;
        services.gateway.environment = &environment;
        server = std::make_unique<PlaybackServer>(
            testing::loopbackPlaybackServer(controller.address().port()), services);
        server->addPlayer(*player);
        main.queue.drain();
        ASSERT_TRUE(server->tandrel());
        resumption = scheduleResumption(*server, persistence, "Mac", nullptr);
        main.clock.advance(Seconds(resumeDelaySeconds));
    }
    // The controller subscribes, as it does every few seconds: a player without subscribers forgets
    // the realm it follows.
    void subscribe() {
        controller.send("sub", Coding<GSubInfo>::encode(GSubInfo{}), *server->tandrel()->localAddress());
        ASSERT_TRUE(eventually([&] { return server->tandrel()->queuedMessageCount() > 0; }));
        main.queue.drain();
        ASSERT_TRUE(server->hasSubscribers());
    }
    // Lets `lapse` pass while the controller stays subscribed.
    void pass(std::chrono::seconds lapse) {
        for (auto passed = 0s; passed < lapse; passed += 2s) {
            main.clock.advance(std::min(2s, lapse - passed));
            subscribe();
        }
    }
    // The controller's clock: milliseconds since its start, long before the player's.
    double controllerClock() const {
        return 5e6 + std::chrono::duration<double, std::milli>(hostClock().now()).count();
    }
    // The composition of 300 slides, as a controller posts it (some 4 MiB of work to decode, beyond a
    // stranger's share).
    static std::string composition(double clock) {
        GScreenState state = samples::stateUpdate(300).at("A1");
        state.slideNumber = compositionSlide;
        state.seqrealm = realm;
        state.seqclock = clock;
        const Bytes payload = encodePayload(ScreenStates{{"Mac", state}}, GTandrelCoder::jsonLZMA).bytes;
        return std::string(payload.begin(), payload.end());
    }
    int post(const std::string& body, const std::string& from, const char* command = "state-update",
             const char* type = "application/x-json+lzma") {
        return server->gatewayRoute().handle(GatewayHTTPCommand{"POST", command, type, body, from}).status;
    }
    std::optional<double> shownClock() const {
        return player->applied.empty() ? std::nullopt : player->applied.back().seqclock;
    }

    // Expects the controller's composition, re-pushed every half second amid the strangers' posts of
    // `seed` once `lapse` befell it, to be taken at its first decode after the takeover silence (when
    // it has one), and cut short where its share ended at most once before.
    void expectCompositionTaken(std::uint32_t seed, Lapse lapse) {
        StrangersTraffic traffic(seed, "ANOTHERNODE", "Mac");
        startPlayer();
        subscribe();
        ASSERT_EQ(post(composition(controllerClock()), controllerHost), 200);
        main.queue.drain();
        ASSERT_EQ(shownClock().has_value(), true);
        auto previous = setLogSink([](std::string_view) {});
        std::optional<std::chrono::nanoseconds> silenceEnds;
        if (lapse == Lapse::takenLate) {
            pass(1s);
            const double stamp = controllerClock();
            const auto late = std::chrono::seconds(traffic.between(11, 40));
            pass(late);
            GScreenState cue;
            cue.slideNumber = 2;
            cue.seqrealm = realm;
            cue.seqclock = stamp;
            ASSERT_EQ(post(jsonText(Coding<ScreenStates>::encode({{"Mac", cue}})), controllerHost,
                           "state-update", "application/json"),
                      200);
            main.queue.drain();
            ASSERT_EQ(shownClock(), stamp) << "taken " << late.count() << " s late";
        } else {
            // A stranger that read the realm from an announcement, once the player resumed.
            startPlayer();
            subscribe();
            GMultiScreenState forged;
            forged.ids = {{server->tandrel()->guid(), {"Mac"}}};
            forged.state.seqrealm = realm;
            forged.state.seqclock = forgedClock;
            PeerSocket stranger("127.0.4.1");
            stranger.send("set-state", Coding<std::vector<GMultiScreenState>>::encode({forged}),
                          *server->tandrel()->localAddress());
            ASSERT_TRUE(eventually(main.queue, [&] { return shownClock() == forgedClock; }));
            if (lapse == Lapse::forgedAcrossRestart) {
                main.clock.advance(1s); // the state file is written
                ASSERT_TRUE(eventually([&] { return persistence.state("Mac")->seqclock == forgedClock; }));
                startPlayer();
                subscribe();
            } else {
                silenceEnds = hostClock().now() + StateSequencing::realmTakeoverSilence;
            }
        }
        // Strangers post, from addresses of their own, until the strangers' account is spent.
        const int count = traffic.between(1, 40);
        for (int message = traffic.between(1, 200); message > 0; --message)
            traffic.post(server->gatewayRoute(), "127.0.1." + std::to_string(traffic.between(1, count)));
        std::string costly = "[{}";
        for (int object = 1; object < 200'000; ++object)
            costly += ",{}";
        costly += "]";
        for (int spent = 0; spent < 4; ++spent)
            post(costly, "127.0.2.1", "set-state", "application/json");
        main.queue.drain();
        const std::size_t before = player->applied.size();

        int cut = 0, pushes = 0;
        bool taken = false;
        for (; pushes < 60 && !taken; ++pushes, main.clock.advance(500ms)) {
            if (pushes % 4 == 0)
                subscribe();
            const bool silent = !silenceEnds || hostClock().now() >= *silenceEnds;
            const int status = post(composition(controllerClock()), controllerHost);
            main.queue.drain();
            taken = player->applied.size() > before;
            if (!silent)
                continue;
            if (status == 429)
                ++cut;
            else
                EXPECT_TRUE(taken) << "decoded whole (" << status << ") after " << pushes << " pushes";
        }
        setLogSink(previous);
        EXPECT_TRUE(taken) << "seed " << seed << ", " << count << " strangers";
        // A stranger may have had the turn just before: the controller waits, cut short, while it is
        // forgiven. Where the players kept it waiting, its own re-pushes, refused meanwhile, may have
        // spent what strangers may cost, and the turn: it waits for the turn to be forgiven too.
        if (!silenceEnds)
            EXPECT_LE(cut, 1 + StrangersWork::turnForgivenIn / 500ms) << "seed " << seed;
        if (taken)
            EXPECT_EQ(player->applied.back().slideNumber, compositionSlide);
    }

    TemporaryFolder staging;
    PlaybackPersistence persistence{staging.path(), defaults};
    PeerSocket controller;
    const std::string controllerHost = "127.0.0.1";
    std::unique_ptr<RecordingLocalPlayer> player;
    std::unique_ptr<PlaybackServer> server;
    TimerHandle resumption;
};

TEST_F(HostileResumeInvariantTest, AStampForgedAndKeptAcrossARestartCostsTheControllerNothing) {
    if (const auto seed = seedOfThisRun(11))
        expectCompositionTaken(*seed, Lapse::forgedAcrossRestart);
}

TEST_F(HostileResumeInvariantTest, AStampForgedSinceTheRestartCostsTheControllerItsTakeoverSilence) {
    if (const auto seed = seedOfThisRun(12))
        expectCompositionTaken(*seed, Lapse::forgedSinceRestart);
}

TEST_F(HostileResumeInvariantTest, AStateTakenLateCostsTheControllerNothing) {
    if (const auto seed = seedOfThisRun(13))
        expectCompositionTaken(*seed, Lapse::takenLate);
}

// Anyone can send a state without a stamp, or with the realm the player announces and no clock, in
// either message, as a datagram or a post, from an address of its own or from the controller's host
// at another port. While the controller is heard, none moves the player nor reaches its state file;
// after the takeover silence one may, and the controller's next cue takes the player back at once.
TEST_F(HostileResumeInvariantTest, AStrangersUnstampedStateWaitsForTheControllersTakeoverSilence) {
    const auto seeded = seedOfThisRun(14);
    if (!seeded)
        return;
    const std::uint32_t seed = *seeded;
    StrangersTraffic traffic(seed, "ANOTHERNODE", "Mac");
    startPlayer();
    subscribe();
    const Recipient playerAddress = *server->tandrel()->localAddress();
    auto shows = [&](std::int64_t slide) {
        return !player->applied.empty() && player->applied.back().slideNumber == slide;
    };
    std::int64_t cueSlide = 0;
    auto cue = [&] {
        GScreenState state;
        state.slideNumber = ++cueSlide;
        state.seqrealm = realm;
        state.seqclock = controllerClock();
        controller.send("state-update", Coding<ScreenStates>::encode({{"Mac", state}}), playerAddress);
        return eventually(main.queue, [&] { return shows(cueSlide); });
    };
    // Sends one unstamped state of the seed's kind, message, carrier and sender; true once handled.
    std::int64_t strangerSlide = 1000;
    auto strangerSends = [&] {
        GScreenState state;
        state.slideNumber = ++strangerSlide;
        switch (traffic.between(0, 3)) {
        case 1:
            state.seqclock = controllerClock() + 1000;
            break;
        case 2:
            state.seqrealm = realm; // read from an announcement
            break;
        case 3:
            state.seqrealm = realm + 1;
            break;
        default:
            break;
        }
        const bool group = traffic.between(0, 1);
        const Json payload = group ? Coding<std::vector<GMultiScreenState>>::encode(
                                         {GMultiScreenState{{{server->tandrel()->guid(), {"Mac"}}}, state}})
                                   : Coding<ScreenStates>::encode({{"Mac", state}});
        const char* command = group ? "set-state" : "state-update";
        const std::string stranger = "127.0.3." + std::to_string(traffic.between(1, 20));
        if (traffic.between(0, 2) == 0) {
            const bool handled = post(jsonText(payload), stranger, command, "application/json") == 200;
            main.queue.drain();
            return handled;
        }
        PeerSocket sender(traffic.between(0, 3) == 0 ? controllerHost.c_str() : stranger.c_str());
        sender.send(command, payload, playerAddress);
        return eventually(main.queue, [&] { return sender.receiveNow().has_value(); });
    };
    auto advance = [&](std::chrono::milliseconds lapse) {
        main.clock.advance(lapse);
        subscribe();
    };

    ASSERT_TRUE(cue());
    for (int round = 0; round < 3; ++round) {
        const auto heardAt = hostClock().now();
        for (int sent = traffic.between(2, 6); sent > 0; --sent) {
            advance(std::chrono::milliseconds(traffic.between(0, 1000)));
            ASSERT_TRUE(strangerSends()) << "seed " << seed;
            EXPECT_TRUE(shows(cueSlide)) << "seed " << seed << ": moved by a stranger";
        }
        advance(1s); // the state file is written
        EXPECT_EQ(persistence.state("Mac")->slideNumber, cueSlide) << "seed " << seed;

        advance(std::chrono::duration_cast<std::chrono::milliseconds>(
            heardAt + StateSequencing::realmTakeoverSilence - hostClock().now()));
        ASSERT_TRUE(strangerSends()) << "seed " << seed;
        EXPECT_TRUE(shows(strangerSlide)) << "seed " << seed << ": not taken after the takeover silence";
        EXPECT_EQ(server->localScreens()["Mac"].seqrealm, 0) << "seed " << seed << ": follows no realm";
        ASSERT_TRUE(cue()) << "seed " << seed << ": the controller takes the player back";
    }
}

// The controller restarts where it ran (its address and port), again and again, while a second
// controller on its host (another port) and one on another address send their own realms. Each state
// goes through a door of the seed's choosing (a state-update or a set-state, as a datagram or a post).
// The restarted controller is taken at its first datagram, and its posts from then on; a post in its
// new realm before that, the second controllers, and a late state of any process it replaced, however
// many restarts ago, only once the player has taken nothing for the takeover silence.
TEST_F(HostileResumeInvariantTest,
       ARestartedControllerIsTakenAtItsFirstDatagramAndNoOtherSenderBeforeTheSilence) {
    for (const std::uint32_t seed : testSeeds(1, 6)) {
        std::mt19937 random(seed);
        const auto between = [&](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        startPlayer();
        subscribe();
        const Recipient playerAddress = *server->tandrel()->localAddress();
        PeerSocket sameHost(controllerHost.c_str()), otherHost("127.0.4.2");
        enum class Door { datagram, post, any };
        std::int64_t slide = 0;
        double ticks = 0; // each state stamped after the one before
        // A stamped state of `stateRealm` asking for the next slide, from `sender` on `host` through
        // `door`; true once the player handled it.
        const auto send = [&](PeerSocket& sender, const std::string& host, std::int64_t stateRealm,
                              std::optional<double> clock = std::nullopt, Door door = Door::any) {
            GScreenState state;
            state.slideNumber = ++slide;
            state.seqrealm = stateRealm;
            state.seqclock = clock ? *clock : controllerClock() + ++ticks;
            const bool group = between(0, 1);
            const Json payload = group
                                     ? Coding<std::vector<GMultiScreenState>>::encode(
                                           {GMultiScreenState{{{server->tandrel()->guid(), {"Mac"}}}, state}})
                                     : Coding<ScreenStates>::encode({{"Mac", state}});
            const char* command = group ? "set-state" : "state-update";
            if (door == Door::post || (door == Door::any && between(0, 1) == 0)) {
                const bool handled = post(jsonText(payload), host, command, "application/json") == 200;
                main.queue.drain();
                return handled;
            }
            sender.send(command, payload, playerAddress);
            const bool queued = eventually([&] { return server->tandrel()->queuedMessageCount() > 0; });
            main.queue.drain();
            return queued;
        };
        const auto shows = [&](std::int64_t shown) {
            return !player->applied.empty() && player->applied.back().slideNumber == shown;
        };
        const std::string trace = "seed " + std::to_string(seed);

        const std::int64_t firstRealm = 100 * std::int64_t(seed), secondRealm = firstRealm + 99;
        std::map<std::int64_t, double> givenUp; // realms replaced at the seat, and a stamp of each
        std::int64_t realm = firstRealm;
        ASSERT_TRUE(send(controller, controllerHost, realm, std::nullopt, Door::datagram)) << trace;
        ASSERT_TRUE(shows(slide)) << trace << ": the controller's state";
        std::chrono::nanoseconds lastTaken = hostClock().now();
        for (int restart = between(1, 12); restart > 0; --restart) {
            main.clock.advance(std::chrono::milliseconds(between(0, 4000)));
            subscribe();
            givenUp[realm] = controllerClock() + ++ticks;
            ++realm;
            const std::int64_t before = player->applied.back().slideNumber.value_or(-1);
            if (between(0, 1)) {
                ASSERT_TRUE(send(controller, controllerHost, realm, std::nullopt, Door::post)) << trace;
                EXPECT_TRUE(shows(before)) << trace << ": a post in a new realm took the seat";
            }
            ASSERT_TRUE(send(controller, controllerHost, realm, std::nullopt, Door::datagram)) << trace;
            EXPECT_TRUE(shows(slide)) << trace << ": the restarted controller's first datagram waits";
            ASSERT_TRUE(send(controller, controllerHost, realm)) << trace;
            EXPECT_TRUE(shows(slide)) << trace << ": its next state waits";
            lastTaken = hostClock().now();
            const std::int64_t taken = slide;
            switch (between(0, 2)) {
            case 0: {
                auto late = std::next(givenUp.begin(), between(0, int(givenUp.size()) - 1));
                ASSERT_TRUE(send(controller, controllerHost, late->first, late->second, Door::datagram))
                    << trace;
                EXPECT_TRUE(shows(taken)) << trace << ": a late state of realm " << late->first << " taken, "
                                          << realm - late->first << " restarts after it was given up";
                break;
            }
            case 1:
                ASSERT_TRUE(send(sameHost, controllerHost, secondRealm)) << trace;
                EXPECT_TRUE(shows(taken)) << trace << ": a second controller on the host taken";
                break;
            default:
                ASSERT_TRUE(send(otherHost, "127.0.4.2", secondRealm)) << trace;
                EXPECT_TRUE(shows(taken)) << trace << ": a second controller on another host taken";
            }
            if (HasFailure())
                return;
        }

        main.clock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(
            lastTaken + StateSequencing::realmTakeoverSilence - hostClock().now()));
        subscribe();
        const bool onTheHost = between(0, 1);
        ASSERT_TRUE(onTheHost ? send(sameHost, controllerHost, secondRealm)
                              : send(otherHost, "127.0.4.2", secondRealm))
            << trace;
        EXPECT_TRUE(shows(slide)) << trace << ": the second controller not taken after the silence";
        const std::int64_t second = slide;
        ASSERT_TRUE(send(controller, controllerHost, realm + 1, std::nullopt, Door::datagram)) << trace;
        EXPECT_TRUE(shows(second)) << trace << ": the first controller's seat outlived the takeover";
        if (HasFailure())
            return;
    }
}

} // namespace
} // namespace tandrel

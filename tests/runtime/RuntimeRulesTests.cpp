// The rules of the player runtime that need no network: the broadcast schedule, the sequencing of
// received states, the players' names, the battery reading, the video inputs and the status page.
#include "runtime/BatteryReading.h"
#include "runtime/BroadcastSchedule.h"
#include "runtime/PlayerIdentity.h"
#include "runtime/StateSequencing.h"
#include "runtime/StatusPage.h"
#include "runtime/VideoInputs.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace tandrel {
namespace {

using namespace std::chrono_literals;

TEST(BroadcastScheduleTest, ThinsOutFromEveryTickToEverySixtieth) {
    std::vector<std::uint64_t> firstTicks;
    for (std::uint64_t tick = 0; tick <= 40; ++tick)
        if (broadcastsOnTick(tick))
            firstTicks.push_back(tick);
    EXPECT_EQ(firstTicks,
              (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 18, 21, 24, 27, 30, 36}));
    for (auto [tick, broadcasts] : std::vector<std::pair<std::uint64_t, bool>>{{114, true},
                                                                               {117, false},
                                                                               {120, false},
                                                                               {126, true},
                                                                               {594, true},
                                                                               {597, false},
                                                                               {600, true},
                                                                               {630, true},
                                                                               {1170, true},
                                                                               {1199, false},
                                                                               {1200, true},
                                                                               {1230, false},
                                                                               {1260, true}})
        EXPECT_EQ(broadcastsOnTick(tick), broadcasts) << tick;
}

GScreenState stamped(std::optional<std::int64_t> realm, std::optional<double> clock) {
    GScreenState state;
    state.seqrealm = realm;
    state.seqclock = clock;
    return state;
}

TEST(StateSequencingTest, SameRealmNeedsANewerClockAndAFirstClockAboveZero) {
    StateSequencing sequencing;
    EXPECT_TRUE(sequencing.accept(stamped(7, 100), "Mac", 1s));
    EXPECT_FALSE(sequencing.accept(stamped(7, 100), "Mac", 2s)) << "same clock";
    EXPECT_FALSE(sequencing.accept(stamped(7, 99), "Mac", 2s)) << "older clock";
    EXPECT_TRUE(sequencing.accept(stamped(7, 101), "Mac", 2s));
    EXPECT_FALSE(sequencing.accept(stamped(7, 0), "Mac#2", 2s)) << "first clock 0 of another player";
    EXPECT_TRUE(sequencing.accept(stamped(7, 0.5), "Mac#2", 2s));
    EXPECT_EQ(sequencing.clock("Mac"), 101);
    EXPECT_EQ(sequencing.realm(), 7);
}

TEST(StateSequencingTest, ANewRealmTakesOverAfterTenSecondsOfSilenceForAllPlayers) {
    StateSequencing sequencing;
    ASSERT_TRUE(sequencing.accept(stamped(7, 100), "Mac", 100s));
    EXPECT_FALSE(sequencing.accept(stamped(8, 5), "Mac", std::chrono::milliseconds(109900)));
    EXPECT_TRUE(sequencing.accept(stamped(8, 5), "Mac", 110s));
    EXPECT_EQ(sequencing.realm(), 8);
    EXPECT_FALSE(sequencing.accept(stamped(7, 200), "Mac", 111s)) << "the old realm is now the other one";
}

TEST(StateSequencingTest, ForgottenRealmsAreAccepted) {
    StateSequencing sequencing;
    ASSERT_TRUE(sequencing.accept(stamped(7, 100), "Mac", 100s));
    sequencing.forgetRealm();
    EXPECT_TRUE(sequencing.accept(stamped(5, 1), "Mac", 102s)) << "any realm once forgotten";
    EXPECT_FALSE(sequencing.accept(stamped(6, 1), "Mac", 103s)) << "the last acceptance time survives";
}

// Anyone can send a state without a realm or a clock. While a player follows a stamping controller,
// one is taken no sooner than another realm's state would be: after the takeover silence. Then the
// player follows a controller that does not stamp, for that player only, and reports no realm.
TEST(StateSequencingTest, AnUnstampedStateMovesAPlayerFollowingAStampingControllerOnlyAfterTheSilence) {
    using std::chrono::milliseconds;
    struct Case {
        const char* what;
        GScreenState state;
        milliseconds receivedAt; // the controller's state was taken at 100 s
        bool taken;
    };
    for (const Case& c : std::vector<Case>{
             {"no stamp at all", stamped(std::nullopt, std::nullopt), 101s, false},
             {"a clock without a realm", stamped(std::nullopt, 200), 101s, false},
             {"another realm without a clock", stamped(9, std::nullopt), 101s, false},
             {"no stamp, just before the silence ends", stamped(std::nullopt, std::nullopt), 109'999ms,
              false},
             {"the followed realm without a clock (its cue broadcast)", stamped(7, std::nullopt), 101s, true},
             {"no stamp after the silence", stamped(std::nullopt, std::nullopt), 110s, true},
             {"another realm without a clock after the silence", stamped(9, std::nullopt), 110s, true},
         }) {
        StateSequencing sequencing;
        ASSERT_TRUE(sequencing.accept(stamped(7, 1'000'000), "Mac", 100s));
        EXPECT_EQ(sequencing.accept(c.state, "Mac", c.receivedAt), c.taken) << c.what;
        EXPECT_EQ(sequencing.realm("Mac"), c.taken && !c.state.seqclock && c.state.seqrealm != 7
                                               ? std::nullopt
                                               : std::optional<std::int64_t>(7))
            << c.what;
    }
}

TEST(StateSequencingTest, AControllerThatNeverStampsIsFollowedForItsPlayerOnly) {
    StateSequencing sequencing;
    EXPECT_TRUE(sequencing.accept(stamped(std::nullopt, std::nullopt), "Mac", 1s)) << "nothing followed";
    EXPECT_TRUE(sequencing.accept(stamped(std::nullopt, std::nullopt), "Mac", 2s)) << "it is followed";
    ASSERT_TRUE(sequencing.accept(stamped(7, 1'000'000), "Mac#2", 3s));
    EXPECT_TRUE(sequencing.accept(stamped(std::nullopt, std::nullopt), "Mac", 4s))
        << "still followed beside a stamping controller";
    EXPECT_FALSE(sequencing.accept(stamped(std::nullopt, std::nullopt), "Mac#2", 4s));
    EXPECT_FALSE(sequencing.realm("Mac"));
    EXPECT_EQ(sequencing.realm("Mac#2"), 7);
    EXPECT_TRUE(sequencing.accept(stamped(7, 1'001'000), "Mac", 5s))
        << "the stamping controller takes it back";
    EXPECT_FALSE(sequencing.accept(stamped(std::nullopt, std::nullopt), "Mac", 6s));
    EXPECT_EQ(sequencing.realm("Mac"), 7);
}

// A controller stamps with its monotonic clock in milliseconds, so its stamps run with time. One
// stamped far ahead of that is refused while the controller is heard, and a stamp off the run in
// either direction is taken only once the screen has taken nothing for the takeover silence: one
// forged state locks nothing out for longer, and a controller whose clock did jump is heard again.
TEST(StateSequencingTest, AStampFarOffTheRunOfTheClockWaitsForTheTakeoverSilence) {
    using std::chrono::milliseconds;
    struct Case {
        const char* what;
        double laterClock;       // stamped 1 s after the first state's 1,000,000
        milliseconds receivedAt; // the first was received at 100 s
        bool taken;
    };
    for (const Case& c : std::vector<Case>{
             {"an honest cue", 1'001'000, 101s, true},
             {"a cue that waited in queues", 1'001'000, 109s, true},
             {"a cue whose predecessor waited in queues", 1'009'000, 101s, true},
             {"a forged stamp", 1e15, 101s, false},
             {"a clock stepped an hour ahead", 1'000'000 + 3.6e6, 101s, false},
             {"the stepped clock after the silence", 1'000'000 + 3.6e6, 110s, true},
             {"a player that slept through the silence", 1'000'000 + 3.6e6, 200s, true},
             {"a late repeat", 999'500, 101s, false},
             {"a stamp from far behind", 1, 101s, false},
             {"a stamp from far behind after the silence", 1, 110s, true},
         }) {
        StateSequencing sequencing;
        ASSERT_TRUE(sequencing.accept(stamped(7, 1'000'000), "Mac", 100s));
        EXPECT_EQ(sequencing.accept(stamped(7, c.laterClock), "Mac", c.receivedAt), c.taken) << c.what;
    }
}

TEST(StateSequencingTest, AForgedStampAheadKeepsTheControllerOffOnlyWhileItIsSent) {
    StateSequencing sequencing;
    ASSERT_TRUE(sequencing.accept(stamped(7, 1'000'000), "Mac", 100s));
    // The controller falls silent; a forger then takes the screen with a stamp far ahead.
    EXPECT_TRUE(sequencing.accept(stamped(7, 1e15), "Mac", 130s));
    EXPECT_FALSE(sequencing.accept(stamped(7, 1'031'000), "Mac", 131s)) << "while the forger is heard";
    EXPECT_TRUE(sequencing.accept(stamped(7, 1'040'000), "Mac", 140s)) << "once it is silent";
    EXPECT_TRUE(sequencing.accept(stamped(7, 1'041'000), "Mac", 141s));
    EXPECT_FALSE(sequencing.accept(stamped(7, 1e15 + 11'000), "Mac", 141s))
        << "it cannot take the screen back";

    // A forger that keeps stepping just ahead of what the run allows is soon far enough ahead that
    // the controller's own stamps wait only for its silence.
    double forged = 1'041'000;
    for (auto at = 142s; at < 150s; ++at) {
        forged += 1000 + 9000;
        EXPECT_TRUE(sequencing.accept(stamped(7, forged), "Mac", at)) << at.count();
    }
    EXPECT_FALSE(sequencing.accept(stamped(7, 1'050'000), "Mac", 150s));
    EXPECT_TRUE(sequencing.accept(stamped(7, 1'059'000), "Mac", 159s));
}

// A player that stalled (stopped, or starved of the processor) reads what waited in its socket at
// once: the first it takes is as late as the stall was long, and the controller's later sends, each
// stamped as it went, are no further off the run of its states taken before the stall.
TEST(StateSequencingTest, AStateTakenLateAfterAStallPutsItsSuccessorsNoFurtherOffTheRun) {
    StateSequencing sequencing;
    ASSERT_TRUE(sequencing.accept(stamped(7, 1'000'000), "Mac", 100s));
    ASSERT_TRUE(sequencing.accept(stamped(7, 1'001'000), "Mac", 101s));
    // Stalled from 101 s to 113 s, while the controller sent its cue again every half second.
    EXPECT_TRUE(sequencing.accept(stamped(7, 1'001'500), "Mac", 113s)) << "taken 11.5 s late";
    EXPECT_TRUE(sequencing.accept(stamped(7, 1'012'500), "Mac", 113s)) << "sent 11 s after it";
    EXPECT_TRUE(sequencing.accept(stamped(7, 1'013'000), "Mac", 113s));
    EXPECT_TRUE(sequencing.accept(stamped(7, 1'014'000), "Mac", 114s)) << "the next cue";
    EXPECT_FALSE(sequencing.accept(stamped(7, 1'035'000), "Mac", 115s)) << "as far ahead as ever";
}

TEST(StateSequencingTest, ARestartedControllerAndAResumedPlayerAreHeard) {
    StateSequencing sequencing;
    ASSERT_TRUE(sequencing.accept(stamped(7, 1'000'000), "Mac", 100s));
    // The controller restarts: a new realm, and a clock that may be anywhere.
    EXPECT_TRUE(sequencing.accept(stamped(8, 5e9), "Mac", 110s));
    EXPECT_TRUE(sequencing.accept(stamped(8, 5e9 + 1000), "Mac", 111s));

    // The player restarts with the state it kept; its own clock started again.
    StateSequencing resumed;
    resumed.adoptResumed(stamped(8, 5e9 + 1000), "Mac", 0s);
    EXPECT_FALSE(resumed.accept(stamped(8, 5e9 + 1000), "Mac", 1s)) << "the state it already shows";
    EXPECT_TRUE(resumed.accept(stamped(8, 5e9 + 600'000), "Mac", 2s)) << "pushed ten minutes later";
    EXPECT_TRUE(resumed.accept(stamped(8, 5e9 + 601'000), "Mac", 3s));
}

// Two players follow a controller at 10.0.0.5:48184 that sent them a state a second ago. A new realm
// is taken at once, for both, only by a datagram from that address and port stamped after every state
// taken from there; from anywhere else, by post, or stamped before, it waits out the silence, as does
// the process it replaced.
TEST(StateSequencingTest, AControllerRestartedAtItsSeatIsFollowedAtOnceAndNoOtherIs) {
    const Recipient seat("10.0.0.5", 48184);
    struct Case {
        const char* what;
        std::optional<Recipient> sender;
        std::int64_t realm;
        double clock;
        bool taken;
    };
    for (const auto& c : std::vector<Case>{
             {"restarted at its seat, its clock continued", seat, 8, 1'002'000, true},
             {"stamped before the seat's last state (its host restarted, or a replayed state)", seat, 8,
              3'000, false},
             {"restarted with a clock of 0", seat, 8, 0, false},
             {"another port of its host", Recipient("10.0.0.5", 48185), 8, 1'002'000, false},
             {"another host at its port", Recipient("10.0.0.6", 48184), 8, 1'002'000, false},
             {"posted from its host, or not from the network", std::nullopt, 8, 1'002'000, false},
         }) {
        StateSequencing sequencing;
        ASSERT_TRUE(sequencing.accept(stamped(7, 1'000'000), "Mac", 100s, seat));
        ASSERT_TRUE(sequencing.accept(stamped(7, 1'000'000), "Mac#2", 100s, seat));
        EXPECT_EQ(sequencing.accept(stamped(c.realm, c.clock), "Mac", 101s, c.sender), c.taken) << c.what;
        if (!c.taken) {
            EXPECT_EQ(sequencing.realm(), 7) << c.what;
            EXPECT_TRUE(sequencing.accept(stamped(c.realm, 2'000'000), "Mac", 110s, c.sender))
                << c.what << ": after the silence";
            continue;
        }
        EXPECT_EQ(sequencing.realm(), 8) << c.what;
        EXPECT_TRUE(sequencing.accept(stamped(8, c.clock), "Mac#2", 101s, seat))
            << c.what << ": its other player";
        EXPECT_TRUE(sequencing.accept(stamped(8, c.clock + 500), "Mac", 102s, seat))
            << c.what << ": its next state";
        EXPECT_FALSE(sequencing.accept(stamped(7, 1'001'000), "Mac", 102s, seat))
            << c.what << ": a late state of the process it replaced";
        EXPECT_FALSE(sequencing.accept(stamped(9, 1'003'000), "Mac", 103s, Recipient("10.0.0.6", 48184)))
            << c.what << ": a second controller";
        EXPECT_TRUE(sequencing.accept(stamped(9, 1'003'000), "Mac", 103s, seat))
            << c.what << ": restarted again";
    }
}

// A controller restarted at its seat again and again: every realm it gave up, however many restarts
// ago, waits out the silence when a late or replayed state of it comes from the seat. A post never
// takes the seat, whatever realm it brings, and a realm a post took has no seat until its datagrams
// come: a second controller on the seat's host that posts cannot take the players at once, nor hand
// the first one's old realm the seat back.
TEST(StateSequencingTest, NoRealmGivenUpAtTheSeatAndNoPostTakesTheSeatAtOnce) {
    const Recipient seat("10.0.0.5", 48184);
    StateSequencing sequencing;
    double clock = 1'000'000;
    auto now = 100s;
    ASSERT_TRUE(sequencing.accept(stamped(1, clock), "Mac", now, seat));
    for (std::int64_t realm = 2; realm <= 30; ++realm) {
        now += 1s;
        clock += 1'000;
        ASSERT_TRUE(sequencing.accept(stamped(realm, clock), "Mac", now, seat)) << "restart " << realm;
        for (std::int64_t given = 1; given < realm; ++given)
            EXPECT_FALSE(sequencing.accept(stamped(given, clock - 500), "Mac", now, seat))
                << "realm " << given << ", given up " << realm - given << " restarts before";
        EXPECT_FALSE(sequencing.accept(stamped(100 + realm, clock + 1), "Mac", now, std::nullopt))
            << "a post in a new realm from the seat's host";
    }
    EXPECT_TRUE(sequencing.accept(stamped(30, clock + 1), "Mac", now, std::nullopt))
        << "a post in the seat's realm is its controller's";
    EXPECT_FALSE(sequencing.accept(stamped(31, clock + 2), "Mac", now, std::nullopt));

    now += 10s;
    ASSERT_TRUE(sequencing.accept(stamped(31, clock + 3), "Mac", now, std::nullopt)) << "after the silence";
    EXPECT_FALSE(sequencing.accept(stamped(32, clock + 4), "Mac", now + 1s, seat))
        << "the realm a post took has no seat";
    EXPECT_TRUE(sequencing.accept(stamped(31, clock + 5), "Mac", now + 1s, Recipient("10.0.0.5", 48185)))
        << "its own datagrams";
    EXPECT_TRUE(sequencing.accept(stamped(33, clock + 6), "Mac", now + 2s, Recipient("10.0.0.5", 48185)))
        << "then make its seat";
}

// A resumed stamp runs from the resume, as if taken then: a stamp far ahead of it is off its run, from
// the wire or from the state file. One forged stamp, taken while the controller was silent and kept
// across restarts, costs the controller its takeover silence once, never every state after it.
TEST(StateSequencingTest, AForgedStampKeptAcrossRestartsLocksNobodyOut) {
    StateSequencing player;
    player.adoptResumed(stamped(7, 1'000'000), "Mac", 50s);
    EXPECT_TRUE(player.accept(stamped(7, 1e15), "Mac", 51s)) << "nothing taken since the restart";
    EXPECT_FALSE(player.accept(stamped(7, 1'100'000), "Mac", 52s));
    EXPECT_TRUE(player.accept(stamped(7, 1'109'000), "Mac", 61s)) << "after the takeover silence";

    StateSequencing restarted;
    restarted.adoptResumed(stamped(7, 1e15), "Mac", 5s);
    EXPECT_EQ(restarted.clock("Mac"), 1e15) << "announced as the state it shows";
    EXPECT_TRUE(restarted.accept(stamped(7, 1'200'000), "Mac", 6s)) << "the controller's next state";
    EXPECT_TRUE(restarted.accept(stamped(7, 1'201'000), "Mac", 7s));

    // The controller pushed during the resume countdown: a forged stamp kept in the file is off the
    // run of the one taken.
    StateSequencing countdown;
    ASSERT_TRUE(countdown.accept(stamped(7, 2'000'000), "Mac", 3s));
    countdown.adoptResumed(stamped(7, 1e15), "Mac", 4s);
    EXPECT_EQ(countdown.clock("Mac"), 2'000'000);
    EXPECT_TRUE(countdown.accept(stamped(7, 2'001'000), "Mac", 4s));
}

TEST(PlayerIdentityTest, TagsAfterTheFirstAreNumberedFromTwo) {
    EXPECT_EQ(playerIdentifier(0), "Mac");
    EXPECT_EQ(playerIdentifier(1), "Mac#2");
    EXPECT_EQ(playerIdentifier(9), "Mac#10");
    EXPECT_EQ(playerName(0, "Stage"), "Stage");
    EXPECT_EQ(playerName(1, "Stage"), "Stage#2");
}

TEST(VideoInputsTest, CamerasByPositionOthersByTheirEncodedIdentifier) {
    std::vector<CaptureDevice> devices(5);
    devices[0].position = CapturePosition::back;
    devices[1].position = CapturePosition::front;
    devices[2].builtIn = true;
    devices[3].uniqueID = "usb-Cam_Link 4K:1/video0";
    devices[4].uniqueID = "pci-0000:00:14.0-usb-0:2";
    EXPECT_EQ(videoInputDescriptors(devices),
              (std::vector<std::string>{"B", "F", "F", "X/usb-Cam_Link%204K:1/video0",
                                        "X/pci-0000:00:14.0-usb-0:2"}));
    EXPECT_TRUE(videoInputDescriptors({}).empty());
}

void writeSupply(const std::filesystem::path& folder, const std::string& name,
                 const std::vector<std::pair<std::string, std::string>>& entries) {
    std::filesystem::create_directories(folder / name);
    for (const auto& [file, value] : entries)
        std::ofstream(folder / name / file) << value << "\n";
}

TEST(BatteryReadingTest, ReadsTheInternalBatteryAndSkipsMainsAndDeviceBatteries) {
    TemporaryFolder folder;
    EXPECT_FALSE(readInternalBattery(folder.path() / "missing"));
    writeSupply(folder.path(), "AC", {{"type", "Mains"}, {"online", "1"}});
    writeSupply(folder.path(), "ABAT", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "12"}});
    EXPECT_FALSE(readInternalBattery(folder.path()));

    writeSupply(folder.path(), "BAT0", {{"type", "Battery"}, {"capacity", "57"}, {"status", "Discharging"}});
    EXPECT_EQ(readInternalBattery(folder.path()), (GBatteryState{57, GBatteryState::State::unplugged}));
    writeSupply(folder.path(), "BAT0", {{"status", "Charging"}});
    EXPECT_EQ(readInternalBattery(folder.path())->state, GBatteryState::State::charging);
    writeSupply(folder.path(), "BAT0", {{"status", "Full"}});
    EXPECT_EQ(readInternalBattery(folder.path())->state, GBatteryState::State::full);

    writeSupply(folder.path(), "BAT1", {{"type", "Battery"}, {"energy_now", "30"}, {"energy_full", "40"}});
    std::filesystem::remove(folder.path() / "BAT0" / "type");
    EXPECT_EQ(readInternalBattery(folder.path())->level, 75) << "from the energy when no capacity is given";
}

TEST(StatusPageTest, ListsPlayersInNaturalOrderWithEscapedNames) {
    PlayerDisplayFacts display{59.94, std::vector<std::int64_t>{3840, 2160}, "GL"};
    auto body = statusPageBody({{"Stage#10", std::nullopt}, {"Stage", display}, {"Stage#3", std::nullopt}});
    auto stage = body.find("<h2>Stage</h2>");
    auto stage3 = body.find("<h2>Stage#3</h2>");
    auto stage10 = body.find("<h2>Stage#10</h2>");
    ASSERT_NE(stage10, std::string::npos);
    EXPECT_LT(stage, stage3);
    EXPECT_LT(stage3, stage10);

    EXPECT_EQ(statusPageSection({"Stage", display}),
              "<h2>Stage</h2>\n<table>\n<tr>\n<th>Refresh Rate\n<td>59.94 Hz\n<tr>\n<th>Rendering\n<td>"
              "3840\u00d72160  (GL)\n</table>");
    EXPECT_EQ(statusPageSection({"A<B & 'C'", std::nullopt}),
              "<h2>A&lt;B &amp; &apos;C&apos;</h2>\n<table>\n<tr>\n<th>Refresh Rate\n<td>? Hz\n<tr>\n"
              "<th>Rendering\n<td> \n</table>");
}

TEST(StatusPageTest, NaturalOrderIgnoresCaseAndComparesDigitRunsByValue) {
    EXPECT_LT(compareNamesNaturally("stage", "Stage#2"), 0);
    EXPECT_EQ(compareNamesNaturally("STAGE", "stage"), 0);
    EXPECT_LT(compareNamesNaturally("a9", "a10"), 0);
    EXPECT_GT(compareNamesNaturally("a010", "a9"), 0);
    EXPECT_LT(compareNamesNaturally("a2b", "a2c"), 0);
}

} // namespace
} // namespace tandrel

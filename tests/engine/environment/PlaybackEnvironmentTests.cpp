// The playback environment answers each setting from the controller's defaults first and the local
// user defaults second, announces real changes only, and the media clock smooths the controller's
// time stamps with medians.
#include "engine/environment/PlaybackEnvironment.h"
#include "model/foundation/coding/Coding.h"

#include <gtest/gtest.h>

#include <limits>

namespace tandrel {
namespace {

class PlaybackEnvironmentTest : public ::testing::Test {
protected:
    PlaybackEnvironmentTest() {
        defaults.registerDefaults({{"FileTransferTimeout", 120},
                                   {"ShowDiagnosticPlaybackState", true},
                                   {"ShowDiagnosticTimeCode", true},
                                   {"ShowDiagnosticVSyncRefresh", true},
                                   {"ShowDiagnosticLayoutBoxes", true}});
    }

    void countPosts(std::string_view name) {
        observers.emplace_back(
            std::string(name), &environment,
            [this, name](const Notification&) { ++posted[std::string(name)]; }, center);
    }

    NotificationCenter center;
    UserDefaults defaults{std::make_unique<InMemoryUserDefaultsStorage>(), center};
    PlaybackEnvironment environment{defaults, center};
    std::vector<ScopedObserver> observers;
    std::map<std::string, int> posted;
};

TEST_F(PlaybackEnvironmentTest, FileTransferTimeoutPrefersTheController) {
    EXPECT_EQ(environment.fileTransferTimeout(), 120);
    defaults.set("FileTransferTimeout", 0);
    EXPECT_EQ(environment.fileTransferTimeout(), std::numeric_limits<double>::max());
    environment.setPlaybackDefaults(PlaybackDefaults{.timeout = 30});
    EXPECT_EQ(environment.fileTransferTimeout(), 30);
    environment.setPlaybackDefaults(PlaybackDefaults{.timeout = 0});
    EXPECT_EQ(environment.fileTransferTimeout(), std::numeric_limits<double>::max());
}

// Only the host of the controller's gateway counts, and only once it was away: silent for ten
// seconds at least and for more than twice the longest of its recent gaps. Its own rhythm, however
// slow (a quiet controller polls every 2.9 s, one that lost its player every 5 s), is never taken
// for a return.
TEST_F(PlaybackEnvironmentTest, TheControllerIsHeardAnewOnlyOnceItWasAway) {
    countPosts(PlaybackEnvironment::controllerHeardAnewNotification);
    auto from = [](std::uint8_t last, std::uint8_t port) {
        return std::vector<std::uint8_t>{2, 0, 0xBB, port, 10, 0, 0, last, 0, 0, 0, 0, 0, 0, 0, 0};
    };
    const auto heard = [&] {
        return posted[std::string(PlaybackEnvironment::controllerHeardAnewNotification)];
    };
    environment.noteHeardFrom(from(5, 1), 10);
    EXPECT_EQ(heard(), 0) << "no controller known yet";
    environment.setTandrelSource(from(5, 1));
    const struct {
        std::uint8_t host;
        std::uint8_t port;
        double at;
        int heardBy;
    } rows[] = {
        {5, 1, 11, 1},                                     // the first since it became known
        {5, 1, 12.5, 1},                                   // talking on
        {5, 2, 14, 1},                                     // another port of its host
        {6, 1, 60, 1},                                     // another host, however long after
        {5, 1, 16.9, 1},                                   // a quiet controller's polls
        {5, 1, 19.8, 1}, {5, 1, 22.7, 1}, {5, 1, 27.7, 1}, // one that lost its player calls it every 5 s
        {5, 1, 32.7, 1}, {5, 1, 45, 2},                    // away for longer than its rhythm
        {5, 1, 45.5, 2}, {5, 1, 57.5, 2}, // a slow rhythm is learnt: 12 s within twice the 12.3 s absence
        {5, 1, 69.5, 2}, {5, 1, 81.5, 2}, {5, 1, 200, 3}, // then away again
    };
    for (const auto& row : rows) {
        environment.noteHeardFrom(from(row.host, row.port), row.at);
        EXPECT_EQ(heard(), row.heardBy) << "host " << int(row.host) << " at " << row.at;
    }
}

TEST_F(PlaybackEnvironmentTest, NdiReconnectIntervalBelowTwoMeansNone) {
    EXPECT_EQ(environment.ndiReconnectInterval(), std::nullopt);
    defaults.set("NDIReconnectInterval", 1);
    EXPECT_EQ(environment.ndiReconnectInterval(), std::nullopt);
    defaults.set("NDIReconnectInterval", 2);
    EXPECT_EQ(environment.ndiReconnectInterval(), 2.0);
    environment.setPlaybackDefaults(PlaybackDefaults{.ndiReconnect = 1});
    EXPECT_EQ(environment.ndiReconnectInterval(), std::nullopt);
    environment.setPlaybackDefaults(PlaybackDefaults{.timeout = 5}); // no interval sent: local again
    EXPECT_EQ(environment.ndiReconnectInterval(), 2.0);
}

TEST_F(PlaybackEnvironmentTest, DiagnosticOverlayFromControllerElseFromTheMasterSwitch) {
    EXPECT_EQ(environment.diagnosticOverlay(), std::nullopt); // master switch off, lines on
    defaults.set("ShowDiagnosticOverlay", true);
    defaults.set("ShowDiagnosticCurrentSlide", true);
    auto local = environment.diagnosticOverlay();
    ASSERT_TRUE(local);
    EXPECT_EQ(local->playbackState, true);
    EXPECT_EQ(local->timeCode, true);
    EXPECT_EQ(local->currentTrack, false);
    EXPECT_EQ(local->currentSlide, true);
    EXPECT_EQ(local->nextSlideInQueue, false);
    EXPECT_EQ(local->vsyncRefresh, true);
    EXPECT_EQ(local->layoutBoxes, true);

    // Pushed switches win, even when they switch everything off.
    environment.setPlaybackDefaults(PlaybackDefaults{.diagnosticOverlay = PlaybackDiagnosticOverlay{}});
    auto pushed = environment.diagnosticOverlay();
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->playbackState, std::nullopt);
}

TEST_F(PlaybackEnvironmentTest, SettersAnnounceOnlyRealChanges) {
    countPosts(PlaybackEnvironment::mediaBaseDidChangeNotification);
    countPosts(PlaybackEnvironment::tandrelSourceDidChangeNotification);
    countPosts(PlaybackEnvironment::playbackDefaultsDidChangeNotification);

    environment.setMediaBase("http:///media/");
    environment.setMediaBase("http:///media/");
    environment.setMediaBase(std::nullopt);
    environment.setMediaBase(std::nullopt);
    EXPECT_EQ(posted["playbackMediaBaseDidChange"], 2);

    std::vector<std::uint8_t> address{16, 2, 0xBC, 0x20, 10, 0, 0, 5};
    environment.setTandrelSource(address);
    environment.setTandrelSource(address);
    address[7] = 6;
    environment.setTandrelSource(address);
    EXPECT_EQ(posted["playbackTandrelSourceDidChange"], 2);

    environment.setPlaybackDefaults(PlaybackDefaults{});
    EXPECT_EQ(posted["playbackDefaultsDidChange"], 1);
}

TEST(MediaClock, MadeFromTheFirstSample) {
    MediaClock clock(100.0, 10.0);
    EXPECT_EQ(clock.initialTargetDiff, 90.0);
    EXPECT_EQ(clock.targetDiff, 90.0);
    EXPECT_EQ(clock.lastDiff0, 90.0);
    EXPECT_EQ(clock.lastDiff1, 90.0);
    EXPECT_EQ(clock.targetRate, 1.0);
    EXPECT_EQ(clock.controllerTime(12.0), 102.0);
}

TEST(MediaClock, SamplesCloserThanAFifthOfASecondAreIgnored) {
    MediaClock clock(100.0, 10.0);
    clock.update(100.5, 10.1);
    EXPECT_EQ(clock.refTime, 100.0);
    EXPECT_EQ(clock.localTime, 10.0);
    EXPECT_EQ(clock.lastDiff0, 90.0);
    EXPECT_EQ(clock.targetDiff, 90.0);
}

TEST(MediaClock, AnOutlierDoesNotEnterTheSmoothing) {
    MediaClock clock(100.0, 10.0);
    clock.update(101.0, 11.0); // diff 90, rate 1
    clock.update(107.0, 12.0); // diff 95: the median of (95, 90, 90) is 90
    EXPECT_DOUBLE_EQ(clock.targetDiff, 90.0);
    EXPECT_EQ(clock.lastDiff0, 95.0);
    EXPECT_EQ(clock.lastDiff1, 90.0);
    // rate 6 is an outlier against (1, 1)
    EXPECT_DOUBLE_EQ(clock.targetRate, 1.0);
    EXPECT_EQ(clock.lastRate0, 6.0);
    clock.update(108.0, 13.0); // diff 95 again: median (95, 95, 90) = 95
    EXPECT_DOUBLE_EQ(clock.targetDiff, 90.0 * 0.95 + 95.0 * 0.05);
}

TEST(MediaClock, SamplesThatAreNoNumbersAreIgnored) {
    PlaybackEnvironment environment;
    environment.takeClockSample(std::numeric_limits<double>::quiet_NaN(), 1.0);
    EXPECT_FALSE(environment.mediaClock());
    environment.takeClockSample(100.0, 10.0);
    environment.takeClockSample(std::numeric_limits<double>::infinity(), 11.0);
    ASSERT_TRUE(environment.mediaClock());
    EXPECT_EQ(environment.mediaClock()->targetDiff, 90.0);
    EXPECT_EQ(environment.mediaClock()->localTime, 10.0);
}

TEST(MediaClock, MedianOfThree) {
    const double cases[][4] = {{1, 2, 3, 2}, {3, 2, 1, 2}, {2, 1, 3, 2},
                               {2, 3, 1, 2}, {1, 3, 2, 2}, {5, 5, 1, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(median(c[0], c[1], c[2]), c[3]);
}

} // namespace
} // namespace tandrel

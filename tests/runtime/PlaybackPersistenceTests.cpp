// The persisted player states on the fake clock: written compactly about 10 ms after a change,
// passes at least a second apart, nothing while auto-resume is off, bad files logged and skipped.
#include "model/foundation/coding/Coding.h"
#include "runtime/PlaybackPersistence.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tandrel {
namespace {

std::string contents(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

GScreenState slide(std::int64_t number) {
    GScreenState state;
    state.slideNumber = number;
    return state;
}

class PlaybackPersistenceTest : public ::testing::Test {
protected:
    PlaybackPersistenceTest() { defaults.set(PlaybackPersistence::autoResumeSetting, true); }

    // Lets the clock run on and waits for the pass it starts, then for its re-arm.
    void advance(double seconds) {
        main.clock.advance(Seconds(seconds));
        main.queue.drain();
    }
    // Waits for the file, then for the pass to re-arm (its main-queue step schedules the gap).
    bool eventuallyWritten(const std::string& playerID, const std::string& expected) {
        return eventually(main.queue, [&] { return contents(persistence.fileOf(playerID)) == expected; }) &&
               eventually(main.queue, [&] { return main.clock.pendingTimerCount() > 0; });
    }

    FakeMainThread main;
    TemporaryFolder staging;
    UserDefaults defaults;
    PlaybackPersistence persistence{staging.path() / "deep" / "Staging", defaults};
};

TEST_F(PlaybackPersistenceTest, WritesTheMergedStateCompactlyAfterTenMilliseconds) {
    auto first = slide(2);
    first.mute = true;
    persistence.update(first, "Mac");
    persistence.update(slide(3), "Mac");
    EXPECT_FALSE(std::filesystem::exists(persistence.folder())) << "nothing before the delay";
    advance(0.010);
    ASSERT_TRUE(eventuallyWritten("Mac", R"({"mute":true,"slideNumber":3})"));
    EXPECT_EQ(persistence.folder().filename(), "PlaybackState");
    EXPECT_EQ(persistence.fileOf("Mac#2").filename(), "Mac#2.playerstate");
    EXPECT_EQ(persistence.state("Mac")->slideNumber, 3);
}

TEST_F(PlaybackPersistenceTest, PassesStartAtLeastASecondApart) {
    persistence.update(slide(1), "Mac");
    advance(0.010);
    ASSERT_TRUE(eventuallyWritten("Mac", R"({"slideNumber":1})"));
    persistence.update(slide(2), "Mac");
    advance(0.5);
    advance(0.489);
    EXPECT_EQ(contents(persistence.fileOf("Mac")), R"({"slideNumber":1})") << "no pass within the gap";
    advance(0.001);
    advance(0.010);
    EXPECT_TRUE(eventuallyWritten("Mac", R"({"slideNumber":2})"));
}

TEST_F(PlaybackPersistenceTest, NothingIsReadOrWrittenWhileAutoResumeIsOff) {
    defaults.set(PlaybackPersistence::autoResumeSetting, false);
    main.queue.drain();
    persistence.update(slide(4), "Mac");
    advance(2);
    EXPECT_FALSE(std::filesystem::exists(persistence.fileOf("Mac")));
    EXPECT_FALSE(persistence.state("Mac")) << "even with the state in memory";

    defaults.set(PlaybackPersistence::autoResumeSetting, true);
    main.queue.drain();
    advance(0.010);
    EXPECT_TRUE(eventuallyWritten("Mac", R"({"slideNumber":4})")) << "switching on writes what accumulated";
}

TEST_F(PlaybackPersistenceTest, ReadsFilesOnceAndSkipsMissingAndCorruptOnes) {
    EXPECT_FALSE(persistence.state("Mac")) << "no folder yet";
    std::filesystem::create_directories(persistence.folder());
    std::ofstream(persistence.fileOf("Mac")) << R"({"slideNumber":5,"mute":false})";
    std::ofstream(persistence.fileOf("Mac#2")) << R"({"slideNumber":)";
    EXPECT_EQ(persistence.state("Mac")->slideNumber, 5);
    EXPECT_FALSE(persistence.state("Mac#2"));

    std::ofstream(persistence.fileOf("Mac")) << R"({"slideNumber":6})";
    EXPECT_EQ(persistence.state("Mac")->slideNumber, 5) << "served from memory once read";
}

TEST_F(PlaybackPersistenceTest, AStateThatCannotBeWrittenKeepsThePreviousFile) {
    persistence.update(slide(1), "Mac");
    advance(0.010);
    ASSERT_TRUE(eventuallyWritten("Mac", R"({"slideNumber":1})"));
    GScreenState infinite;
    infinite.seek = std::numeric_limits<double>::infinity();
    persistence.update(infinite, "Mac");
    advance(0.990);
    advance(0.010);
    ASSERT_TRUE(eventually(main.queue, [&] { return main.clock.pendingTimerCount() > 0; }));
    persistence.update(slide(2), "Mac#2");
    advance(0.990);
    advance(0.010);
    ASSERT_TRUE(eventuallyWritten("Mac#2", R"({"slideNumber":2})"));
    EXPECT_EQ(contents(persistence.fileOf("Mac")), R"({"slideNumber":1})");
}

TEST_F(PlaybackPersistenceTest, RemoveAllForgetsStatesAndDeletesTheFolder) {
    persistence.update(slide(1), "Mac");
    advance(0.010);
    ASSERT_TRUE(eventuallyWritten("Mac", R"({"slideNumber":1})"));
    persistence.removeAll();
    EXPECT_FALSE(std::filesystem::exists(persistence.folder()));
    EXPECT_FALSE(persistence.state("Mac"));
    persistence.update(slide(7), "Mac");
    advance(0.990);
    advance(0.010);
    EXPECT_TRUE(eventuallyWritten("Mac", R"({"slideNumber":7})")) << "the next update recreates the file";
}

} // namespace
} // namespace tandrel

// The persisted player states on the fake clock: written compactly about 10 ms after a change,
// passes at least a second apart, the rest at the end, nothing while auto-resume is off, bad files
// logged and skipped, a write cut short leaving the previous file.
#include "model/foundation/coding/Coding.h"
#include "runtime/PlaybackPersistence.h"
#include "support/Eventually.h"
#include "support/ManualMainQueue.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/resource.h>

namespace tandrel {
namespace {

std::string contents(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// While it lives, this process cannot grow a file past `bytes`: a write runs out midway, as on a
// full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : previousSignal_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }

private:
    rlimit previous_{};
    void (*previousSignal_)(int);
};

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

TEST_F(PlaybackPersistenceTest, AWriteCutShortKeepsThePreviousFile) {
    persistence.update(slide(1), "Mac");
    advance(0.010);
    ASSERT_TRUE(eventuallyWritten("Mac", R"({"slideNumber":1})"));
    auto large = slide(2);
    large.trackID = std::string(2048, 't');
    {
        FileSizeLimit limit(512);
        persistence.update(large, "Mac");
        advance(0.990);
        advance(0.010);
        ASSERT_TRUE(eventually(main.queue, [&] { return main.clock.pendingTimerCount() > 0; }));
    }
    EXPECT_EQ(contents(persistence.fileOf("Mac")), R"({"slideNumber":1})");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(persistence.folder()), {}), 1)
        << "no leftovers";
}

TEST_F(PlaybackPersistenceTest, WritesWhatTheLastPassDidNotWhenItEnds) {
    for (const bool autoResume : {true, false}) {
        SCOPED_TRACE(autoResume ? "auto-resume on" : "auto-resume off");
        TemporaryFolder folder;
        std::optional<PlaybackPersistence> ending(std::in_place, folder.path(), defaults);
        const auto file = ending->fileOf("Mac");
        ending->update(slide(1), "Mac");
        advance(0.010);
        ASSERT_TRUE(eventually(main.queue, [&] { return contents(file) == R"({"slideNumber":1})"; }));
        ending->update(slide(2), "Mac");
        defaults.set(PlaybackPersistence::autoResumeSetting, autoResume);
        ending.reset();
        EXPECT_EQ(contents(file), autoResume ? R"({"slideNumber":2})" : R"({"slideNumber":1})");
        defaults.set(PlaybackPersistence::autoResumeSetting, true);
        main.queue.drain();
    }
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

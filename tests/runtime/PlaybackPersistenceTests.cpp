// The persisted player states on the fake clock: written compactly about 10 ms after a change,
// passes at least a second apart, the rest at the end, nothing while auto-resume is off, bad files
// logged and skipped, a write cut short leaving the previous file, and a write that does not return
// (a frozen volume) holding up neither a reset nor the end.
#include "model/foundation/RetiredWorkers.h"
#include "model/foundation/SystemLog.h"
#include "model/foundation/coding/Coding.h"
#include "runtime/PlaybackPersistence.h"
#include "support/Eventually.h"
#include "support/LoggedLines.h"
#include "support/ManualMainQueue.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <fstream>
#include <iterator>
#include <mutex>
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

// A file writer whose first write does not return until released, as on a frozen volume: the
// bound only keeps a faulty test from hanging.
class HeldWriter {
public:
    PlaybackPersistence::FileWriter writer() {
        return [this](const std::filesystem::path& file, const std::string& bytes) {
            {
                std::unique_lock lock(mutex_);
                if (!entered_) {
                    entered_ = true;
                    changed_.notify_all();
                    changed_.wait_for(lock, eventuallyBound(), [this] { return released_; });
                    released_ = true;
                }
            }
            PlaybackPersistence::writeFile(file, bytes);
        };
    }
    bool entered() {
        std::lock_guard lock(mutex_);
        return entered_;
    }
    // Whether the first write is still waiting.
    bool holding() {
        std::lock_guard lock(mutex_);
        return entered_ && !released_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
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

    // Reads the player's kept state as a start does, and waits for the answer.
    std::optional<GScreenState> readKept(PlaybackPersistence& from, const std::string& playerID) {
        std::optional<bool> kept;
        from.read(playerID, [&kept](bool answer) { kept = answer; });
        EXPECT_TRUE(eventually(main.queue, [&] { return kept.has_value(); }));
        EXPECT_EQ(kept.value_or(false), from.state(playerID).has_value());
        return from.state(playerID);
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
    EXPECT_FALSE(readKept(persistence, "Mac")) << "no folder yet";
    std::filesystem::create_directories(persistence.folder());
    std::ofstream(persistence.fileOf("Mac")) << R"({"slideNumber":5,"mute":false})";
    std::ofstream(persistence.fileOf("Mac#2")) << R"({"slideNumber":)";
    EXPECT_EQ(readKept(persistence, "Mac")->slideNumber, 5);
    EXPECT_FALSE(readKept(persistence, "Mac#2"));

    std::ofstream(persistence.fileOf("Mac")) << R"({"slideNumber":6})";
    EXPECT_EQ(readKept(persistence, "Mac")->slideNumber, 5) << "served from memory once read";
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
    EXPECT_FALSE(persistence.state("Mac"));
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(persistence.folder()); }));
    persistence.update(slide(7), "Mac");
    advance(0.990);
    advance(0.010);
    EXPECT_TRUE(eventuallyWritten("Mac", R"({"slideNumber":7})")) << "the next update recreates the file";
}

class HeldPassTest : public PlaybackPersistenceTest {
protected:
    ~HeldPassTest() override { held.release(); }

    // Starts a pass for "Mac" and waits until its write is held.
    void holdAPass() {
        persisting.update(slide(1), "Mac");
        advance(0.010);
        ASSERT_TRUE(eventually([&] { return held.entered(); }));
    }

    RetiredWorkers retiredWorkers;
    HeldWriter held;
    PlaybackPersistence persisting{staging.path() / "held", defaults, held.writer()};
};

// A reset forgets at once; the folder goes after the held pass, and neither that pass nor a file
// still there brings back a state from before the reset.
TEST_F(HeldPassTest, ARemovalWaitsForNoPassAndBringsNothingBack) {
    PlaybackPersistence::writeFile(persisting.fileOf("Other"), R"({"slideNumber":9})");
    persisting.update(slide(5), "Side"); // written by the held pass after "Mac"
    holdAPass();
    persisting.removeAll();
    EXPECT_TRUE(held.holding()) << "the reset waited for the held pass";
    EXPECT_FALSE(persisting.state("Mac"));
    std::optional<bool> other;
    persisting.read("Other", [&other](bool kept) { other = kept; });
    EXPECT_EQ(other, false) << "a file about to be removed was read";
    persisting.update(slide(2), "Mac");

    held.release();
    ASSERT_TRUE(eventually(main.queue, [&] { return main.clock.pendingTimerCount() > 0; }));
    advance(0.990);
    advance(0.010);
    ASSERT_TRUE(
        eventually(main.queue, [&] { return contents(persisting.fileOf("Mac")) == R"({"slideNumber":2})"; }));
    persisting.end();
    EXPECT_EQ(contents(persisting.fileOf("Mac")), R"({"slideNumber":2})");
    EXPECT_FALSE(std::filesystem::exists(persisting.fileOf("Other")));
    EXPECT_FALSE(std::filesystem::exists(persisting.fileOf("Side"))) << "the held pass brought it back";
}

// A start's read waits behind a held pass without holding up the main thread, and what a controller
// pushes meanwhile goes on top of the file's state.
TEST_F(HeldPassTest, AReadWaitsOffTheMainThreadAndThePushesMadeMeanwhileGoOnTop) {
    GScreenState kept = slide(9);
    kept.mute = true;
    PlaybackPersistence::writeFile(persisting.fileOf("Kept"), encodeJSON(kept));
    holdAPass();
    std::optional<bool> answer;
    persisting.read("Kept", [&](bool found) { answer = found; });
    persisting.update(slide(4), "Kept");
    main.queue.drain();
    EXPECT_FALSE(answer) << "answered while its volume held the pass";

    held.release();
    ASSERT_TRUE(eventually(main.queue, [&] { return answer.has_value(); }));
    EXPECT_EQ(answer, true);
    const auto merged = persisting.state("Kept");
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->slideNumber, 4) << "the file's state went over the push";
    EXPECT_EQ(merged->mute, true) << "the file's state was lost";
}

// The end waits its bound for a held pass, says why the states were not written, and lets the pass
// go: it finishes once the volume answers, and nothing after it runs.
TEST_F(HeldPassTest, TheEndLetsAHeldPassGoAfterItsBound) {
    test::LoggedLines logged;
    holdAPass();
    persisting.update(slide(2), "Mac");
    persisting.end(std::chrono::milliseconds(50));
    EXPECT_TRUE(held.holding()) << "the end waited for the held pass past its bound";
    const std::vector<std::string> log = logged.stop();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("does not answer"), std::string::npos) << log[0];

    held.release();
    ASSERT_TRUE(eventually([&] { return contents(persisting.fileOf("Mac")) == R"({"slideNumber":1})"; }));
    persisting.update(slide(3), "Mac");
    advance(1.0);
    EXPECT_EQ(contents(persisting.fileOf("Mac")), R"({"slideNumber":1})") << "written after the end";
}

} // namespace
} // namespace tandrel

// The workers of a container's downloads never outlive it: when it goes, they are stopped and
// joined before its destructor returns, also one still waiting for its turn, and an outcome that
// ends after the main queue was uninstalled (the program's end) is dropped instead of posted. A
// write the system refuses fails the download at once with its reason, logged once. A host that
// sends a byte now and then fails the download within the time-out. A free turn goes to the
// download the show needs soonest; a host that is away is tried again after longer pauses each
// time, up to the longest allowed; a final answer is not asked for again.
#include "media/MediaDownloads.h"

#include "media/DownloadTurns.h"
#include "media/RemoteMediaBase.h"
#include "model/foundation/SystemLog.h"
#include "support/Eventually.h"
#include "support/LoopbackListener.h"
#include "support/StagingAreaFixture.h"
#include "support/TricklingHost.h"

#include "ControllerServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

// While it lives, no file of this process may grow: every write to one fails as on a full volume
// (with "File too large" for its reason), and is not ended by the signal such a write raises.
class NoFileMayGrow {
public:
    NoFileMayGrow() {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previousLimit_);
        rlimit none = previousLimit_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoFileMayGrow() {
        ::setrlimit(RLIMIT_FSIZE, &previousLimit_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    NoFileMayGrow(const NoFileMayGrow&) = delete;
    NoFileMayGrow& operator=(const NoFileMayGrow&) = delete;

private:
    rlimit previousLimit_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

class MediaDownloadsTest : public StagingAreaFixture {
protected:
    MediaDownloadsTest() {
        server.immediate = false;
        fs::create_directories(folder());
        // Pauses between tries are noted, not waited for.
        DownloadTurns::setPause([this](double seconds, const std::atomic<bool>& cancelled) {
            std::lock_guard lock(pausesMutex);
            pauses.push_back(seconds);
            return !cancelled;
        });
    }
    ~MediaDownloadsTest() override { DownloadTurns::setPause(nullptr); }

    fs::path folder() const { return root.path() / "downloads"; }
    std::string clipURL() const {
        return "http://127.0.0.1:" + std::to_string(server.port) + "/media/clip.mov";
    }

    // Starts fetching the held clip into `name`; `completed` counts its completion.
    void startClip(MediaDownloads& downloads, const std::string& name) {
        downloads.start(name, clipURL(), folder() / name, RemoteMediaSettings{},
                        [this](const std::optional<MediaLoadError>&) { ++completed; });
    }

    // Files in the folder, the hidden partial ones of running downloads included.
    std::size_t filesInFolder() const {
        return std::size_t(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()));
    }

    std::string urlOf(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(server.port) + "/media/" + name;
    }
    std::vector<double> notedPauses() {
        std::lock_guard lock(pausesMutex);
        return pauses;
    }

    ControllerServer server;
    int completed = 0;
    std::mutex pausesMutex;
    std::vector<double> pauses;
};

TEST_F(MediaDownloadsTest, ItsWorkersHaveEndedWhenItIsGone) {
    auto downloads = std::make_unique<MediaDownloads>();
    startClip(*downloads, "clip.mov");
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return server.waiting == 1; }));
    EXPECT_EQ(filesInFolder(), 1u); // the partial file of the held transfer

    downloads.reset();
    // The worker has stopped its transfer and removed its partial file.
    EXPECT_EQ(filesInFolder(), 0u);
    server.release();
    mainThread.queue.drain();
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(fs::exists(folder() / "clip.mov"));
}

TEST_F(MediaDownloadsTest, ADownloadWaitingForItsTurnStopsWithoutWaitingForOthers) {
    // Other containers' transfers take every turn there is and are held.
    std::vector<std::unique_ptr<MediaDownloads>> others;
    for (int index = 0; index < 4; ++index) {
        others.push_back(std::make_unique<MediaDownloads>());
        startClip(*others.back(), "other-" + std::to_string(index));
    }
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return server.waiting == 4; }));
    auto waiting = std::make_unique<MediaDownloads>();
    startClip(*waiting, "clip.mov");

    waiting.reset(); // returns while the others still hold their turns
    EXPECT_EQ(server.waiting, 4);

    server.release();
    EXPECT_TRUE(eventually(mainThread.queue, [&] { return completed == 4; }));
    EXPECT_FALSE(fs::exists(folder() / "clip.mov"));
}

TEST_F(MediaDownloadsTest, AnOutcomeAfterTheMainQueueIsGoneIsDropped) {
    MediaDownloads downloads;
    // The program's own main queue, gone at its end while the transfer still runs.
    auto program = std::make_unique<FakeMainThread>();
    startClip(downloads, "clip.mov");
    ASSERT_TRUE(eventually(program->queue, [&] { return server.waiting == 1; }));
    program.reset();
    server.release();
    EXPECT_TRUE(eventually([&] { return fs::exists(folder() / "clip.mov"); }));
    EXPECT_EQ(completed, 0);
}

TEST_F(MediaDownloadsTest, AWriteTheSystemRefusesFailsWithItsReasonLoggedOnce) {
    server.immediate = true;
    std::vector<std::string> log;
    auto previousSink = setLogSink([&](std::string_view line) {
        if (line.find("Failed storing") != std::string_view::npos)
            log.emplace_back(line);
    });
    std::optional<MediaLoadError> outcome;
    {
        NoFileMayGrow fullVolume;
        MediaDownloads downloads;
        RemoteMediaSettings settings;
        settings.fileTransferRetries = 7;
        downloads.start("clip.mov", clipURL(), folder() / "clip.mov", settings,
                        [&](const std::optional<MediaLoadError>& error) {
                            outcome = error;
                            ++completed;
                        });
        EXPECT_TRUE(eventually(mainThread.queue, [&] { return completed == 1; }));
    }
    setLogSink(std::move(previousSink));
    EXPECT_EQ(server.requests, 1) << "the next try is refused alike: the failure is told at once";
    EXPECT_TRUE(notedPauses().empty());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, MediaLoadError::Kind::failedCopy);
    EXPECT_NE(outcome->failureReason().value_or("").find("File too large"), std::string::npos)
        << outcome->failureReason().value_or("");
    ASSERT_EQ(log.size(), 1u) << "once, not once a try";
    EXPECT_NE(log[0].find("clip.mov: Cannot write"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("File too large"), std::string::npos) << log[0];
    EXPECT_EQ(filesInFolder(), 0u);
}

TEST_F(MediaDownloadsTest, AHostThatIsAwayIsTriedAsOftenAsAskedWithLongerPausesUpToTheLongest) {
    std::uint16_t closedPort = 0;
    ::close(testing::listenOnLoopback(closedPort));
    for (const auto& [longest, expected] :
         {std::pair{30.0, std::vector<double>{2, 4, 8, 16, 30, 30, 30}},
          {1.0, std::vector<double>(7, 1)},
          {0.0, std::vector<double>(7, 1)}}) { // never a loop, however short the settings ask
        {
            std::lock_guard lock(pausesMutex);
            pauses.clear();
        }
        std::optional<MediaLoadError> outcome;
        MediaDownloads downloads;
        RemoteMediaSettings settings;
        settings.fileTransferRetries = 7;
        settings.longestRetryPause = longest;
        downloads.start("clip.mov", "http://127.0.0.1:" + std::to_string(closedPort) + "/media/clip.mov",
                        folder() / "clip.mov", settings,
                        [&](const std::optional<MediaLoadError>& error) { outcome = error; });
        ASSERT_TRUE(eventually(mainThread.queue, [&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->kind, MediaLoadError::Kind::failedDownload);
        EXPECT_EQ(notedPauses(), expected) << "each pause longer, up to the longest allowed";
    }
}

TEST_F(MediaDownloadsTest, AHostThatOnlyTricklesFailsWithinTheTimeOut) {
    testing::TricklingHost host(std::chrono::milliseconds(200), 150); // 5 bytes a second for 30 s
    RemoteMediaSettings settings;
    settings.fileTransferTimeout = 2;
    settings.fileTransferRetries = 0;
    std::optional<MediaLoadError> outcome;
    MediaDownloads downloads;
    downloads.start("still.png", host.url("still.png"), folder() / "still.png", settings,
                    [&](const std::optional<MediaLoadError>& error) {
                        outcome = error;
                        ++completed;
                    });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return completed == 1; }));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, MediaLoadError::Kind::failedDownload);
    EXPECT_EQ(host.endedByTheHost(), 0) << "waited until the host stopped";
    EXPECT_FALSE(fs::exists(folder() / "still.png"));
}

TEST_F(MediaDownloadsTest, AFreeTurnGoesToTheDownloadNeededSoonest) {
    // Other transfers take every turn there is and are held; they end one at a time.
    MediaDownloads others;
    for (int index = 0; index < DownloadTurns::concurrentTransfers; ++index)
        startClip(others, "other-" + std::to_string(index));
    ASSERT_TRUE(
        eventually(mainThread.queue, [&] { return server.waiting == DownloadTurns::concurrentTransfers; }));

    MediaDownloads show;
    show.setRanks({{"a.mov", 0}, {"b.mov", 1}, {"c.mov", 2}, {"d.mov", 3}});
    for (const std::string name : {"d.mov", "c.mov", "b.mov", "a.mov"}) {
        server.clipSizes[name] = 16;
        show.start(name, urlOf(name), folder() / name, RemoteMediaSettings{},
                   [this](const std::optional<MediaLoadError>&) { ++completed; });
    }
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return downloadTurns().waitingCount() == 4; }));
    // The show went on to c's slide, and d is needed by none of its slides any more.
    show.setRanks({{"c.mov", 0}, {"a.mov", 1}, {"b.mov", 2}});
    show.cancel("d.mov");

    std::size_t asked = server.requested().size();
    for (int turn = 0; turn < 3; ++turn) {
        server.releaseOne();
        ASSERT_TRUE(eventually(mainThread.queue, [&] { return server.requested().size() == asked + 1; }));
        ++asked;
    }
    const std::vector<std::string> requested = server.requested();
    EXPECT_EQ(std::vector<std::string>(requested.end() - 3, requested.end()),
              (std::vector<std::string>{"c.mov", "a.mov", "b.mov"}));
    server.release();
    EXPECT_TRUE(
        eventually(mainThread.queue, [&] { return completed == DownloadTurns::concurrentTransfers + 3; }));
    EXPECT_FALSE(fs::exists(folder() / "d.mov"));
    EXPECT_EQ(std::count(requested.begin(), requested.end(), "d.mov"), 0);
}

TEST_F(MediaDownloadsTest, AMissingFileIsAskedForOnce) {
    server.immediate = true;
    std::optional<MediaLoadError> outcome;
    MediaDownloads downloads;
    downloads.start("absent.mov", urlOf("absent.mov"), folder() / "absent.mov", RemoteMediaSettings{},
                    [&](const std::optional<MediaLoadError>& error) {
                        outcome = error;
                        ++completed;
                    });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return completed == 1; }));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->underlying, "HTTP status 404");
    EXPECT_EQ(server.requests, 1);
    EXPECT_TRUE(notedPauses().empty());
}

} // namespace
} // namespace tandrel

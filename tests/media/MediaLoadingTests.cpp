// Media loading: the remote media base from the controller's address, the resolution of a layer's
// media to a stream URL or local file with its recorded outcomes and error texts, downloads of
// missing files from the controller's media server (a local test server on 127.0.0.1), and media of
// other hosts played from there.
#include "media/DownloadTurns.h"
#include "media/MediaContainer.h"

#include "media/MediaNaming.h"
#include "model/foundation/NotificationCenter.h"
#include "support/Eventually.h"
#include "support/StagingAreaFixture.h"

#include "media/http/HTTPServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <numeric>
#include <sstream>
#include <thread>

namespace tandrel {
namespace {

namespace fs = std::filesystem;
using Policy = MediaContainer::CachePolicy;
using Kind = MediaLoadError::Kind;

std::vector<std::uint8_t> ipv4Source(std::array<std::uint8_t, 4> address, std::uint16_t port) {
    return {2,
            0,
            static_cast<std::uint8_t>(port >> 8),
            static_cast<std::uint8_t>(port & 0xFF),
            address[0],
            address[1],
            address[2],
            address[3],
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0};
}

TEST(MediaLoadError, TextsOfEachCase) {
    const std::pair<Kind, std::string> cases[] = {
        {Kind::failedPrepartion, "Preparing for loading media failed."},
        {Kind::failedDownload, "Loading media failed."},
        {Kind::failedCopy, "Caching of media file failed."},
        {Kind::noURL, "Media is not a valid URL."},
        {Kind::downloadDisabled, "Media not preloaded."},
    };
    for (const auto& [kind, description] : cases)
        EXPECT_EQ(MediaLoadError{kind}.errorDescription(), description);
    EXPECT_EQ((MediaLoadError{Kind::failedCopy, "disk full"}.failureReason()), "disk full");
    EXPECT_EQ(MediaLoadError{Kind::failedCopy}.failureReason(), std::nullopt);
}

TEST(RemoteMediaBase, TakesTheControllersHostAndPort) {
    struct Case {
        std::optional<std::string> mediaBase;
        bool withSource;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"http:///media/", true, "http://10.0.0.5:48184/media/"},
        {std::nullopt, true, "http://10.0.0.5:48184/media/"},
        {"not a url at all", true, "http://10.0.0.5:48184/media/"},
        {"http://:8080/media/", true, "http://10.0.0.5:8080/media/"}, // a port of its own stays
        {"http://192.168.1.20/media/", true, std::nullopt},           // a host of its own is not used
        {"http:///media/", false, std::nullopt},
    };
    for (const Case& c : cases) {
        RemoteMediaSettings settings{c.mediaBase};
        if (c.withSource)
            settings.tandrelSource = ipv4Source({10, 0, 0, 5}, 48184);
        EXPECT_EQ(remoteMediaBaseURL(settings), c.expected) << c.mediaBase.value_or("(none)");
    }
    RemoteMediaSettings shortAddress{"http:///media/", std::vector<std::uint8_t>{2, 0, 1}};
    EXPECT_EQ(remoteMediaBaseURL(shortAddress), std::nullopt);
}

TEST(RemoteMediaBase, TellsTheControllersMediaFromOtherHosts) {
    const std::string base = "http://10.0.0.5:48184/media/";
    const std::pair<std::string, bool> cases[] = {
        {"http://10.0.0.5:48184/media/clip.mov", true},
        {"HTTP://10.0.0.5:48184/media/clip%20one.mov", true},
        {"http://10.0.0.5:48184/media/", false},           // the folder, no file
        {"http://10.0.0.5:48184/mediafiles/a.mov", false}, // not inside the folder
        {"http://10.0.0.5/media/clip.mov", false},         // another port
        {"https://10.0.0.5:48184/media/clip.mov", false},
        {"http://10.0.0.6:48184/media/clip.mov", false},
        {"http://cdn.example.com/media/clip.mov", false},
    };
    for (const auto& [url, under] : cases)
        EXPECT_EQ(isUnderMediaBase(url, base), under) << url;
    EXPECT_TRUE(isUnderMediaBase("http://host/media/a.png", "http://host:80/media"));
}

class MediaLoading : public StagingAreaFixture {
protected:
    // Delivers every result into `results`.
    std::function<void(const MediaLoadResult&)> collect() {
        return [this](const MediaLoadResult& result) { results.push_back(result); };
    }

    void setController(std::optional<std::string> mediaBase, std::vector<std::uint8_t> source,
                       int retries = 0) {
        setRemoteMediaSettingsProvider([=] {
            RemoteMediaSettings settings{mediaBase, source};
            settings.fileTransferTimeout = 10;
            settings.fileTransferRetries = retries;
            return settings;
        });
        NotificationCenter::defaultCenter().post(playbackTandrelSourceDidChangeNotification);
    }

    std::vector<MediaLoadResult> results;
};

TEST_F(MediaLoading, StreamsResolveToTheirURLAtOnce) {
    auto container = MediaContainer::make(Policy::temporary);
    container->fetchMedia("rtsp://192.168.1.30/stream", LayerKind::videoStream, collect());
    container->fetchMedia("just words", LayerKind::videoStream, collect());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], MediaLoadResult::success(MediaURL(std::string("rtsp://192.168.1.30/stream"))));
    EXPECT_EQ(results[1], MediaLoadResult::success(std::nullopt));
}

TEST_F(MediaLoading, HeldFilesResolveAtOnceAndMissingOnesFailWithoutController) {
    auto container = MediaContainer::make(Policy::temporary);
    MediaName clip = container->importFile(makeFile("clip.mov"));
    container->fetchMedia(clip.rawValue, LayerKind::videoFile, collect());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], MediaLoadResult::success(container->stagingDirectoryURL() / clip.rawValue));

    EXPECT_EQ(container->loadMedia("missing.mov", LayerKind::videoFile), std::nullopt);
    std::optional<MediaLoadResult> recorded = container->loadMedia("missing.mov", LayerKind::videoFile);
    ASSERT_TRUE(recorded && recorded->error());
    EXPECT_EQ(recorded->error()->errorDescription(), "Media is not a valid URL.");

    // A controller address empties the record, so the name is looked for afresh.
    fs::create_directories(container->stagingDirectoryURL());
    std::ofstream(container->stagingDirectoryURL() / "missing.mov") << "arrived";
    setController("http:///media/", ipv4Source({10, 0, 0, 5}, 48184));
    EXPECT_EQ(container->remoteMediaBaseURL(), "http://10.0.0.5:48184/media/");
    EXPECT_EQ(container->loadMedia("missing.mov", LayerKind::videoFile), std::nullopt);
    recorded = container->loadMedia("missing.mov", LayerKind::videoFile);
    ASSERT_TRUE(recorded && recorded->succeeded());
}

TEST_F(MediaLoading, NamesThatAreNoFileNamesAreNeverFetched) {
    setController("http:///media/", ipv4Source({127, 0, 0, 1}, 9));
    auto container = MediaContainer::make(Policy::temporary);
    container->fetchMedia("../../.ssh/id_rsa", LayerKind::imageFile, collect());
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].error());
    EXPECT_EQ(results[0].error()->kind, Kind::noURL);
}

TEST_F(MediaLoading, MediaThatCannotBeFetchedIsNotPreloaded) {
    setController("ftp:///media/", ipv4Source({10, 0, 0, 5}, 48184));
    auto container = MediaContainer::make(Policy::temporary);
    for (const std::string name : {"clip.mov", "smb://server/share/clip.mov"}) {
        container->fetchMedia(name, LayerKind::videoFile, collect());
        ASSERT_FALSE(results.empty());
        ASSERT_TRUE(results.back().error()) << name;
        EXPECT_EQ(results.back().error()->errorDescription(), "Media not preloaded.");
        EXPECT_EQ(container->loadMedia(name, LayerKind::videoFile), std::nullopt);
    }
}

class MediaDownloading : public MediaLoading {
protected:
    MediaDownloading() {
        HTTPRouter router;
        router.add("/media/:name", [this](const HTTPRequest& request) -> HTTPReply {
            ++requests;
            if (request.parameter("name") == "clip one.mov")
                return HTTPResponse(200, "video/quicktime", "frames of clip one");
            if (request.parameter("name") == "later.mov")
                return away ? HTTPResponse(503)
                            : HTTPResponse(200, "video/quicktime", "frames that came later");
            if (request.parameter("name") == "broken.mov")
                return HTTPResponse(500);
            if (request.parameter("name") == "busy.mov") {
                if (busyAnswers.fetch_sub(1) > 0)
                    return HTTPResponse(503).setHeader("Retry-After", busyWait);
                return HTTPResponse(200, "video/quicktime", "frames after the rush");
            }
            return HTTPResponse(404);
        });
        router.add("/files/clip.mov", [this](const HTTPRequest&) -> HTTPReply {
            ++requests;
            return HTTPResponse(200, "video/quicktime", "remote clip");
        });
        server = std::make_unique<HTTPServer>(std::move(router));
        port = server->listen("127.0.0.1", 0);
    }

    static std::string read(const fs::path& file) {
        std::ostringstream text;
        text << std::ifstream(file, std::ios::binary).rdbuf();
        return text.str();
    }

    std::atomic<int> requests{0};
    std::atomic<bool> away{true};       // of "later.mov"
    std::atomic<int> busyAnswers{0};    // of "busy.mov", before it is sent
    std::string busyWait;               // the Retry-After of its busy answers
    std::unique_ptr<HTTPServer> server; // stops before what its handlers touch goes
    int port = 0;
};

TEST_F(MediaDownloading, MissingFileIsFetchedOnceFromTheController) {
    setController("http:///media/", ipv4Source({127, 0, 0, 1}, static_cast<std::uint16_t>(port)));
    auto container = MediaContainer::make(Policy::persistent);
    container->fetchMedia("clip one.mov", LayerKind::videoFile, collect());
    EXPECT_TRUE(results.empty()); // a download answers later
    // Joins the running download, or finds its file when it has just arrived.
    container->fetchMedia("clip one.mov", LayerKind::videoFile, collect());
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return results.size() >= 2; }));
    fs::path file = container->stagingDirectoryURL() / "clip one.mov";
    EXPECT_EQ(results[0], MediaLoadResult::success(file));
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(read(file), "frames of clip one");
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(container->loadMedia("clip one.mov", LayerKind::videoFile), results[0]);
    // No partial download is left beside it.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(container->stagingDirectoryURL()), fs::directory_iterator()), 1);
}

// The cache folder deleted under a player: what was fetched into it is fetched again, not played
// from a file that is gone.
TEST_F(MediaDownloading, AFetchedFileWhoseCachedCopyIsGoneIsFetchedAgain) {
    setController("http:///media/", ipv4Source({127, 0, 0, 1}, static_cast<std::uint16_t>(port)));
    auto container = MediaContainer::make(Policy::persistent);
    container->fetchMedia("clip one.mov", LayerKind::videoFile, collect());
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return results.size() >= 1; }));
    const fs::path file = container->stagingDirectoryURL() / "clip one.mov";
    ASSERT_EQ(results[0], MediaLoadResult::success(file));
    fs::remove_all(container->stagingDirectoryURL());

    EXPECT_EQ(container->loadMedia("clip one.mov", LayerKind::videoFile), std::nullopt);
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return fs::exists(file); }));
    container->fetchMedia("clip one.mov", LayerKind::videoFile, collect());
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return results.size() >= 2; }));
    EXPECT_EQ(results[1], MediaLoadResult::success(file));
    EXPECT_EQ(read(file), "frames of clip one");
    EXPECT_EQ(requests, 2);
}

TEST_F(MediaDownloading, AFailedDownloadIsRecorded) {
    setController("http:///media/", ipv4Source({127, 0, 0, 1}, static_cast<std::uint16_t>(port)), 1);
    auto container = MediaContainer::make(Policy::temporary);
    container->fetchMedia("absent.mov", LayerKind::imageFile, collect());
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return results.size() >= 1; }));
    ASSERT_TRUE(results[0].error());
    EXPECT_EQ(results[0].error()->errorDescription(), "Loading media failed.");
    EXPECT_EQ(results[0].error()->failureReason(), "HTTP status 404");
    EXPECT_EQ(requests, 1) << "a missing file is the server's final answer";
    EXPECT_FALSE(fs::exists(container->stagingDirectoryURL() / "absent.mov"));
    EXPECT_EQ(container->loadMedia("absent.mov", LayerKind::imageFile), results[0]);
}

// The pauses of a download's tries, noted in order instead of waited for, while the test lives.
class NotedPauses {
public:
    NotedPauses() {
        DownloadTurns::setPause([this](double seconds, const std::atomic<bool>& cancelled) {
            std::lock_guard lock(mutex_);
            pauses_.push_back(seconds);
            return !cancelled;
        });
    }
    ~NotedPauses() { DownloadTurns::setPause(nullptr); }
    NotedPauses(const NotedPauses&) = delete;
    NotedPauses& operator=(const NotedPauses&) = delete;

    void add(double seconds) {
        std::lock_guard lock(mutex_);
        pauses_.push_back(seconds);
    }
    std::vector<double> pauses() const {
        std::lock_guard lock(mutex_);
        return pauses_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<double> pauses_;
};

// A server failing with 500 for ten minutes: the pauses between its tries grow to the longest the
// settings allow and stay there, within each download and from one download to the next (its
// container asks again once the failure's own pause is over).
TEST_F(MediaDownloading, PausesBeforeAFailingServerGrowToTheLongestAndStayThereAcrossDownloads) {
    constexpr double longest = 30;
    const auto source = ipv4Source({127, 0, 0, 1}, static_cast<std::uint16_t>(port));
    setRemoteMediaSettingsProvider([&] {
        RemoteMediaSettings settings{"http:///media/", source};
        settings.fileTransferTimeout = 10;
        settings.longestRetryPause = longest;
        return settings;
    });
    NotificationCenter::defaultCenter().post(playbackTandrelSourceDidChangeNotification);
    NotedPauses noted;
    auto container = MediaContainer::make(Policy::temporary);
    int told = 0;
    ScopedObserver availability(std::string(MediaContainer::mediaAvailabilityDidChangeNotification), nullptr,
                                [&](const Notification&) { ++told; });
    double elapsed = 0;
    while (elapsed < 600) {
        results.clear();
        container->fetchMedia("broken.mov", LayerKind::videoFile, collect());
        ASSERT_TRUE(eventually(mainThread.queue, [&] { return results.size() == 1; }));
        ASSERT_TRUE(results.at(0).error());
        // The container's own pause, on the fake clock, until it forgets the failure.
        told = 0;
        double waited = 0;
        while (told == 0 && waited <= 2 * longest) {
            mainThread.clock.advance(Seconds(0.5));
            waited += 0.5;
        }
        ASSERT_GT(told, 0) << "the failure was never forgotten";
        noted.add(waited);
        const std::vector<double> pauses = noted.pauses();
        elapsed = std::accumulate(pauses.begin(), pauses.end(), 0.0);
    }
    const std::vector<double> pauses = noted.pauses();
    const auto bound =
        std::find_if(pauses.begin(), pauses.end(), [&](double p) { return p >= longest - 0.5; });
    ASSERT_NE(bound, pauses.end());
    EXPECT_TRUE(std::is_sorted(pauses.begin(), bound)) << "the pauses shrank before the longest";
    for (auto pause = bound; pause != pauses.end(); ++pause)
        EXPECT_NEAR(*pause, longest, 0.5) << "pause " << (pause - pauses.begin()) << " of " << pauses.size();
    EXPECT_LE(requests, int(600 / longest) + 8) << "requests in ten minutes";
}

// A server too busy to answer now that says when to come back (503 or 429 with Retry-After) is not
// failing: its wait is kept (within a bound), however many times it says so, the download goes on
// and it comes; no failure is told meanwhile.
TEST_F(MediaDownloading, ABusyServersRetryAfterIsWaitedOutAndNeverAFailure) {
    const auto source = ipv4Source({127, 0, 0, 1}, static_cast<std::uint16_t>(port));
    setController("http:///media/", source, 2);
    const struct {
        const char* retryAfter;
        double waited;
    } cases[] = {{"7", 7}, {"86400", 600}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.retryAfter);
        NotedPauses noted;
        auto container = MediaContainer::make(Policy::temporary);
        fs::remove(container->stagingDirectoryURL() / "busy.mov");
        busyWait = each.retryAfter;
        busyAnswers = 6; // more than its tries
        requests = 0;
        results.clear();
        container->fetchMedia("busy.mov", LayerKind::videoFile, collect());
        ASSERT_TRUE(eventually(mainThread.queue, [&] { return !results.empty(); }));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].succeeded()) << "told failed: " << results[0].error()->errorDescription();
        EXPECT_EQ(requests, 7);
        EXPECT_EQ(noted.pauses(), std::vector<double>(6, each.waited));
    }
}

// No failure is handed back for good: a recorded one is forgotten after a pause that doubles up to
// the longest allowed, at once when the controller is heard from anew, and when nothing needs the
// media any more; each time, those waiting for media are told to ask again.
TEST_F(MediaDownloading, AFailureIsForgottenAfterItsPauseWhenTheControllerIsHeardAnewOrWhenNothingNeedsIt) {
    const auto source = ipv4Source({127, 0, 0, 1}, static_cast<std::uint16_t>(port));
    double longest = 5;
    setRemoteMediaSettingsProvider([&] {
        RemoteMediaSettings settings{"http:///media/", source};
        settings.fileTransferRetries = 0;
        settings.longestRetryPause = longest;
        return settings;
    });
    NotificationCenter::defaultCenter().post(playbackTandrelSourceDidChangeNotification);
    auto container = MediaContainer::make(Policy::persistent);
    int told = 0;
    ScopedObserver availability(std::string(MediaContainer::mediaAvailabilityDidChangeNotification), nullptr,
                                [&](const Notification&) { ++told; });
    // Fails, and stays failed until its pause is over; then whoever asks starts it again.
    const auto failsAgain = [&] {
        results.clear();
        container->fetchMedia("later.mov", LayerKind::videoFile, collect());
        EXPECT_TRUE(eventually(mainThread.queue, [&] { return results.size() == 1; }));
        EXPECT_EQ(results.at(0).error()->failureReason(), "HTTP status 503");
        told = 0;
    };
    const auto recorded = [&] {
        const auto outcome = container->loadMedia("later.mov", LayerKind::videoFile);
        return outcome && !outcome->succeeded();
    };
    for (const double pause : {2.0, 4.0, 5.0, 5.0}) {
        SCOPED_TRACE("a pause of " + std::to_string(pause) + " s");
        failsAgain();
        mainThread.clock.advance(Seconds(pause - 0.25));
        EXPECT_TRUE(recorded());
        EXPECT_EQ(told, 0);
        mainThread.clock.advance(Seconds(0.25));
        EXPECT_EQ(told, 1);
        EXPECT_FALSE(recorded()) << "forgotten";
        mainThread.queue.drain(); // the download it started meanwhile
        ASSERT_TRUE(eventually(mainThread.queue, [&] { return recorded(); }));
    }

    // The controller heard from anew: forgotten at once, and the next failure pauses the shortest.
    longest = 1;
    NotificationCenter::defaultCenter().post(playbackControllerHeardAnewNotification);
    EXPECT_FALSE(recorded());
    EXPECT_GE(told, 1);
    failsAgain();
    mainThread.clock.advance(Seconds(1));
    EXPECT_EQ(told, 1) << "the longest pause is the settings'";

    // What the server said it does not have.
    std::vector<MediaLoadResult> absent;
    container->fetchMedia("absent.mov", LayerKind::videoFile,
                          [&](const MediaLoadResult& result) { absent.push_back(result); });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return absent.size() == 1; }));

    // Needed by a slide no more: forgotten, and whoever asks later asks anew.
    int requester = 0;
    container->setNeededMedia(&requester, {"later.mov"}, 1);
    failsAgain();
    container->setNeededMedia(&requester, {}, 0);
    away = false;
    results.clear();
    container->fetchMedia("later.mov", LayerKind::videoFile, collect());
    EXPECT_TRUE(results.empty()) << "asked for anew";

    // Back: what comes is had; another of its files coming, what failed for want of the server is
    // asked for again at once, not what the server said it does not have.
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return results.size() == 1; }));
    EXPECT_TRUE(results.at(0).succeeded());
    const int asked = requests;
    mainThread.queue.drain();
    EXPECT_EQ(container->loadMedia("absent.mov", LayerKind::videoFile), absent.at(0));
    EXPECT_EQ(requests, asked);
}

TEST_F(MediaDownloading, URLMediaOfOtherHostsPlaysFromThereAndOnlyTheControllersIsCached) {
    setController("http:///media/", ipv4Source({127, 0, 0, 1}, static_cast<std::uint16_t>(port)));
    auto container = MediaContainer::make(Policy::temporary);
    // "localhost" is another host than the controller's 127.0.0.1.
    const std::string elsewhere = "http://localhost:" + std::to_string(port) + "/files/clip.mov";
    for (LayerKind kind : {LayerKind::videoFile, LayerKind::imageFile}) {
        container->fetchMedia(elsewhere, kind, collect());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], MediaLoadResult::success(MediaURL(elsewhere)));
        EXPECT_EQ(container->loadMedia(elsewhere, kind), results[0]);
        results.clear();
    }
    EXPECT_EQ(requests, 0);
    EXPECT_FALSE(fs::exists(container->stagingDirectoryURL()));

    // A legacy composition names the controller's own files by URL: those are fetched.
    const std::string controllers = *container->remoteMediaBaseURL() + "clip%20one.mov";
    container->fetchMedia(controllers, LayerKind::videoFile, collect());
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return results.size() >= 1; }));
    fs::path file = container->stagingDirectoryURL() / cachedFileName(controllers);
    EXPECT_EQ(results[0], MediaLoadResult::success(file));
    EXPECT_EQ(read(file), "frames of clip one");
    EXPECT_EQ(container->url(MediaName{controllers}), file);
}

} // namespace
} // namespace tandrel

namespace tandrel {
namespace {

// A server that answers each connection in turn with the next of its scripted answers (bytes sent
// as they stand, then the connection closed), and keeps the heads it was sent.
class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<std::string> answers) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(listener_, 4);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread_ = std::thread([this, answers = std::move(answers)] {
            for (const std::string& answer : answers) {
                pollfd waiting{listener_, POLLIN, 0};
                if (::poll(&waiting, 1, 20'000) != 1)
                    return;
                int client = ::accept(listener_, nullptr, nullptr);
                std::string head;
                char byte;
                while (head.find("\r\n\r\n") == std::string::npos && ::recv(client, &byte, 1, 0) == 1)
                    head += byte;
                {
                    std::lock_guard lock(mutex_);
                    heads_.push_back(head);
                }
                ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    ~ScriptedServer() {
        thread_.join();
        ::close(listener_);
    }
    std::vector<std::string> heads() {
        std::lock_guard lock(mutex_);
        return heads_;
    }

    std::uint16_t port = 0;

private:
    int listener_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> heads_;
};

TEST_F(MediaLoading, ADownloadCutShortResumesWhereItStoppedUnlessTheFileChanged) {
    const std::string validators = "ETag: \"v1\"\r\nLast-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n";
    const std::string cut = "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n" + validators + "\r\n01234567";
    struct Case {
        const char* name;
        std::string retry;
        std::string content;
    };
    const Case cases[] = {
        {"the rest",
         "HTTP/1.1 206 Partial Content\r\nContent-Length: 12\r\nContent-Range: bytes 8-19/20\r\n" +
             validators + "\r\n89abcdefghij",
         "0123456789abcdefghij"},
        {"changed meanwhile", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nETag: \"v2\"\r\n\r\nfresh", "fresh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({cut, c.retry});
        setController("http:///media/", ipv4Source({127, 0, 0, 1}, server.port), 1);
        auto container = MediaContainer::make(Policy::temporary);
        container->fetchMedia("clip.mov", LayerKind::videoFile, collect());
        ASSERT_TRUE(eventually(mainThread.queue, [&] { return !results.empty(); }));
        ASSERT_TRUE(results[0].succeeded());
        std::ostringstream text;
        text << std::ifstream(container->stagingDirectoryURL() / "clip.mov", std::ios::binary).rdbuf();
        EXPECT_EQ(text.str(), c.content);
        auto heads = server.heads();
        ASSERT_EQ(heads.size(), 2u);
        EXPECT_EQ(heads[0].find("Range:"), std::string::npos);
        EXPECT_NE(heads[1].find("Range: bytes=8-\r\n"), std::string::npos) << heads[1];
        EXPECT_NE(heads[1].find("If-Range: \"v1\"\r\n"), std::string::npos) << heads[1];
        results.clear();
    }
}

} // namespace
} // namespace tandrel

// The media server over real loopback sockets: media files with ranges and flat memory, a shortage
// of descriptors answered as one (never as a missing file), the transfer limit, the remote page and cue
// interface with their gates, the gateway route, and the listeners' failures. Every server listens on
// 127.0.0.1 / ::1 on a port the system picks.
#include "media/server/MediaServer.h"
#include "media/server/ReachableAddress.h"
#include "model/foundation/coding/Coding.h"

#include "media/StagingArea.h"
#include "media/http/HTTPDescriptorShare.h"
#include "media/server/IsolatedServerServices.h"
#include "model/foundation/SystemLog.h"
#include "support/Eventually.h"
#include "support/MainThreadLoop.h"
#include "support/PortHolder.h"
#include "support/RawHTTPClient.h"
#include "support/Seeds.h"
#include "support/TemporaryFolder.h"

#include <cstring>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <random>
#include <set>
#include <tuple>

namespace tandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t gibibyte = 1ull << 30;

// The scene's cues as the server sees them; performing records the cue and the thread it ran on.
// A change is told to the server as the scene tells it.
class FakeCues final : public CueService, public std::enable_shared_from_this<FakeCues> {
public:
    std::optional<std::string> title;
    std::vector<CueEntry> list;
    std::vector<std::string> performed;
    std::thread::id performedOn;
    std::function<void()> changed;
    std::size_t untaken = 0; // screens yet to take their states

    std::optional<std::string> documentTitle() const override { return title; }
    std::vector<CueEntry> cues() const override { return list; }
    bool performCue(const std::string& identifier) override {
        if (std::none_of(list.begin(), list.end(),
                         [&](const CueEntry& cue) { return cue.identifier == identifier; }))
            return false;
        performed.push_back(identifier);
        performedOn = std::this_thread::get_id();
        return true;
    }
    std::size_t screensYetToTakeState() const override { return untaken; }
    void setCuesDidChange(std::function<void()> handler) override { changed = std::move(handler); }
    std::weak_ptr<const void> cuesOwner() const override { return weak_from_this(); }
};

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

void makeSparseFile(const fs::path& path, std::uint64_t size) {
    std::ofstream(path, std::ios::binary).close();
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

// A download that asks for a file and then reads nothing, so its transfer stays open.
class StalledDownload {
public:
    StalledDownload(std::uint16_t port, const std::string& path) {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int small = 4096;
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            ::send(socket_, request.data(), request.size(), MSG_NOSIGNAL);
        }
    }
    ~StalledDownload() { ::close(socket_); }

private:
    int socket_;
};

std::uint64_t residentKibibytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoull(line.substr(std::strlen(field)));
    return 0;
}

// Sends one request and reads the answer with a large buffer, keeping nothing of the body. The
// resident size is sampled along the way (the kernel's peak misses memory given back by madvise).
struct Download {
    int status = 0;
    std::uint64_t bodyBytes = 0;
    std::uint64_t mostResidentKibibytes = 0;
};
Download discardingDownload(std::uint16_t port, const std::string& path,
                            const std::string& extraHeaders = "") {
    Download download;
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return download;
    }
    std::string request =
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders + "\r\n";
    ::send(socket, request.data(), request.size(), MSG_NOSIGNAL);
    std::vector<char> buffer(1 << 20);
    std::string head;
    for (;;) {
        auto count = ::recv(socket, buffer.data(), buffer.size(), 0);
        if (count <= 0)
            break;
        if (download.status == 0) {
            head.append(buffer.data(), static_cast<std::size_t>(count));
            auto end = head.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            download.status = std::stoi(head.substr(9, 3));
            download.bodyBytes = head.size() - end - 4;
        } else {
            download.bodyBytes += static_cast<std::uint64_t>(count);
        }
        if (download.bodyBytes % (64u << 20) < static_cast<std::uint64_t>(count))
            download.mostResidentKibibytes =
                std::max(download.mostResidentKibibytes, residentKibibytes("VmRSS:"));
    }
    ::close(socket);
    return download;
}

// While it lives the process can open no descriptor: the soft limit is lowered to what it holds,
// and the free places below it are taken.
class NoDescriptorLeft {
public:
    NoDescriptorLeft() {
        ::getrlimit(RLIMIT_NOFILE, &previous_);
        int highest = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        rlimit lowered = previous_;
        lowered.rlim_cur = static_cast<rlim_t>(highest + 1);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int taken; (taken = ::dup(STDERR_FILENO)) >= 0;)
            taken_.push_back(taken);
    }
    ~NoDescriptorLeft() {
        for (int taken : taken_)
            ::close(taken);
        ::setrlimit(RLIMIT_NOFILE, &previous_);
    }
    NoDescriptorLeft(const NoDescriptorLeft&) = delete;
    NoDescriptorLeft& operator=(const NoDescriptorLeft&) = delete;

private:
    rlimit previous_{};
    std::vector<int> taken_;
};

class MediaServerTest : public ::testing::Test {
protected:
    MediaServerTest() {
        fs::create_directories(staging);
        fs::create_directories(mediaFolder);
        cues->title = "Show";
        cues->list = {{"c1", "A & \"B\" <C"}, {"c2", "Second"}};
        server = start();
    }
    // The server goes on the main thread, as in the program: the checks of its cues' answers run there.
    ~MediaServerTest() override {
        mainLoop.hold(false);
        mainLoop.post([this] { server.reset(); });
        mainLoop.sync();
    }

    static MediaServer::Configuration loopback() { return IsolatedServerServices::loopback(); }
    MediaServer::Services services() { return isolated.services(mainLoop); }

    std::unique_ptr<MediaServer>
    start(std::optional<MediaServer::Configuration> configuration = std::nullopt) {
        auto started = std::make_unique<MediaServer>(services(), configuration.value_or(loopback()));
        started->setServedMedia(ServedMedia{staging, mediaFolder});
        mainLoop.post([started = started.get(), cues = cues] { started->setCueService(cues); });
        mainLoop.sync();
        return started;
    }

    std::optional<RawHTTPResponse> request(const std::string& method, const std::string& path,
                                           const std::string& headers = {}, const std::string& body = {}) {
        return rawHTTPRequest(server->port(), method, path, headers, body);
    }
    std::optional<RawHTTPResponse> get(const std::string& path, const std::string& headers = {}) {
        return request("GET", path, headers);
    }
    std::optional<RawHTTPResponse> post(const std::string& path, const std::string& body = {},
                                        const std::string& contentType = "text/plain",
                                        const std::string& headers = {}) {
        return request("POST", path, "Content-Type: " + contentType + "\r\n" + headers, body);
    }

    TemporaryFolder folder;
    fs::path staging = folder.path() / "Media-staging";
    fs::path mediaFolder = folder.path() / "Show.scene" / "Media";
    IsolatedServerServices isolated;
    NotificationCenter& center = isolated.center;
    UserDefaults& defaults = isolated.defaults;
    DownloadSerializer& serializer = isolated.serializer;
    MainThreadLoop mainLoop;
    std::shared_ptr<FakeCues> cues = std::make_shared<FakeCues>();
    std::unique_ptr<MediaServer> server;
};

TEST_F(MediaServerTest, SendsMediaFilesWithTypeAndLength) {
    writeFile(staging / "clip~K.mov", "0123456789abcdefghij");
    writeFile(mediaFolder / "plain", "from the package");

    auto got = get("/media/clip~K.mov");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "0123456789abcdefghij");
    EXPECT_EQ(got->header("Content-Type").value_or(""), "video/quicktime");
    EXPECT_EQ(got->header("Content-Length").value_or(""), "20");

    auto head = request("HEAD", "/media/clip~K.mov");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->header("Content-Type").value_or(""), "video/quicktime");
    EXPECT_EQ(head->header("Content-Length").value_or(""), "20");
    EXPECT_TRUE(head->body.empty());

    EXPECT_EQ(got->header("Accept-Ranges"), "bytes");
    // A page in the media folder is not a page of the remote's origin: it runs no script there.
    EXPECT_EQ(got->header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(got->header("Content-Security-Policy"), "sandbox");

    auto packaged = get("/media/plain");
    ASSERT_TRUE(packaged);
    EXPECT_EQ(packaged->body, "from the package");
    EXPECT_EQ(packaged->header("Content-Type").value_or(""), "application/octet-stream");

    EXPECT_EQ(post("/media/clip~K.mov", "", "text/plain")->status, 400);
    EXPECT_EQ(request("PUT", "/media/clip~K.mov")->status, 400);
    EXPECT_EQ(request("DELETE", "/media/clip~K.mov")->status, 400);
    EXPECT_EQ(get("/media/missing.mov")->status, 404);
    EXPECT_EQ(get("/media/")->status, 404);

    // IPv6 listener, same files.
    auto six = rawHTTPRequest(server->port(), "GET", "/media/clip~K.mov", "", "", "::1");
    ASSERT_TRUE(six);
    EXPECT_EQ(six->body, "0123456789abcdefghij");
}

TEST_F(MediaServerTest, StagedCopyWinsAndNoFoldersMeansNotFound) {
    writeFile(staging / "same.png", "staged");
    writeFile(mediaFolder / "same.png", "packaged");
    EXPECT_EQ(get("/media/same.png")->body, "staged");

    server->setServedMedia(std::nullopt);
    EXPECT_EQ(get("/media/same.png")->status, 404);
}

TEST_F(MediaServerTest, WithoutDescriptorsAFileIsUnavailableForAWhileNeverMissing) {
    writeFile(staging / "clip.mov", "clip");
    std::vector<std::string> log;
    auto previousSink = setLogSink([&](std::string_view line) { log.emplace_back(line); });
    RawHTTPConnection player("127.0.0.1", server->port());
    const std::string ask = "GET /media/clip.mov HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_TRUE(player.send(ask));
    ASSERT_EQ(player.receive().value_or(RawHTTPResponse{}).status, 200);

    std::vector<RawHTTPResponse> refused;
    {
        NoDescriptorLeft exhausted;
        for (int attempt = 0; attempt < 2; ++attempt)
            if (player.send(ask))
                refused.push_back(player.receive().value_or(RawHTTPResponse{}));
    }
    setLogSink(std::move(previousSink));
    ASSERT_EQ(refused.size(), 2u);
    for (const auto& answer : refused) {
        EXPECT_EQ(answer.status, 503) << "a player takes 404 for a missing file";
        EXPECT_TRUE(answer.header("Retry-After"));
    }
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) {
                                return line.find("Out of file descriptors") != std::string::npos;
                            }),
              1)
        << "told once";
    EXPECT_EQ(get("/media/clip.mov")->body, "clip");
}

TEST_F(MediaServerTest, ServesTheContainersFoldersAndFollowsThem) {
    setStagingArea(folder.path() / "area");
    auto container = MediaContainer::make(mediaFolder, MediaContainer::CachePolicy::temporary);
    container->createStagingDirectory();
    writeFile(container->stagingDirectoryURL() / "staged.mov", "staged");
    writeFile(mediaFolder / "packaged.mov", "packaged");
    mainLoop.post([&] { server->setMediaContainer(container); });
    mainLoop.sync();
    EXPECT_EQ(get("/media/staged.mov")->body, "staged");
    EXPECT_EQ(get("/media/packaged.mov")->body, "packaged");

    // Saved elsewhere: the new package's files are served, the old staging directory no more.
    fs::path moved = folder.path() / "Moved.scene" / "Media";
    fs::create_directories(moved);
    writeFile(moved / "moved.mov", "moved");
    mainLoop.post([&] { container->setMediaDirectoryURL(moved); });
    mainLoop.sync();
    EXPECT_EQ(get("/media/moved.mov")->body, "moved");
    EXPECT_EQ(get("/media/staged.mov")->status, 404);

    mainLoop.post([&] { server->setMediaContainer(nullptr); });
    mainLoop.sync();
    EXPECT_EQ(get("/media/moved.mov")->status, 404);
}

TEST_F(MediaServerTest, RangesAnswerTheRightBytes) {
    writeFile(staging / "clip.mov", "0123456789abcdefghij");
    struct Case {
        const char* range;
        int status;
        std::string body;
        std::string contentRange;
    };
    const Case cases[] = {
        {"bytes=10-19", 206, "abcdefghij", "bytes 10-19/20"},
        {"bytes=5-", 206, "56789abcdefghij", "bytes 5-19/20"},
        {"bytes=-3", 206, "hij", "bytes 17-19/20"},
        {"bytes=15-400", 206, "fghij", "bytes 15-19/20"},
        {"bytes=20-", 416, "", "bytes */20"},
        {"bytes=0-1,5-6", 200, "0123456789abcdefghij", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        auto got = get("/media/clip.mov", std::string("Range: ") + c.range + "\r\n");
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, c.status);
        EXPECT_EQ(got->body, c.body);
        EXPECT_EQ(got->header("Content-Range").value_or(""), c.contentRange);
    }
}

TEST_F(MediaServerTest, NeverSendsAFileOutsideTheContainersFolders) {
    writeFile(folder.path() / "secret.txt", "secret");
    writeFile(staging / "ok.mov", "ok");
    fs::create_symlink(folder.path() / "secret.txt", staging / "link.mov");
    fs::create_symlink(staging / "ok.mov", staging / "inner-link.mov");
    fs::create_directories(staging / "folder.mov");
    ASSERT_EQ(::mkfifo((staging / "pipe.mov").c_str(), 0600), 0);
    for (const char* path : {"/media/../secret.txt", "/media/%2E%2E%2Fsecret.txt", "/media/..%2Fsecret.txt",
                             "/media/..", "/media/link.mov", "/media/inner-link.mov", "/media/folder.mov",
                             "/media/pipe.mov", "/media/ok.mov%00.txt", "/media/Media-staging%2Fok.mov"}) {
        SCOPED_TRACE(path);
        auto got = get(path);
        ASSERT_TRUE(got);
        EXPECT_NE(got->status, 200);
        EXPECT_EQ(got->body.find("secret"), std::string::npos);
    }
    EXPECT_EQ(get("/media/ok.mov")->status, 200);

    // A show whose media folder is a symbolic link to a private folder: the window hands the folders
    // over as set, and the server reads nothing through the link.
    fs::create_directories(folder.path() / "private");
    writeFile(folder.path() / "private" / "private.mov", "secret");
    fs::create_directories(folder.path() / "Linked.scene");
    fs::create_directory_symlink(folder.path() / "private", folder.path() / "Linked.scene" / "Media");
    setStagingArea(folder.path() / "area");
    auto linked = MediaContainer::make(folder.path() / "Linked.scene" / "Media",
                                       MediaContainer::CachePolicy::temporary);
    mainLoop.post([&] { server->setMediaContainer(linked); });
    mainLoop.sync();
    const auto got = get("/media/private.mov");
    ASSERT_TRUE(got);
    EXPECT_NE(got->status, 200) << "a file was sent through a linked media folder";
    EXPECT_EQ(got->body.find("secret"), std::string::npos);
    mainLoop.post([&] { server->setMediaContainer(nullptr); });
    mainLoop.sync();
}

TEST_F(MediaServerTest, SendsAFileOfSeveralGibibytesWithFlatMemory) {
    // The holes of a sparse file read fastest from memory-backed storage when there is some; the
    // server reads the file the same way wherever it lies.
    fs::path shared = fs::path("/dev/shm") / ("tandrel-media-" + std::to_string(::getpid()));
    std::error_code error;
    fs::path hugeFolder = fs::create_directory(shared, error) ? shared : staging;
    struct Removal {
        fs::path folder;
        ~Removal() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } removal{hugeFolder == shared ? shared : fs::path()};
    server->setServedMedia(ServedMedia{hugeFolder, std::nullopt});
    const std::uint64_t size = 3 * gibibyte;
    makeSparseFile(hugeFolder / "huge.mov", size);
    const auto peakBefore = residentKibibytes("VmHWM:");

    auto whole = discardingDownload(server->port(), "/media/huge.mov");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.bodyBytes, size);

    auto tail = discardingDownload(server->port(), "/media/huge.mov",
                                   "Range: bytes=" + std::to_string(size - 10) + "-\r\n");
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.bodyBytes, 10u);

    const auto peak =
        std::max({residentKibibytes("VmHWM:"), whole.mostResidentKibibytes, tail.mostResidentKibibytes});
    EXPECT_LT(peak - peakBefore, 64u * 1024u) << "resident memory grew by " << peak - peakBefore << " KiB";
}

TEST_F(MediaServerTest, ConcurrentTransfersFollowTheSetting) {
    const std::pair<int, int> cases[] = {{1, 1}, {4, 4}, {8, 8}, {0, 8}, {9, 1}};
    for (auto [setting, width] : cases) {
        SCOPED_TRACE(setting);
        defaults.set("FileTransferConcurrency", setting);
        std::vector<DownloadSerializer::Slot> held;
        while (auto slot = serializer.tryAcquire())
            held.push_back(std::move(*slot));
        EXPECT_EQ(static_cast<int>(held.size()), width);
        EXPECT_EQ(serializer.activeTransfers(), width);
    }
}

TEST_F(MediaServerTest, AChangedSettingAppliesToWaitingTransfers) {
    defaults.set("FileTransferConcurrency", 1);
    auto first = serializer.tryAcquire();
    ASSERT_TRUE(first);
    std::mutex mutex;
    std::vector<DownloadSerializer::Slot> granted;
    std::vector<std::unique_ptr<DownloadSerializer::Place>> places;
    for (int index = 0; index < 5; ++index)
        places.push_back(serializer.request([&](DownloadSerializer::Slot slot) {
            std::lock_guard lock(mutex);
            granted.push_back(std::move(slot));
        }));
    EXPECT_EQ(serializer.waitingTransfers(), 5);
    defaults.set("FileTransferConcurrency", 4);
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return granted.size() == 3;
    }));
    EXPECT_EQ(serializer.activeTransfers(), 4);
    EXPECT_EQ(serializer.waitingTransfers(), 2);
}

TEST_F(MediaServerTest, AQueuedDownloadThatHangsUpLeavesTheQueueAndTheRemoteNeverWaits) {
    makeSparseFile(staging / "big.mov", gibibyte);
    defaults.set("FileTransferConcurrency", 1);
    auto held = serializer.tryAcquire(); // another file being written
    ASSERT_TRUE(held);
    {
        StalledDownload queued(server->port(), "/media/big.mov");
        ASSERT_TRUE(eventually([&] { return serializer.waitingTransfers() == 1; }));
    }
    EXPECT_TRUE(eventually([&] { return serializer.waitingTransfers() == 0; }));
    EXPECT_EQ(serializer.activeTransfers(), 1);

    // The page and the cue interface do not queue behind transfers; a POST without a length is a
    // POST with an empty body.
    EXPECT_EQ(get("/")->status, 200);
    RawHTTPConnection operatorPage("127.0.0.1", server->port());
    ASSERT_TRUE(operatorPage.send("POST /api/cue/c2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    auto taken = operatorPage.receive();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 202);
    mainLoop.sync();
    EXPECT_EQ(cues->performed, std::vector<std::string>{"c2"});
}

TEST_F(MediaServerTest, HeadRequestsAndSmallFilesTakeNoTransferSlot) {
    makeSparseFile(staging / "big.mov", gibibyte);
    writeFile(staging / "small.png", std::string(100u << 10, 'p'));
    defaults.set("FileTransferConcurrency", 1);
    auto held = serializer.tryAcquire();
    ASSERT_TRUE(held);
    auto head = request("HEAD", "/media/big.mov");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->header("Content-Length").value_or(""), std::to_string(gibibyte));
    auto small = get("/media/small.png");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->body.size(), 100u << 10);
    EXPECT_EQ(serializer.waitingTransfers(), 0);

    // A large body waits while the slot is held, and goes once it is free.
    RawHTTPConnection large("127.0.0.1", server->port());
    ASSERT_TRUE(
        large.send("GET /media/big.mov HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-999999\r\n\r\n"));
    ASSERT_TRUE(eventually([&] { return serializer.waitingTransfers() == 1; }));
    held.reset();
    auto part = large.receive();
    ASSERT_TRUE(part);
    EXPECT_EQ(part->body.size(), 1000000u);
}

TEST_F(MediaServerTest, AReaderThatTakesNothingKeepsNoOtherTransferWaiting) {
    makeSparseFile(staging / "big.mov", gibibyte);
    defaults.set("FileTransferConcurrency", 1);
    std::vector<std::unique_ptr<StalledDownload>> stalled;
    for (int index = 0; index < 3; ++index)
        stalled.push_back(std::make_unique<StalledDownload>(server->port(), "/media/big.mov"));
    // Another player's download goes at once, long before any of them is cut off.
    RawHTTPConnection player("127.0.0.1", server->port(), {}, 5);
    ASSERT_TRUE(player.send("GET /media/big.mov HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-" +
                            std::to_string((10u << 20) - 1) + "\r\n\r\n"));
    auto part = player.receive();
    ASSERT_TRUE(part) << "the download waited for the stalled ones";
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body.size(), 10u << 20);
}

// The process's soft limit of open descriptors, set for as long as this lives.
class SoftDescriptorLimit {
public:
    explicit SoftDescriptorLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &previous_);
        rlimit changed = previous_;
        changed.rlim_cur = std::min(soft, previous_.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &changed);
    }
    ~SoftDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &previous_); }
    SoftDescriptorLimit(const SoftDescriptorLimit&) = delete;
    SoftDescriptorLimit& operator=(const SoftDescriptorLimit&) = delete;

private:
    rlimit previous_{};
};

// A server made at a descriptor limit, with more clients asking for a large file and taking none of it
// than the limit has room for (limits and counts drawn at random, seeded): the page answers at once;
// every reader is sent its file or told when to come back; a player's download told so is sent whole when
// it comes back, in the place of a reader that stopped; and once the readers go, their places come back.
TEST_F(MediaServerTest, AtTheDescriptorLimitReadersThatStopNeverKeepADownloadOut) {
    makeSparseFile(staging / "big.mov", gibibyte);
    std::string clip(4u << 20, '\0');
    std::generate(clip.begin(), clip.end(), std::mt19937(3));
    writeFile(staging / "clip.mov", clip);
    // Room for this process's ends of the connections too.
    const SoftDescriptorLimit room(8192);
    for (const std::uint32_t seed : testSeeds({41})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        for (int round = 0; round < 3; ++round) {
            const auto limit = std::uniform_int_distribution<rlim_t>(256, 640)(random);
            const auto bounds = HTTPDescriptorShare::boundsFor(limit);
            const auto count =
                std::uniform_int_distribution<std::size_t>(bounds.files + 1, 2 * bounds.connections)(random);
            SCOPED_TRACE("limit " + std::to_string(limit) + ", " + std::to_string(count) + " readers");
            {
                // The server's engine fits its share to the limit it is made under.
                const SoftDescriptorLimit low(limit);
                server = start();
            }
            std::vector<std::unique_ptr<RawHTTPConnection>> readers;
            for (std::size_t index = 0; index < count; ++index) {
                readers.push_back(std::make_unique<RawHTTPConnection>(
                    "127.0.0.1", server->port(), "127.0.0." + std::to_string(2 + index % 16), 20, 4096));
                readers.back()->send("GET /media/big.mov HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            }
            const auto page = get("/");
            ASSERT_TRUE(page) << "the page went unanswered";
            EXPECT_EQ(page->status, 200);
            std::optional<RawHTTPResponse> download;
            EXPECT_TRUE(eventually([&] {
                return servedOrRefusedForGood(server->port(), "/media/clip.mov", download);
            })) << "the download was never sent";
            ASSERT_TRUE(download);
            EXPECT_EQ(download->status, 200);
            EXPECT_TRUE(download->body == clip) << download->body.size() << " bytes came";
            for (auto& reader : readers) {
                const auto head = reader->receive(true);
                ASSERT_TRUE(head) << "a reader was never answered";
                EXPECT_TRUE(head->servedOrToldWhenToComeBack()) << head->status;
            }
            readers.clear();
            EXPECT_TRUE(eventually([&] {
                const auto again = get("/media/clip.mov");
                return again && again->status == 200 && again->body == clip;
            })) << "the readers that went left their places taken";
        }
    }
}

TEST_F(MediaServerTest, EveryRouteAnswersOnlyRequestsAddressedToThisServer) {
    writeFile(staging / "clip.mov", "data");
    server->setGatewayHandler([](const HTTPRequest&) -> HTTPReply { return HTTPResponse(200); });
    const std::string port = std::to_string(server->port());
    const std::tuple<std::string, std::string, int> routes[] = {{"GET", "/media/clip.mov", 200},
                                                                {"POST", "/Gtandrel/sub", 200},
                                                                {"GET", "/", 200},
                                                                {"POST", "/api/cue/c1", 202}};
    for (const auto& [method, path, served] : routes) {
        SCOPED_TRACE(path);
        for (const std::string& host :
             {std::string("evil.example"), "evil.example:" + port, std::string("studio.local.evil.example")})
            EXPECT_EQ(request(method, path, "Host: " + host + "\r\n")->status, 403) << host;
        // Players and controllers use addresses; people this computer's names.
        for (const std::string& host : {"192.0.2.7:" + port, "[::1]:" + port, "studio.local:" + port})
            EXPECT_EQ(request(method, path, "Host: " + host + "\r\n")->status, served) << host;
    }
    mainLoop.sync();
    EXPECT_EQ(cues->performed.size(), 3u);
}

// The address the operator is shown to open on another device is an interface's, which every host
// reaches, not a name only this one may resolve; without such an interface, the name. A player is
// given the address it hears this host at, and a scan the address of the network it goes out to.
// The server answers requests addressed to it.
TEST_F(MediaServerTest, TheAddressShownForOtherDevicesIsOneTheyReach) {
    const InterfaceAddress loopback{.up = true, .loopback = true, .address = "127.0.0.1"};
    const InterfaceAddress down{.up = false, .address = "192.0.2.9"};
    const InterfaceAddress wired{.up = true, .address = "192.0.2.7"};
    const InterfaceAddress wireless{.up = true, .address = "198.51.100.4"};
    EXPECT_EQ(reachableAddress({}), std::nullopt);
    EXPECT_EQ(reachableAddress({loopback, down}), std::nullopt);
    EXPECT_EQ(reachableAddress({loopback, down, wired, wireless}), "192.0.2.7");

    const std::string port = std::to_string(server->port());
    const auto here = reachableAddress(interfaceAddresses());
    EXPECT_EQ(server->reachableURL(), "http://" + here.value_or("studio.local") + ":" + port + "/");
    EXPECT_EQ(server->urlFacing("127.0.0.1"), "http://127.0.0.1:" + port + "/")
        << "a player on this host fetches by the loopback's address, which needs no lookup";
    if (here)
        EXPECT_EQ(server->urlFacing(*here), "http://" + *here + ":" + port + "/");
    EXPECT_EQ(server->urlFacing("127.255.255.255"), "http://127.0.0.1:" + port + "/")
        << "a broadcast on the loopback's network goes out from the loopback's address";
    EXPECT_EQ(get("/", "Host: " + here.value_or("studio.local") + ":" + port + "\r\n")->status, 200);
}

TEST_F(MediaServerTest, RemoteInterfaceIsClosedWhenDisabledWhileMediaStaySent) {
    writeFile(staging / "clip.mov", "data");
    defaults.set("RemoteTandrelHTTPEnabled", false);
    auto expectRefused = [](const std::optional<RawHTTPResponse>& got) {
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, 403);
        EXPECT_NE(got->body.find("Remote Tandrel HTTP API not enabled in preferences."), std::string::npos);
    };
    expectRefused(get("/"));
    expectRefused(post("/api/cue/c1", "", "text/plain"));
    mainLoop.sync();
    EXPECT_TRUE(cues->performed.empty());
    EXPECT_EQ(get("/media/clip.mov")->body, "data");
}

// Answered at once, the post says only that the cue was taken: the main thread performs it later.
TEST_F(MediaServerTest, CuePostAnswersAtOnceAndTheMainThreadPerformsTheCueWhenItComesRound) {
    // The main thread stays busy until every answer is in: none of them waits for it.
    mainLoop.hold(true);
    auto got = post("/api/cue/c1", "", "text/plain");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 202);
    EXPECT_EQ(Json::parse(got->body),
              Json({{"success", "Took cue A & \"B\" <C; the controller performs it when it is free."}}));
    auto byPosition = post("/api/cue/x2", "", "text/plain");
    EXPECT_EQ(byPosition->status, 202);
    EXPECT_EQ(Json::parse(byPosition->body),
              Json({{"success", "Took cue Second; the controller performs it when it is free."}}));

    struct Refused {
        std::string path;
        int status;
        Json body;
    };
    const Refused refusals[] = {
        {"/api/cue/nope", 404, Json({{"error", "No cue identified by nope."}})},
        {"/api/cue/x3", 404, Json({{"error", "No cue identified by x3."}})},
        {"/api/cue/%FF%FE", 404, Json({{"error", "No cue identified by \uFFFD\uFFFD."}})},
        {"/api/cue/", 400, Json({{"error", "Missing identifier in request."}})},
    };
    for (const auto& refused : refusals) {
        SCOPED_TRACE(refused.path);
        auto answer = post(refused.path, "", "text/plain");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, refused.status);
        EXPECT_EQ(Json::parse(answer->body), refused.body);
    }
    EXPECT_EQ(get("/api/cue/c1")->status, 400);
    EXPECT_TRUE(cues->performed.empty()) << "nothing runs before the main thread comes round";

    mainLoop.hold(false);
    mainLoop.sync();
    EXPECT_EQ(cues->performed, (std::vector<std::string>{"c1", "c2"})) << "the accepted cues, in order";
    EXPECT_EQ(cues->performedOn, mainLoop.threadId());
    EXPECT_EQ(post("/", "", "text/plain")->status, 400);
}

// A client that prefers to wait (the remote page does) hears once the main thread performed the cue;
// when its wait ends first it hears that the cue was taken, and the cue is performed all the same.
TEST_F(MediaServerTest, ACuePostThatPrefersToWaitIsAnsweredOnceTheCueIsPerformed) {
    mainLoop.hold(true);
    auto waiting = std::async(std::launch::async, [this] {
        return post("/api/cue/c2", "", "text/plain", "Prefer: respond-async, wait=30\r\n");
    });
    auto atOnce = post("/api/cue/c1", "", "text/plain");
    ASSERT_TRUE(atOnce);
    EXPECT_EQ(atOnce->status, 202) << "a client that states no wait is answered at once";
    EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout) << "answered before the cue was performed";
    mainLoop.hold(false);
    auto performed = waiting.get();
    ASSERT_TRUE(performed);
    EXPECT_EQ(performed->status, 200);
    EXPECT_EQ(Json::parse(performed->body), Json({{"success", "Performed cue Second."}}));
    EXPECT_EQ(performed->header("Preference-Applied").value_or(""), "wait=30");
    // The answer came over a socket, which orders nothing for a race detector: what the main thread
    // recorded is read once it has come round.
    mainLoop.sync();
    EXPECT_EQ(std::set<std::string>(cues->performed.begin(), cues->performed.end()),
              (std::set<std::string>{"c1", "c2"}));

    mainLoop.hold(true);
    auto taken = post("/api/cue/x1", "", "text/plain", "Prefer: wait=1\r\n");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 202);
    EXPECT_EQ(Json::parse(taken->body),
              Json({{"success", "Took cue A & \"B\" <C; the controller performs it when it is free."}}));
    EXPECT_EQ(cues->performed.size(), 2u);
    mainLoop.hold(false);
    mainLoop.sync();
    EXPECT_EQ(cues->performed.size(), 3u) << "a taken cue is performed";
    EXPECT_EQ(cues->performed.back(), "c1");

    // A cue the scene lost before the main thread came round is not performed, and the client hears so.
    mainLoop.hold(true);
    mainLoop.post([this] { cues->list.pop_back(); });
    auto answer = std::async(std::launch::async,
                             [this] { return post("/api/cue/c2", "", "text/plain", "Prefer: wait=30\r\n"); });
    mainLoop.hold(false);
    auto lost = answer.get();
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->status, 404);
    EXPECT_EQ(Json::parse(lost->body), Json({{"error", "No cue identified by c2."}}));
}

// A performed cue is "Performed" once every linked screen took it: while a screen follows another
// controller the client waits, and one whose wait ends first hears that the controller performed it
// and that not every screen has it yet.
TEST_F(MediaServerTest, ACueIsAnsweredPerformedOnlyOnceEveryScreenTookIt) {
    mainLoop.post([this] { cues->untaken = 2; });
    auto waiting = std::async(
        std::launch::async, [this] { return post("/api/cue/c2", "", "text/plain", "Prefer: wait=30\r\n"); });
    const auto performedOnMain = [this] {
        bool performed = false;
        mainLoop.post([&] { performed = !cues->performed.empty(); });
        mainLoop.sync();
        return performed;
    };
    ASSERT_TRUE(eventually(performedOnMain));
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout) << "answered before the screens took it";
    mainLoop.post([this] { cues->untaken = 0; });
    auto performed = waiting.get();
    ASSERT_TRUE(performed);
    EXPECT_EQ(performed->status, 200);
    EXPECT_EQ(Json::parse(performed->body), Json({{"success", "Performed cue Second."}}));

    mainLoop.post([this] { cues->untaken = 1; });
    auto untaken = post("/api/cue/c2", "", "text/plain", "Prefer: wait=3\r\n");
    ASSERT_TRUE(untaken);
    EXPECT_EQ(untaken->status, 202);
    EXPECT_EQ(
        Json::parse(untaken->body),
        Json({{"success", "Performed cue Second on the controller; not every screen has taken it yet."}}));
    EXPECT_EQ(untaken->header("Preference-Applied").value_or(""), "wait=3");
}

TEST_F(MediaServerTest, CuePostFollowsTheCuesTheMainThreadPublished) {
    mainLoop.post([this] {
        cues->list = {{"c2", "Renamed"}, {"c3", "Third"}};
        cues->changed();
    });
    mainLoop.sync();
    mainLoop.hold(true);
    EXPECT_EQ(Json::parse(post("/api/cue/x1", "", "text/plain")->body),
              Json({{"success", "Took cue Renamed; the controller performs it when it is free."}}));
    mainLoop.hold(false);

    // Without a scene every cue is refused, those of the show before with the reason.
    mainLoop.post([this] { server->setCueService({}); });
    mainLoop.sync();
    auto former = post("/api/cue/c3", "", "text/plain");
    EXPECT_EQ(former->status, 409);
    EXPECT_EQ(Json::parse(former->body),
              Json({{"error", "That cue is of “Show”, which is no longer open."}}));
    EXPECT_EQ(post("/api/cue/x1", "", "text/plain")->status, 404);
    mainLoop.sync();
    EXPECT_EQ(cues->performed, std::vector<std::string>{"c2"});
}

TEST_F(MediaServerTest, PageListsTheCuesEscaped) {
    auto got = get("/");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->header("Content-Type").value_or(""), "text/html; charset=utf-8");
    EXPECT_NE(got->body.find("<title>Show \u2014 Scene Tandrel</title>"), std::string::npos);
    EXPECT_NE(got->body.find("<b>A &amp; &quot;B&quot; &lt;C</b>"), std::string::npos);
    // Each cue's address names the server as the page was reached, whichever of its names or
    // addresses that was.
    const std::string port = std::to_string(server->port());
    EXPECT_NE(got->body.find("POST http://127.0.0.1:" + port + "/api/cue/c2"), std::string::npos);
    for (const std::string& host : {"192.0.2.7", "[::1]", "studio.local", "Studio.local."}) {
        auto reached = get("/", "Host: " + host + ":" + port + "\r\n");
        ASSERT_TRUE(reached);
        EXPECT_NE(reached->body.find("POST http://" + host + ":" + port + "/api/cue/c2"), std::string::npos)
            << host;
    }

    mainLoop.post([this] { server->setCueService({}); });
    mainLoop.sync();
    auto empty = get("/");
    EXPECT_NE(empty->body.find("<h1>Scene Tandrel</h1>\n<h2>Cues</h2>\n<ol>\n</ol>"), std::string::npos);
}

TEST_F(MediaServerTest, ThePageIsServedWhileTheMainThreadIsBusy) {
    // The main thread stays busy until the answers are in: the page is built without it.
    mainLoop.hold(true);
    auto held = get("/");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->status, 200);
    EXPECT_NE(held->body.find("<h1>Show</h1>"), std::string::npos) << held->body;
    EXPECT_NE(held->body.find("<b>Second</b>"), std::string::npos) << held->body;
    mainLoop.hold(false);

    // A new document name is told by no notification: it shows once the main thread came round.
    mainLoop.post([this] { cues->title = "Renamed"; });
    mainLoop.sync();
    get("/");
    mainLoop.sync();
    EXPECT_NE(get("/")->body.find("<h1>Renamed</h1>"), std::string::npos);

    // Once the scene is gone the page lists nothing, whatever was published.
    cues.reset();
    EXPECT_NE(get("/")->body.find("<h1>Scene Tandrel</h1>\n<h2>Cues</h2>\n<ol>\n</ol>"), std::string::npos);
}

TEST_F(MediaServerTest, OtherSitesCannotUseTheRemoteInterface) {
    const std::string port = std::to_string(server->port());
    struct Case {
        std::string headers;
        int status;
    };
    const Case cases[] = {
        {"", 200},
        {"Origin: http://127.0.0.1:" + port + "\r\n", 200},
        {"Host: studio.local:" + port + "\r\nOrigin: http://studio.local:" + port + "\r\n", 200},
        {"Host: [::1]:" + port + "\r\nOrigin: http://[::1]:" + port + "\r\n", 200},
        {"Origin: http://evil.example\r\n", 403},
        {"Origin: null\r\n", 403},
        {"Origin: http://127.0.0.1:" + port + ".evil.example\r\n", 403},
        {"Host: evil.example:" + port + "\r\n", 403}, // a foreign name pointed at this address
        {"Host: evil.example:" + port + "\r\nOrigin: http://evil.example:" + port + "\r\n", 403},
        {"Sec-Fetch-Site: cross-site\r\n", 403},
        // A form of another site, from a browser that names the page but sends no Origin.
        {"Referer: http://evil.example/show.html\r\n", 403},
        {"Referer: http://127.0.0.1:" + port + ".evil.example/\r\n", 403},
        {"Referer: http://127.0.0.1:" + port + "/\r\n", 200},
    };
    int expectedPerformed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        auto got = post("/api/cue/c1", "", "text/plain", c.headers);
        ASSERT_TRUE(got);
        // Taken when allowed: the main thread performs it when it comes round.
        EXPECT_EQ(got->status, c.status == 200 ? 202 : c.status);
        if (c.status == 200)
            ++expectedPerformed;
        mainLoop.sync();
        EXPECT_EQ(static_cast<int>(cues->performed.size()), expectedPerformed);
        EXPECT_EQ(get("/", c.headers)->status, c.status);
    }
}

TEST_F(MediaServerTest, TheSettingListsFurtherNamesTheRemoteIsReachedBy) {
    const std::string port = std::to_string(server->port());
    auto status = [&](const std::string& name) {
        auto got =
            get("/", "Host: " + name + ":" + port + "\r\nOrigin: http://" + name + ":" + port + "\r\n");
        return got ? got->status : 0;
    };
    EXPECT_EQ(status("show.example.org"), 403);
    struct Case {
        Json setting;
        std::vector<std::string> accepted;
    };
    const Case cases[] = {
        {Json::array({"show.example.org", "Stage-Remote"}),
         {"show.example.org", "SHOW.example.org", "stage-remote"}},
        {"show.example.org, stage-remote.", {"show.example.org", "stage-remote", "stage-remote."}},
        {"show.example.org stage-remote", {"show.example.org", "stage-remote"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.dump());
        isolated.defaults.set("RemoteTandrelHostNames", c.setting);
        for (const auto& name : c.accepted)
            EXPECT_EQ(status(name), 200) << name;
        // Only the names listed: no other name, nor one that merely ends in a listed one.
        EXPECT_EQ(status("evil.example"), 403);
        EXPECT_EQ(status("evil.show.example.org"), 403);
    }
    isolated.defaults.set("RemoteTandrelHostNames", 7);
    EXPECT_EQ(status("show.example.org"), 403);
    isolated.defaults.remove("RemoteTandrelHostNames");
    EXPECT_EQ(status("show.example.org"), 403);
}

TEST_F(MediaServerTest, GatewayRouteDelegatesToThePluggedHandler) {
    EXPECT_EQ(get("/Gtandrel/scan")->status, 400);
    auto without = post("/Gtandrel/scan", "{}", "application/json");
    EXPECT_EQ(without->status, 404);
    EXPECT_EQ(Json::parse(without->body), Json({{"error", "No Gtandrel service."}}));

    HTTPRequest seen;
    server->setGatewayHandler([&](const HTTPRequest& request) -> HTTPReply {
        seen = request;
        return HTTPResponse(200, "application/json", "{\"ok\":1}");
    });
    auto with = post("/Gtandrel/sub", "{\"a\":1}", "application/json");
    EXPECT_EQ(with->status, 200);
    EXPECT_EQ(with->body, "{\"ok\":1}");
    EXPECT_EQ(seen.parameter("command"), "sub");
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.header("content-type"), "application/json");
    EXPECT_EQ(seen.body.view(), "{\"a\":1}");
    EXPECT_EQ(seen.remoteAddress, "127.0.0.1");
}

TEST_F(MediaServerTest, RequestBodiesAreLimited) {
    auto configuration = loopback();
    configuration.limits.maximumBodyBytes = 1024;
    server = start(configuration);
    bool called = false;
    server->setGatewayHandler([&](const HTTPRequest&) -> HTTPReply {
        called = true;
        return HTTPResponse(200);
    });
    auto got = post("/Gtandrel/state-update", std::string(4096, 'x'), "application/json");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 413);
    EXPECT_FALSE(called);
}

TEST_F(MediaServerTest, TakenPortsAreReportedPerAddressFamily) {
    auto failureStartingOn = [this](std::uint16_t port) -> std::string {
        auto configuration = loopback();
        configuration.port = port;
        try {
            MediaServer blocked(services(), configuration);
        } catch (const MediaServerError& error) {
            return error.what();
        }
        return "started on a taken port";
    };
    PortHolder taken4(AF_INET);
    ASSERT_TRUE(taken4.holds());
    EXPECT_EQ(failureStartingOn(taken4.port),
              "Failed opening port " + std::to_string(taken4.port) +
                  " (TCP, IPv4). Another application may be using this port.");

    // Only IPv6 taken: the IPv6 message, and the IPv4 listener is closed again.
    PortHolder taken6(AF_INET6);
    ASSERT_TRUE(taken6.holds());
    EXPECT_EQ(failureStartingOn(taken6.port),
              "Failed opening port " + std::to_string(taken6.port) +
                  " (TCP, IPv6). Another application may be using this port.");
    EXPECT_TRUE(PortHolder(AF_INET, taken6.port).holds());
}

TEST_F(MediaServerTest, OnlyAStartedServerIsSharedAndALaterAttemptRetries) {
    server.reset();
    auto configuration = loopback();
    std::optional<PortHolder> taken(std::in_place, AF_INET);
    configuration.port = taken->port;
    int announcements = 0;
    ScopedObserver observer(
        std::string(MediaServer::stateDidChangeNotification), nullptr,
        [&](const Notification&) { ++announcements; }, center);

    EXPECT_THROW(MediaServer::startShared(services(), configuration), MediaServerError);
    EXPECT_EQ(MediaServer::shared(), nullptr);
    EXPECT_EQ(announcements, 0);

    taken.reset();
    auto first = MediaServer::startShared(services(), configuration);
    EXPECT_EQ(MediaServer::shared(), first);
    EXPECT_TRUE(first->isListening());
    EXPECT_EQ(announcements, 1);

    // A replacement on the same port: the current server gives the port up first.
    auto second = MediaServer::startShared(services(), configuration);
    EXPECT_EQ(MediaServer::shared(), second);
    EXPECT_FALSE(first->isListening());
    EXPECT_TRUE(second->isListening());
    MediaServer::stopShared();
    EXPECT_EQ(MediaServer::shared(), nullptr);
}

} // namespace
} // namespace tandrel

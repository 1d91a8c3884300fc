// The media server stays available to a show's players and the remote page while many clients
// misbehave: slow senders of request heads, idle kept-alive connections, and senders of huge heads
// cost a socket each and bounded memory, never the service of others. Loopback only, bounded in
// the number of connections and in time.
#include "media/server/IsolatedServerServices.h"
#include "media/server/MediaServer.h"
#include "model/foundation/coding/Coding.h"
#include "support/HeapPeak.h"
#include "support/MainThreadLoop.h"
#include "support/RawHTTPClient.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>
#include <memory>
#include <thread>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

// Enough descriptors for both ends of every connection of the test; answers how many there are.
rlim_t allowDescriptors(rlim_t wanted) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ::getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

// Another loopback source address for each group of clients, so the per-address limit sees many
// clients, as it would on a show's network.
std::string sourceAddress(int group) {
    return "127.0." + std::to_string(1 + group / 200) + "." + std::to_string(1 + group % 200);
}

class MediaServerAvailabilityTest : public ::testing::Test {
protected:
    MediaServerAvailabilityTest() {
        descriptors = allowDescriptors(8192);
        fs::create_directories(staging);
        std::ofstream(staging / "clip.mov", std::ios::binary) << clip;
        cues->list = {{"c1", "Opening"}};
        server =
            std::make_unique<MediaServer>(isolated.services(mainLoop), IsolatedServerServices::loopback());
        server->setServedMedia(ServedMedia{staging, std::nullopt});
        mainLoop.post([this] { server->setCueService(cues); });
        mainLoop.sync();
    }

    // A player fetching a file and an operator's page performing a cue, each within 5 seconds.
    void expectServed() {
        auto file = rawHTTPRequest(server->port(), "GET", "/media/clip.mov");
        ASSERT_TRUE(file) << "the file was not sent";
        EXPECT_EQ(file->status, 200);
        EXPECT_EQ(file->body, clip);
        RawHTTPConnection operatorPage("127.0.0.1", server->port(), {}, 5);
        ASSERT_TRUE(operatorPage.send("POST /api/cue/c1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        auto cue = operatorPage.receive();
        ASSERT_TRUE(cue) << "the cue got no answer in time";
        EXPECT_EQ(cue->status, 202);
    }

    struct Cues final : CueService, std::enable_shared_from_this<Cues> {
        std::vector<CueEntry> list;
        std::optional<std::string> documentTitle() const override { return std::nullopt; }
        std::vector<CueEntry> cues() const override { return list; }
        bool performCue(const std::string&) override { return false; }
        std::size_t screensYetToTakeState() const override { return 0; }
        void setCuesDidChange(std::function<void()>) override {}
        std::weak_ptr<const void> cuesOwner() const override { return weak_from_this(); }
    };

    rlim_t descriptors = 0;
    TemporaryFolder folder;
    fs::path staging = folder.path() / "staging";
    const std::string clip = std::string(256 << 10, 'm') + "end";
    IsolatedServerServices isolated;
    MainThreadLoop mainLoop;
    std::shared_ptr<Cues> cues = std::make_shared<Cues>();
    std::unique_ptr<MediaServer> server;
};

TEST_F(MediaServerAvailabilityTest, SlowAndIdleConnectionsDoNotKeepOthersWaiting) {
    if (descriptors < 2 * 700 + 100)
        GTEST_SKIP() << "the system allows only " << descriptors << " open files";
    std::vector<std::unique_ptr<RawHTTPConnection>> slow;
    for (int index = 0; index < 200; ++index) {
        slow.push_back(
            std::make_unique<RawHTTPConnection>("127.0.0.1", server->port(), sourceAddress(index / 20)));
        ASSERT_TRUE(slow.back()->send("GET /media/clip.mov HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
    }
    std::vector<std::unique_ptr<RawHTTPConnection>> idle;
    for (int index = 0; index < 500; ++index) {
        idle.push_back(
            std::make_unique<RawHTTPConnection>("127.0.0.1", server->port(), sourceAddress(10 + index / 20)));
        ASSERT_TRUE(idle.back()->send("HEAD /media/clip.mov HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    }
    for (auto& connection : idle) // each has been answered and is now kept alive, idle
        ASSERT_TRUE(connection->receive(true));
    for (auto& connection : slow) // and the slow ones still trickle
        ASSERT_TRUE(connection->send("x"));

    expectServed();
}

TEST_F(MediaServerAvailabilityTest, HugeHeadsAreRefusedWithinBoundedMemory) {
    const auto before = heapInUseBytes();
    HeapPeak peak;
    std::vector<std::thread> senders;
    std::vector<int> statuses(16, 0);
    for (int index = 0; index < 16; ++index) {
        senders.emplace_back([this, index, &statuses] {
            RawHTTPConnection connection("127.0.0.1", server->port(), sourceAddress(index));
            std::string lines;
            for (int line = 0; line < 5000; ++line)
                lines += "X-Line-" + std::to_string(line) + ": " + std::string(2, 'h') + "\r\n";
            connection.send("GET /media/clip.mov HTTP/1.1\r\nHost: 127.0.0.1\r\n");
            for (std::size_t sent = 0; sent < (10u << 20) && connection.send(lines); sent += lines.size()) {
            }
            auto answer = connection.receive(true);
            statuses[static_cast<std::size_t>(index)] = answer ? answer->status : -1;
        });
    }
    for (auto& sender : senders)
        sender.join();
    for (int status : statuses) // refused, or cut off before the answer could be read
        EXPECT_TRUE(status == 431 || status == -1) << status;
    // Of the 160 MiB pushed, what a head at its limit and a few reads take on each connection, and
    // the senders' own lines: about 3 MiB in all.
    const auto most = peak.most();
    EXPECT_LT(most - before, std::size_t(8) << 20) << "the heap grew by " << (most - before) / 1024 << " KiB";
    expectServed();
}

} // namespace
} // namespace tandrel

// What a file answer may leave unsent in its client's socket follows the client's pace: a client that
// takes slowly, or stops, keeps the least bound (the memory thousands of slow readers hold), and one that
// takes fast has its socket filled in large sends, up to the most, until it slows again.
#include "GrantedTurns.h"
#include "media/http/HTTPFileResponse.h"
#include "media/http/HTTPServer.h"
#include "media/http/HTTPUnsentBound.h"
#include "media/http/HTTPUntakenBytes.h"
#include "support/Eventually.h"
#include "support/LoopbackListener.h"
#include "support/MemoryFile.h"
#include "support/RawHTTPClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tandrel {
namespace {

using namespace std::chrono_literals;
using Clock = HTTPUnsentBound::Clock;

TEST(HTTPUnsentBoundTest, TheBoundIsWhatTheClientTookInATenthOfASecondWithinItsLeastAndMost) {
    const struct {
        const char* what;
        std::uint64_t taken;
        Clock::duration over;
        int bound;
    } cases[] = {
        {"nothing taken", 0, 1s, HTTPUnsentBound::leastBytes},
        {"a reader of 16 KiB/s", 16 << 10, 1s, HTTPUnsentBound::leastBytes},
        {"just under 1.25 MB/s", 1'250'000, 1s, HTTPUnsentBound::leastBytes},
        {"more than the least, taken slowly", 4 << 20, 8s, HTTPUnsentBound::leastBytes},
        {"20 MB/s", 2'000'000, 100ms, 2'000'000},
        {"10 MB/s", 5'000'000, 500ms, 1'000'000},
        {"faster than the most", 100 << 20, 1s, HTTPUnsentBound::mostBytes},
        {"faster than the clock tells", 1 << 20, 0s, HTTPUnsentBound::mostBytes},
    };
    for (const auto& each : cases)
        EXPECT_EQ(HTTPUnsentBound::forPace(each.taken, each.over), each.bound) << each.what;
}

int unsentBoundOf(int socket) {
    int bytes = 0;
    socklen_t size = sizeof bytes;
    ::getsockopt(socket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bytes, &size);
    return bytes;
}

// Through a real socket: the bound is set on it, grows as its client takes fast, and falls back when
// the client takes nothing for a while.
TEST(HTTPUnsentBoundTest, ASocketsBoundGrowsWithItsClientsPaceAndFallsBackWhenItStops) {
    std::uint16_t port = 0;
    const int listening = testing::listenOnLoopback(port, 1);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int server = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listening);
    ASSERT_GE(server, 0);

    const auto start = Clock::now();
    HTTPUnsentBound bound(server, start);
    EXPECT_EQ(unsentBoundOf(server), HTTPUnsentBound::leastBytes);
    // 2 MiB taken within 10 ms: far past the most in a tenth of a second.
    constexpr std::size_t sent = 2 << 20;
    const std::vector<char> bytes(sent, 'x');
    std::vector<char> into(sent);
    std::size_t taken = 0;
    for (std::size_t at = 0; at < sent;) {
        const auto count = ::send(server, bytes.data() + at, sent - at, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (count > 0)
            at += static_cast<std::size_t>(count);
        const auto got = ::recv(client, into.data(), into.size(), MSG_DONTWAIT);
        if (got > 0)
            taken += static_cast<std::size_t>(got);
    }
    for (ssize_t got; taken < sent && (got = ::recv(client, into.data(), into.size(), 0)) > 0;)
        taken += static_cast<std::size_t>(got);
    ASSERT_TRUE(eventually([&] { return acknowledgedBytes(server) >= sent; }));
    bound.roomCame(start + 10ms);
    EXPECT_EQ(unsentBoundOf(server), HTTPUnsentBound::mostBytes);
    // Nothing more taken for a second: back to the least.
    bound.roomCame(start + 1010ms);
    EXPECT_EQ(unsentBoundOf(server), HTTPUnsentBound::leastBytes);
    ::close(client);
    ::close(server);
}

// The descriptor of this process whose peer is `client`'s end: the server's end of its connection.
int serverEndOf(int client) {
    sockaddr_in own{};
    socklen_t size = sizeof own;
    ::getsockname(client, reinterpret_cast<sockaddr*>(&own), &size);
    DIR* descriptors = ::opendir("/proc/self/fd");
    int found = -1;
    while (const dirent* entry = descriptors ? ::readdir(descriptors) : nullptr) {
        const int descriptor = std::atoi(entry->d_name);
        sockaddr_in peer{};
        size = sizeof peer;
        if (entry->d_name[0] != '.' && descriptor != client &&
            ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
            peer.sin_family == AF_INET && peer.sin_port == own.sin_port &&
            peer.sin_addr.s_addr == own.sin_addr.s_addr)
            found = descriptor;
    }
    if (descriptors)
        ::closedir(descriptors);
    return found;
}

// Through the engine: a client that takes a large file written in turns as fast as it comes has its
// socket's bound raised past the least while it takes it.
TEST(HTTPUnsentBoundTest, AClientTakingAFileAsFastAsItComesHasMoreThanTheLeastLeftUnsent) {
    MemoryFile large{std::string(32u << 20, 'x')};
    GrantedTurns turns;
    HTTPRouter router;
    router.add("/large", [&](const HTTPRequest& request) -> HTTPReply {
        auto response = fileResponse(request, large.facts());
        response.file->turns = &turns;
        return response;
    });
    HTTPServer server(router);
    const auto port = server.listen("127.0.0.1", 0);
    RawHTTPConnection client("127.0.0.1", port);
    ASSERT_TRUE(client.send("GET /large HTTP/1.1\r\nHost: h\r\n\r\n"));
    int serverEnd = -1;
    ASSERT_TRUE(eventually([&] { return (serverEnd = serverEndOf(client.socket())) >= 0; }));
    int widest = 0;
    std::vector<char> chunk(1 << 20);
    for (std::size_t taken = 0; taken < (32u << 20);) {
        const auto got = ::recv(client.socket(), chunk.data(), chunk.size(), 0);
        ASSERT_GT(got, 0);
        taken += static_cast<std::size_t>(got);
        widest = std::max(widest, unsentBoundOf(serverEnd));
    }
    EXPECT_GT(widest, HTTPUnsentBound::leastBytes);
}

} // namespace
} // namespace tandrel

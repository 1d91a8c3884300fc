// What a file answer may leave unsent in its client's socket follows the client's pace: an answer starts
// at the most, so that a client taking it at full speed has its socket filled in large sends from the
// first; a client that takes slowly, or stops, falls to the least bound (the memory thousands of slow
// readers hold) at its next room, and one that takes fast keeps large sends until it slows.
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

// Through a real socket: the bound is set on it at the least; rooms that come after too little taken too
// soon to tell the pace leave it, and the pace is judged over them and the next; a client that takes
// nothing for a while falls back to the least.
TEST(HTTPUnsentBoundTest, ASocketsBoundFollowsItsClientsPaceJudgedOverEnoughTakenOrTime) {
    const auto ends = testing::connectOnLoopback();
    const int client = ends.client;
    const int server = ends.server;
    ASSERT_GE(server, 0);
    std::size_t written = 0;
    // The client takes `count` more bytes, all acknowledged on return.
    const auto take = [&](std::size_t count) {
        const std::vector<char> bytes(count, 'x');
        std::vector<char> into(count);
        std::size_t taken = 0;
        for (std::size_t at = 0; taken < count;) {
            const auto sent = ::send(server, bytes.data() + at, count - at, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent > 0)
                at += static_cast<std::size_t>(sent);
            const auto got = ::recv(client, into.data(), into.size(), MSG_DONTWAIT);
            if (got > 0)
                taken += static_cast<std::size_t>(got);
        }
        written += count;
        ASSERT_TRUE(eventually([&] { return acknowledgedBytes(server) >= written; }));
    };

    const auto start = Clock::now();
    HTTPUnsentBound bound(server, start);
    EXPECT_EQ(unsentBoundOf(server), HTTPUnsentBound::leastBytes);
    // Half the least within a millisecond: too little to tell.
    take(64 << 10);
    bound.roomCame(start + 1ms);
    EXPECT_EQ(unsentBoundOf(server), HTTPUnsentBound::leastBytes);
    // 96 KiB more by 2 ms, also too little alone: judged over both rooms, 160 KiB in 2 ms is far past
    // the most in a tenth of a second.
    take(96 << 10);
    bound.roomCame(start + 2ms);
    EXPECT_EQ(unsentBoundOf(server), HTTPUnsentBound::mostBytes);
    // Little taken since, but soon: the most stays until the pace is told.
    take(32 << 10);
    bound.roomCame(start + 20ms);
    EXPECT_EQ(unsentBoundOf(server), HTTPUnsentBound::mostBytes);
    // A second gone with no more taken: a slow client, back to the least.
    bound.roomCame(start + 1020ms);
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

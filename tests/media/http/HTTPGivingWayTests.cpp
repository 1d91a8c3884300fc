// A file answer gives way when its client has acknowledged nothing of it for the stall time, never for
// having had no room: what a client that took fast until it slowed has left unsent keeps its socket full
// far longer than the stall, and it keeps its answer while it takes some. The looks come at a fake clock's
// seconds; the clients read real sockets between them, each looked at only once what it let in has been
// acknowledged, so that every look sees where its client stands.
#include "media/http/HTTPFileTransfer.h"
#include "media/http/HTTPUnsentBound.h"
#include "media/http/HTTPUntakenBytes.h"
#include "support/Eventually.h"
#include "support/LoopbackListener.h"
#include "support/MemoryFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace tandrel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t slowAnswerBytes = 8u << 20;
constexpr auto stallTime = 8s;

// What was sent and not acknowledged yet.
std::uint32_t unacknowledgedSegments(int socket) {
    tcp_info info{};
    socklen_t size = sizeof info;
    ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size);
    return info.tcpi_unacked;
}

// A file answer on a loopback connection whose client has a small receive buffer: its pace is what it
// reads. The answer is sent as the engine sends it until its socket is full, with the most unsent bound
// the engine gives a client that took its answer fast until now.
class AnswerOnLoopback {
public:
    explicit AnswerOnLoopback(const MemoryFile& file) {
        const auto ends = testing::connectOnLoopback(4096);
        client_ = ends.client;
        server_ = ends.server;
        const int mostUnsent = HTTPUnsentBound::mostBytes;
        ::setsockopt(server_, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &mostUnsent, sizeof mostUnsent);
        const int descriptor = ::fcntl(file.facts().descriptor, F_DUPFD_CLOEXEC, 0);
        transfer_ = std::make_shared<HTTPFileTransfer>(server_, descriptor, std::make_shared<int>(descriptor),
                                                       openHTTPNowhere(), 0, slowAnswerBytes, false);
        sendUntilFull();
        // What was let in before the first look is acknowledged by then.
        settled_ = eventually([&] { return unacknowledgedSegments(server_) == 0; });
    }
    ~AnswerOnLoopback() {
        transfer_.reset();
        ::close(client_);
        ::close(server_);
    }
    AnswerOnLoopback(const AnswerOnLoopback&) = delete;
    AnswerOnLoopback& operator=(const AnswerOnLoopback&) = delete;

    bool ready() const {
        return server_ >= 0 && settled_ && standing() == HTTPFileTransfer::Standing::socketFull;
    }
    HTTPFileTransfer::Standing standing() const { return transfer_->standing(); }
    std::uint64_t unsent() const {
        int bytes = 0;
        ::ioctl(server_, SIOCOUTQNSD, &bytes);
        return static_cast<std::uint64_t>(bytes);
    }
    bool hasRoom() const {
        pollfd look{server_, POLLOUT, 0};
        return ::poll(&look, 1, 0) == 1 && (look.revents & POLLOUT) != 0;
    }

    // Reads what its small buffer holds, as a reader at its pace does once a second, then waits until
    // what that let in has been acknowledged: the client takes nothing more until it reads again.
    void readWhatCame() {
        const auto acknowledged = acknowledgedBytes(server_);
        // The client's window and acknowledgements go at once, not after its delay.
        const auto acknowledgeNow = [this] {
            const int quickly = 1;
            ::setsockopt(client_, IPPROTO_TCP, TCP_QUICKACK, &quickly, sizeof quickly);
        };
        acknowledgeNow();
        char chunk[65536];
        EXPECT_GT(::recv(client_, chunk, sizeof chunk, MSG_DONTWAIT), 0) << "nothing came";
        EXPECT_TRUE(eventually([&] {
            acknowledgeNow();
            return acknowledgedBytes(server_) > acknowledged && unacknowledgedSegments(server_) == 0;
        })) << "the client's reads let in nothing";
    }

    // The engine's look at a stalled answer when a place is wanted.
    bool givesWayAt(Clock::time_point now) { return transfer_->giveUp(now, stallTime) != nullptr; }

private:
    void sendUntilFull() {
        for (int step = 0; step < 64; ++step) {
            switch (transfer_->standing()) {
            case HTTPFileTransfer::Standing::unread:
                transfer_->readUnread();
                break;
            case HTTPFileTransfer::Standing::stepRead:
                transfer_->send();
                break;
            default:
                return;
            }
        }
    }

    int client_ = -1;
    int server_ = -1;
    bool settled_ = false;
    std::shared_ptr<HTTPFileTransfer> transfer_;
};

// Side by side, looked at each second: a client that never reads gives way at the stall time; a slow
// reader with megabytes left unsent, which has no room in its socket all the while, keeps its answer as
// long as it takes some; once it stops, it gives way the stall time after its last taking.
TEST(HTTPFileTransferTest, OnlyAnAnswerWhoseClientAcknowledgesNothingForTheStallTimeGivesWay) {
    const MemoryFile file{std::string(slowAnswerBytes, 'x')};
    const auto start = Clock::now();
    AnswerOnLoopback neverRead(file);
    AnswerOnLoopback slowReader(file);
    ASSERT_TRUE(neverRead.ready());
    ASSERT_TRUE(slowReader.ready());
    ASSERT_GE(slowReader.unsent(), 1u << 20);

    constexpr int readFor = 3 * stallTime / 1s;
    std::optional<int> neverReadGaveWay;
    std::optional<int> slowReaderGaveWay;
    for (int second = 0; second <= readFor + 2 * stallTime / 1s && !slowReaderGaveWay; ++second) {
        const auto now = start + std::chrono::seconds(second);
        if (!neverReadGaveWay && neverRead.givesWayAt(now))
            neverReadGaveWay = second;
        if (slowReader.givesWayAt(now))
            slowReaderGaveWay = second;
        else if (second < readFor) {
            slowReader.readWhatCame();
            ASSERT_FALSE(slowReader.hasRoom()) << "the slow reader had room at " << second << " s";
        }
    }
    // Each gives way the stall time after the look that last saw it take some: the slow reader's last
    // read is seen at the look after it, the other client's at the first. A client whose buffer the
    // system compacts later opens its window once more: that is taking, seen a look or two later.
    const auto gaveWayAfterItsLastTaking = [](std::optional<int> gaveWay, int lastTaking) {
        const int stall = stallTime / 1s;
        return gaveWay && *gaveWay >= lastTaking + stall && *gaveWay <= lastTaking + stall + 2;
    };
    EXPECT_TRUE(gaveWayAfterItsLastTaking(neverReadGaveWay, 0))
        << "the client that never read gave way at " << neverReadGaveWay.value_or(-1) << " s";
    EXPECT_EQ(neverRead.standing(), HTTPFileTransfer::Standing::failed);
    EXPECT_TRUE(gaveWayAfterItsLastTaking(slowReaderGaveWay, readFor))
        << "the slow reader gave way at " << slowReaderGaveWay.value_or(-1) << " s";
}

} // namespace
} // namespace tandrel

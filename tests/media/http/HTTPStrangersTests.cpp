// Strangers at the descriptor limit cost a bounded share and move nothing: connections that send nothing
// and come back whenever closed keep out no newcomer and no head on its way; an address whose own
// connections all idle between requests is served at once in the place of one of them; downloads that are
// never read give way, yet one being read, however slowly, is never cut for them; a download waiting for a
// file place has the next one before strangers that come back at once, and one address never holds them
// all. The engine runs in a child at a low limit with its shipped limits; strangers come from addresses
// of their own.
#include "GrantedTurns.h"
#include "HTTPServerAtTheLimit.h"
#include "media/http/HTTPDescriptorShare.h"
#include "media/http/HTTPFileResponse.h"
#include "media/http/HTTPServer.h"
#include "support/Eventually.h"
#include "support/MemoryFile.h"
#include "support/RawHTTPClient.h"
#include "support/Seeds.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr rlim_t strangersDescriptorLimit = 256;
const std::string echoRequest = "GET /echo HTTP/1.1\r\nHost: h\r\n\r\n";
const std::string downloadRequest = "GET /large HTTP/1.1\r\nHost: h\r\n\r\n";

// Whether the server has ended the connection (told it to come back and closed, cut it, or reset it);
// looks without waiting and reads nothing.
bool endedByServer(int socket) {
    pollfd look{socket, POLLRDHUP, 0};
    return ::poll(&look, 1, 0) == 1 && (look.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Clients from a few addresses of their own, each at once sending `request` (none: nothing) and never
// reading, that come back whenever the server ends their connection, ask again on it whenever told to
// come back, and, given a patience, give up and come back anew after a time it draws within it (as a client
// that cannot tell its download was cut does).
struct Patience {
    std::uint32_t seed;
    std::chrono::milliseconds shortest{1000};
    std::chrono::milliseconds longest{12000};
};

class Strangers {
public:
    Strangers(std::uint16_t port, std::size_t count, std::string request, std::vector<std::string> addresses,
              std::optional<Patience> patience = std::nullopt)
        : port_(port), request_(std::move(request)), addresses_(std::move(addresses)) {
        if (patience) {
            patience_ = *patience;
            draw_.seed(patience->seed);
        }
        for (std::size_t index = 0; index < count; ++index)
            strangers_.push_back(connect(index));
    }

    // Brings back those the server has ended or told to come back, and those out of patience.
    void comeBack() {
        const auto now = Clock::now();
        for (std::size_t index = 0; index < strangers_.size(); ++index) {
            auto& stranger = strangers_[index];
            const int socket = stranger.connection->socket();
            if (endedByServer(socket) || now >= stranger.givesUpAt) {
                stranger.connection->reset();
                stranger = connect(index);
                ++cameBack_;
                continue;
            }
            char status[12];
            if (::recv(socket, status, sizeof status, MSG_PEEK | MSG_DONTWAIT) != sizeof status)
                continue;
            const std::string_view head(status, sizeof status);
            if (head == "HTTP/1.1 503") {
                char drained[4096];
                while (::recv(socket, drained, sizeof drained, MSG_DONTWAIT) > 0) {
                }
                stranger.connection->send(request_);
            } else if (head == "HTTP/1.1 200" && !stranger.served) {
                stranger.served = true;
                servedAfterWaiting_ += now - stranger.askedAt >= std::chrono::seconds(1);
            }
        }
    }

    // Comes back whenever ended, for `span`, looking every few milliseconds.
    void keepComingBackFor(Clock::duration span) {
        for (const auto end = Clock::now() + span; Clock::now() < end;) {
            comeBack();
            pollfd nothing{-1, 0, 0};
            ::poll(&nothing, 0, 5);
        }
    }

    std::size_t cameBack() const { return cameBack_; }
    // How many have the head of a file answer waiting in their sockets.
    std::size_t answered() const {
        return static_cast<std::size_t>(
            std::count_if(strangers_.begin(), strangers_.end(), [](const auto& stranger) {
                char status[12];
                return ::recv(stranger.connection->socket(), status, sizeof status,
                              MSG_PEEK | MSG_DONTWAIT) == sizeof status &&
                       std::string_view(status, sizeof status) == "HTTP/1.1 200";
            }));
    }
    // How many were served a second or more after they first asked (waiting in line, or told to come
    // back): places strangers held have gone to others.
    std::size_t servedAfterWaiting() const { return servedAfterWaiting_; }

private:
    struct Stranger {
        std::unique_ptr<RawHTTPConnection> connection;
        Clock::time_point askedAt = Clock::now();
        Clock::time_point givesUpAt = Clock::time_point::max();
        bool served = false;
    };

    Stranger connect(std::size_t index) {
        // A small receive buffer: a download never read stalls at once, holding little of the system's.
        Stranger stranger{std::make_unique<RawHTTPConnection>(
            "127.0.0.1", port_, addresses_[index % addresses_.size()], 20, 4096)};
        if (!request_.empty())
            stranger.connection->send(request_);
        if (patience_)
            stranger.givesUpAt =
                Clock::now() + patience_->shortest +
                std::chrono::milliseconds(draw_() % (patience_->longest - patience_->shortest).count());
        return stranger;
    }

    const std::uint16_t port_;
    const std::string request_;
    const std::vector<std::string> addresses_;
    std::optional<Patience> patience_;
    std::mt19937 draw_;
    std::vector<Stranger> strangers_;
    std::size_t cameBack_ = 0;
    std::size_t servedAfterWaiting_ = 0;
};

class HTTPStrangersTest : public ::testing::Test {
protected:
    std::unique_ptr<HTTPServerAtTheLimit> startChild() {
        auto child = std::make_unique<HTTPServerAtTheLimit>(
            strangersDescriptorLimit,
            [this] {
                HTTPRouter router;
                router.add("/echo", [](const HTTPRequest&) -> HTTPReply { return HTTPResponse(200); });
                // Written in turns, as the media server writes its files.
                router.add("/large",
                           [this, turns = std::make_shared<GrantedTurns>()](
                               const HTTPRequest& request) -> HTTPReply {
                               auto response = fileResponse(request, large.facts());
                               response.file->turns = turns.get();
                               return response;
                           });
                return router;
            },
            HTTPServerLimits{});
        EXPECT_NE(child->port(), 0);
        return child;
    }

    // Each byte tells its place, so that a range's bytes can be checked.
    static std::string numbered(std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t at = 0; at < size; ++at)
            bytes[at] = static_cast<char>('a' + at * 7 % 26);
        return bytes;
    }

    const std::string content = numbered(32u << 20);
    MemoryFile large{content};
    const HTTPDescriptorShare::Bounds bounds = HTTPDescriptorShare::boundsFor(strangersDescriptorLimit);
};

// Every place is taken by strangers that send nothing, from two addresses at their share, which come
// back at once whenever closed. Newcomers that send their request at once, and heads that come in two
// parts up to 1.5 s apart, are each served at the first try: a stranger that has sent nothing gives way
// to them, however young.
TEST_F(HTTPStrangersTest, StrangersThatSendNothingAndComeBackKeepNoNewcomerAndNoSlowHeadOut) {
    for (const auto seed : testSeeds({1, 2})) {
        SCOPED_TRACE(seed);
        std::mt19937 draw(seed);
        auto child = startChild();
        const std::uint16_t port = child->port();
        Strangers strangers(port, bounds.connections, "", {"127.0.0.2", "127.0.0.3"});
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(round);
            strangers.comeBack();
            RawHTTPConnection newcomer("127.0.0.1", port);
            if (draw() % 2 == 0) {
                ASSERT_TRUE(newcomer.send(echoRequest));
            } else {
                const auto gap = std::chrono::milliseconds(300 + draw() % 1200);
                ASSERT_TRUE(newcomer.send("GET /echo HTTP/1.1\r\nHo"));
                strangers.keepComingBackFor(gap);
                ASSERT_TRUE(newcomer.send("st: h\r\n\r\n"))
                    << "the head was cut after " << gap.count() << " ms";
            }
            const auto answer = newcomer.receive();
            ASSERT_TRUE(answer) << "closed without a word";
            EXPECT_EQ(answer->status, 200) << "kept out by strangers that sent nothing";
        }
        EXPECT_GT(strangers.cameBack(), 0u) << "no stranger gave way";
        EXPECT_EQ(child->end(), 0);
    }
}

// An address whose connections, at its share, all idle between requests (players behind one router),
// is served at once: each newcomer from it takes the place of one of its own, closed without a word. The
// server is also full, by the seed, of strangers that send nothing; another address is served too.
TEST_F(HTTPStrangersTest, AnAddressWhoseConnectionsAllIdleIsServedAtOnceInThePlaceOfOneOfThem) {
    for (const auto seed : testSeeds({1, 2, 3})) {
        SCOPED_TRACE(seed);
        std::mt19937 draw(seed);
        auto child = startChild();
        const std::uint16_t port = child->port();
        const unsigned share = HTTPServerLimits{}.connectionsPerAddress;
        std::vector<std::unique_ptr<RawHTTPConnection>> idling;
        for (unsigned index = 0; index < share; ++index) {
            idling.push_back(std::make_unique<RawHTTPConnection>("127.0.0.1", port, "127.0.0.4"));
            ASSERT_TRUE(idling.back()->send(echoRequest));
            const auto answer = idling.back()->receive();
            ASSERT_TRUE(answer);
            ASSERT_EQ(answer->status, 200) << index;
        }
        const bool crowded = draw() % 2 == 0;
        std::unique_ptr<Strangers> strangers;
        if (crowded)
            strangers = std::make_unique<Strangers>(port, bounds.connections - share, "",
                                                    std::vector<std::string>{"127.0.0.5"});
        // Each newcomer stays, idle in turn, so that the next one finds the share full too.
        std::vector<std::unique_ptr<RawHTTPConnection>> newcomers(1 + draw() % 4);
        for (std::size_t index = 0; index < newcomers.size(); ++index) {
            newcomers[index] = std::make_unique<RawHTTPConnection>("127.0.0.1", port, "127.0.0.4");
            ASSERT_TRUE(newcomers[index]->send(echoRequest));
            const auto answer = newcomers[index]->receive();
            ASSERT_TRUE(answer) << "closed without a word";
            EXPECT_EQ(answer->status, 200) << "newcomer " << index << " (crowded " << crowded
                                           << ") refused while its address's connections idled";
        }
        std::size_t closed = 0;
        for (auto& connection : idling) {
            if (!endedByServer(connection->socket()))
                continue;
            ++closed;
            EXPECT_TRUE(connection->closedByPeer()) << "an idle one was told something as it closed";
        }
        EXPECT_EQ(closed, newcomers.size()) << "not one of its own idle ones closed for each newcomer";
        const auto other = rawHTTPRequest(port, "GET", "/echo");
        ASSERT_TRUE(other);
        EXPECT_EQ(other->status, 200);
        EXPECT_EQ(child->end(), 0);
    }
}

// A range downloaded at 16 KiB/s beside strangers from two addresses that download the same file, never
// read, and come back whenever cut: the slow download is never cut, and strangers give way among
// themselves all the same (they hold no place for ever).
TEST_F(HTTPStrangersTest, ARangeReadSlowlyIsNeverCutForStrangersThatNeverRead) {
    constexpr std::size_t rate = 16u << 10; // bytes a second
    for (const auto seed : testSeeds({1})) {
        SCOPED_TRACE(seed);
        std::mt19937 draw(seed);
        auto child = startChild();
        const std::uint16_t port = child->port();
        const std::size_t from = draw() % (8u << 20);
        RawHTTPConnection reader("127.0.0.1", port);
        ASSERT_TRUE(reader.send("GET /large HTTP/1.1\r\nHost: h\r\nRange: bytes=" + std::to_string(from) +
                                "-\r\n\r\n"));
        // Its head read a byte at a time, so that every byte of the range is read below.
        std::string head;
        for (char byte = 0;
             head.find("\r\n\r\n") == std::string::npos && ::recv(reader.socket(), &byte, 1, 0) == 1;)
            head += byte;
        ASSERT_EQ(head.substr(0, 12), "HTTP/1.1 206") << head;
        const std::size_t strangerCount = 70 + draw() % 31;
        Strangers strangers(port, strangerCount, downloadRequest, {"127.0.0.2", "127.0.0.3"}, Patience{seed});
        // The reader takes what its pace allows each time it looks, as an application reading a stream.
        std::string received;
        const auto start = Clock::now();
        const auto span = 16s;
        bool cut = false;
        while (!cut && Clock::now() - start < span) {
            strangers.keepComingBackFor(50ms);
            const auto due = static_cast<std::size_t>(
                std::chrono::duration<double>(Clock::now() - start).count() * static_cast<double>(rate));
            while (received.size() < due) {
                char chunk[4096];
                const auto got = ::recv(reader.socket(), chunk, std::min(sizeof chunk, due - received.size()),
                                        MSG_DONTWAIT);
                if (got <= 0) {
                    cut = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                    break;
                }
                received.append(chunk, static_cast<std::size_t>(got));
            }
        }
        // A cut seen before its last bytes are read.
        cut = cut || endedByServer(reader.socket());
        std::cout << "read " << received.size() << " bytes; strangers came back " << strangers.cameBack()
                  << " times, and were served after waiting " << strangers.servedAfterWaiting() << " times"
                  << std::endl;
        EXPECT_FALSE(cut) << "the slow download was cut after " << received.size() << " bytes";
        EXPECT_GE(received.size(), rate * 12) << "the slow download stalled";
        EXPECT_TRUE(received == content.substr(from, received.size())) << "the range's bytes differ";
        EXPECT_GT(strangers.servedAfterWaiting(), 0u)
            << "no place strangers held went to another: nothing churned";
        EXPECT_EQ(child->end(), 0);
    }
}

// Strangers from two addresses, nearly as many as there are connections, hold every file place with
// downloads they never read; each gives up within seconds and asks again at once, and those told to
// come back ask again at once. A range asked for meanwhile, by a client that comes back when told to
// (after Retry-After), is served within a bound and its bytes are right: it has a place freed before
// any stranger that asks after it, however often they ask.
TEST_F(HTTPStrangersTest, ADownloadWaitingForAFilePlaceHasTheNextBeforeStrangersThatComeBackAtOnce) {
    for (const auto seed : testSeeds({1, 2})) {
        SCOPED_TRACE(seed);
        std::mt19937 draw(seed);
        auto child = startChild();
        const std::uint16_t port = child->port();
        const std::size_t strangerCount = bounds.connections - 2 - draw() % 16;
        Strangers strangers(port, strangerCount, downloadRequest, {"127.0.0.2", "127.0.0.3"},
                            Patience{seed, 1000ms, 4000ms});
        strangers.keepComingBackFor(std::chrono::milliseconds(draw() % 3000));
        const std::size_t from = draw() % (8u << 20);
        const std::string asked =
            "GET /large HTTP/1.1\r\nHost: h\r\nRange: bytes=" + std::to_string(from) + "-\r\n\r\n";
        const auto start = Clock::now();
        auto downloader = std::make_unique<RawHTTPConnection>("127.0.0.1", port, "", 1);
        ASSERT_TRUE(downloader->send(asked));
        std::size_t toldToComeBack = 0;
        std::optional<Clock::duration> servedAfter;
        std::string head;
        while (!servedAfter && Clock::now() - start < 40s) {
            strangers.comeBack();
            char byte = 0;
            const auto got = ::recv(downloader->socket(), &byte, 1, MSG_DONTWAIT);
            if (got == 1) {
                head += byte;
                if (head.size() >= 12 && head.ends_with("\r\n\r\n")) {
                    if (head.substr(0, 12) == "HTTP/1.1 206") {
                        servedAfter = Clock::now() - start;
                        break;
                    }
                    ASSERT_EQ(head.substr(0, 12), "HTTP/1.1 503") << head;
                    // Comes back after the time it was told, on a connection of its own.
                    ++toldToComeBack;
                    head.clear();
                    strangers.keepComingBackFor(2s);
                    downloader = std::make_unique<RawHTTPConnection>("127.0.0.1", port, "", 1);
                    ASSERT_TRUE(downloader->send(asked));
                }
                continue;
            }
            ASSERT_FALSE(got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                << "the download was closed without an answer";
            pollfd nothing{-1, 0, 0};
            ::poll(&nothing, 0, 5);
        }
        std::cout << strangerCount << " strangers came back " << strangers.cameBack()
                  << " times; the download was told to come back " << toldToComeBack << " times" << std::endl;
        ASSERT_TRUE(servedAfter) << "the download was kept out by strangers for 40 s";
        EXPECT_EQ(toldToComeBack, 0u) << "the download was turned away while it could wait in line";
        // Within the time an answer waits for its place: strangers that stopped reading give theirs up in 8
        // s.
        EXPECT_LT(*servedAfter, 25s)
            << "the download waited "
            << std::chrono::duration_cast<std::chrono::milliseconds>(*servedAfter).count() << " ms";
        std::string body;
        while (body.size() < (256u << 10)) {
            char chunk[65536];
            const auto got = ::recv(downloader->socket(), chunk, sizeof chunk, 0);
            ASSERT_GT(got, 0) << "the download ended after " << body.size() << " bytes";
            body.append(chunk, static_cast<std::size_t>(got));
        }
        EXPECT_TRUE(body == content.substr(from, body.size())) << "the range's bytes differ";
        EXPECT_EQ(child->end(), 0);
    }
}

// One address's downloads, never read, hold no more than its share of the file places: another
// address's download is served at once, while every one of the first address's still holds its place.
TEST_F(HTTPStrangersTest, OneAddressHoldsNoMoreThanItsShareOfTheFilePlaces) {
    for (const auto seed : testSeeds({1})) {
        SCOPED_TRACE(seed);
        std::mt19937 draw(seed);
        auto child = startChild();
        const std::uint16_t port = child->port();
        const std::size_t share = bounds.files / 2;
        // Within the address's share of connections, past its share of file places.
        Strangers strangers(port, share + 1 + draw() % (HTTPServerLimits{}.connectionsPerAddress - share),
                            downloadRequest, {"127.0.0.2"});
        // Its share is answered; a moment more lets any beyond it through, which the share must keep out.
        ASSERT_TRUE(eventually([&] { return strangers.answered() >= share; }));
        for (std::size_t seen = 0; seen != strangers.answered();) {
            seen = strangers.answered();
            pollfd nothing{-1, 0, 0};
            ::poll(&nothing, 0, 500);
        }
        EXPECT_EQ(strangers.answered(), share);
        RawHTTPConnection other("127.0.0.1", port, "127.0.0.4");
        ASSERT_TRUE(other.send(downloadRequest));
        const auto answer = other.receive(true);
        ASSERT_TRUE(answer) << "no answer while one address held the file places";
        EXPECT_EQ(answer->status, 200);
        strangers.comeBack();
        EXPECT_EQ(strangers.cameBack(), 0u) << "a stranger was cut for it, though places were left";
        EXPECT_EQ(child->end(), 0);
    }
}

} // namespace
} // namespace tandrel

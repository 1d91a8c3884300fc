// Places taken over at the descriptor limit: a newcomer in the place of an idle connection, a download
// in the place of one whose client stopped taking it. The engine runs in a child at a low limit with
// two loops, the second held by a route while the takeovers happen, so that what the connections on
// it would do there waits; the bound must hold however long it waits.
#include "HTTPServerAtTheLimit.h"
#include "media/http/HTTPDescriptorShare.h"
#include "media/http/HTTPFileResponse.h"
#include "media/http/HTTPFileTransfer.h"
#include "media/http/HTTPPendingAnswer.h"
#include "media/http/HTTPServer.h"
#include "support/Eventually.h"
#include "support/MemoryFile.h"
#include "support/RawHTTPClient.h"
#include "support/Seeds.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tandrel {
namespace {

constexpr rlim_t lowLimit = 256;
const std::string heldRoute = "GET /hold HTTP/1.1\r\nHost: h\r\n\r\n";

// One end of a TCP connection on the loopback's IPv4 address, as the system lists it.
struct TCPEnd {
    std::uint16_t port = 0;
    std::uint16_t peerPort = 0;
    unsigned state = 0;
    unsigned long unsent = 0;
    unsigned long unread = 0;
};

std::vector<TCPEnd> tcpEnds() {
    std::vector<TCPEnd> ends;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        unsigned local = 0;
        unsigned remote = 0;
        TCPEnd end;
        if (std::sscanf(line.c_str(), "%*d: 0100007F:%x %*x:%x %x %lx:%lx", &local, &remote, &end.state,
                        &end.unsent, &end.unread) == 5) {
            end.port = static_cast<std::uint16_t>(local);
            end.peerPort = static_cast<std::uint16_t>(remote);
            ends.push_back(end);
        }
    }
    return ends;
}

constexpr unsigned listening = 0x0A;
constexpr unsigned finishing = 0x04; // its send side shut, its end not yet taken

// The connections waiting in a listener's backlog for the server to take them (on the loopback's
// IPv4 address at `port`); none when the listener is not found.
std::optional<std::size_t> backlogOf(std::uint16_t port) {
    for (const auto& end : tcpEnds())
        if (end.state == listening && end.port == port)
            return end.unread;
    return std::nullopt;
}

// The server's end, at `port`, of its client's connection from `peerPort`; none when it is gone.
std::optional<TCPEnd> serverEndOf(std::uint16_t port, std::uint16_t peerPort) {
    for (const auto& end : tcpEnds())
        if (end.state != listening && end.port == port && end.peerPort == peerPort)
            return end;
    return std::nullopt;
}

// Whether the system call a thread sleeps in waits for a loop's events.
bool waitsForEvents(long call) {
    for (long waiting : {
#ifdef SYS_epoll_wait
             long(SYS_epoll_wait),
#endif
             long(SYS_epoll_pwait),
#ifdef SYS_epoll_pwait2
             long(SYS_epoll_pwait2),
#endif
         })
        if (call == waiting)
            return true;
    return false;
}

// Each thread of process `pid`: whether it sleeps waiting for a loop's events, and how often it has
// been switched out so far.
std::map<std::string, std::pair<bool, std::string>> threadsOf(pid_t pid) {
    std::map<std::string, std::pair<bool, std::string>> threads;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (!folder)
        return threads;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = tasks + "/" + entry->d_name;
        std::string stat;
        std::string call;
        std::getline(std::ifstream(task + "/stat"), stat);
        std::getline(std::ifstream(task + "/syscall"), call);
        const auto named = stat.rfind(')');
        const bool sleeping = named != std::string::npos && stat.compare(named + 2, 1, "S") == 0;
        long number = -1;
        std::sscanf(call.c_str(), "%ld", &number);
        std::string line;
        std::string switches;
        for (std::ifstream status(task + "/status"); std::getline(status, line);)
            if (line.find("ctxt_switches") != std::string::npos)
                switches += line;
        threads[entry->d_name] = {sleeping && waitsForEvents(number), switches};
    }
    ::closedir(folder);
    return threads;
}

// Whether `loops` of the process's threads sleep waiting for events, and no thread ran between two
// looks: the loops have done all they can until something wakes them.
bool loopsAsleep(pid_t pid, std::size_t loops) {
    const auto first = threadsOf(pid);
    const auto second = threadsOf(pid);
    const auto asleep = static_cast<std::size_t>(
        std::count_if(second.begin(), second.end(), [](const auto& thread) { return thread.second.first; }));
    return first == second && asleep == loops;
}

bool answered(RawHTTPConnection& client) {
    pollfd waiting{client.socket(), POLLIN, 0};
    return ::poll(&waiting, 1, 0) == 1;
}

class HTTPTakeoverTest : public ::testing::Test {
protected:
    HTTPTakeoverTest() {
        for (int* pipe : {seenPipe, releasePipe, frontReleasePipe})
            EXPECT_EQ(::pipe(pipe), 0);
    }
    ~HTTPTakeoverTest() override {
        for (int* pipe : {seenPipe, releasePipe, frontReleasePipe})
            for (int end : {0, 1})
                ::close(pipe[end]);
    }

    // The child's routes: /hold holds its loop until the test lets it go, /later is answered never, and
    // each tells the test it was reached; /pause/front and /pause/other hold their loop until the test
    // lets that one go and are answered never, and tell the test they were reached; /echo, /large and
    // /opened answer at once.
    HTTPRouter routes() {
        HTTPRouter router;
        auto unanswered =
            std::make_shared<std::pair<std::mutex, std::vector<std::shared_ptr<HTTPPendingAnswer>>>>();
        router.add("/pause/:which", [this, unanswered](const HTTPRequest& request) -> HTTPReply {
            const int from = request.parameter("which") == "front" ? frontReleasePipe[0] : releasePipe[0];
            char released = 0;
            if (::write(seenPipe[1], "p", 1) != 1 || ::read(from, &released, 1) != 1)
                ::_exit(5);
            return HTTPReply::later([unanswered](const std::shared_ptr<HTTPPendingAnswer>& answer) {
                std::lock_guard lock(unanswered->first);
                unanswered->second.push_back(answer);
            });
        });
        router.add("/hold", [this](const HTTPRequest&) -> HTTPReply {
            char released = 0;
            if (::write(seenPipe[1], "h", 1) != 1 || ::read(releasePipe[0], &released, 1) != 1)
                ::_exit(5);
            return HTTPResponse(200, "text/plain", "held");
        });
        router.add("/later", [this, unanswered](const HTTPRequest&) -> HTTPReply {
            return HTTPReply::later([this, unanswered](const std::shared_ptr<HTTPPendingAnswer>& answer) {
                {
                    std::lock_guard lock(unanswered->first); // from either loop
                    unanswered->second.push_back(answer);
                }
                if (::write(seenPipe[1], "l", 1) != 1)
                    ::_exit(5);
            });
        });
        router.add("/echo", [](const HTTPRequest&) -> HTTPReply { return HTTPResponse(200); });
        router.add("/large", [this](const HTTPRequest& request) -> HTTPReply {
            return fileResponse(request, large.facts());
        });
        // As the media server answers: with a descriptor of its own, opened by the route and taken over
        // by the answer's transfer (closed with the answer otherwise).
        router.add("/opened", [this](const HTTPRequest& request) -> HTTPReply {
            auto response = fileResponse(request, large.facts());
            const std::shared_ptr<int> opened(new int(::fcntl(large.facts().descriptor, F_DUPFD_CLOEXEC, 0)),
                                              [](int* descriptor) {
                                                  if (*descriptor >= 0)
                                                      ::close(*descriptor);
                                                  delete descriptor;
                                              });
            if (*opened < 0)
                return HTTPResponse::unavailable();
            response.file->descriptor = *opened;
            response.file->takeOver = [opened] { return std::exchange(*opened, -1); };
            return response;
        });
        return router;
    }

    // With two loops and no share per address; `limits` as given otherwise.
    std::unique_ptr<HTTPServerAtTheLimit> startChild(HTTPServerLimits limits = {}) {
        limits.connectionsPerAddress = 1000;
        limits.threads = 2;
        return std::make_unique<HTTPServerAtTheLimit>(
            lowLimit, [this] { return routes(); }, limits);
    }

    // Waits until the child's routes have been reached `count` times.
    bool seen(std::size_t count) {
        std::string marks(count, '\0');
        for (std::size_t at = 0; at < count;) {
            const auto got = ::read(seenPipe[0], marks.data() + at, count - at);
            if (got <= 0)
                return false;
            at += static_cast<std::size_t>(got);
        }
        return true;
    }

    bool release() { return ::write(releasePipe[1], "r", 1) == 1; }
    bool releaseFront() { return ::write(frontReleasePipe[1], "r", 1) == 1; }

    // Larger than what the sockets between hold, so that a download its client stops taking stalls; its
    // pages are all in memory, so a download sends until its socket is full, with no read between.
    MemoryFile large{std::string(32u << 20, 'x')};
    int seenPipe[2] = {-1, -1};
    int releasePipe[2] = {-1, -1};
    int frontReleasePipe[2] = {-1, -1};
    const HTTPDescriptorShare::Bounds bounds = HTTPDescriptorShare::boundsFor(lowLimit);
};

// Every idle connection is on the held loop (those on the other wait for later answers), so the first
// newcomer's takeover waits on it: the newcomers after it wait in the backlog, never past the engine's
// bound, and once the loop is let go they are answered, or told to come back.
TEST_F(HTTPTakeoverTest, AtTheDescriptorLimitNewcomersWaitForTheIdleTheyReplaceToClose) {
    auto child = startChild();
    const std::uint16_t port = child->port();
    ASSERT_NE(port, 0);
    // Connections go to the loops in turn: the even ones to the first, the odd ones to the held one.
    std::vector<std::unique_ptr<RawHTTPConnection>> admitted;
    for (std::size_t index = 0; index < bounds.connections; ++index) {
        admitted.push_back(std::make_unique<RawHTTPConnection>("127.0.0.1", port));
        if (index == 1) {
            ASSERT_TRUE(admitted.back()->send(heldRoute));
            ASSERT_TRUE(seen(1));
        } else if (index % 2 == 0) {
            ASSERT_TRUE(admitted.back()->send("GET /later HTTP/1.1\r\nHost: h\r\n\r\n"));
        }
    }
    ASSERT_TRUE(seen(bounds.connections / 2)) << "the later answers were not all asked for";
    // Enough that, counted at once, they would take the files' share and the reserve too.
    const std::size_t newcomerCount = 2 * bounds.connections;
    std::vector<std::unique_ptr<RawHTTPConnection>> newcomers;
    for (std::size_t index = 0; index < newcomerCount; ++index) {
        newcomers.push_back(std::make_unique<RawHTTPConnection>("127.0.0.1", port));
        ASSERT_TRUE(newcomers.back()->send("GET /echo HTTP/1.1\r\nHost: h\r\n\r\n"));
    }
    EXPECT_TRUE(eventually([&] { return backlogOf(port) >= newcomerCount - 1; }))
        << "the server took " << newcomerCount - backlogOf(port).value_or(0)
        << " newcomers while the idle ones they replace could not close";
    EXPECT_EQ(child->ownFilesOpen(), true) << "the program's own files did not open";
    ASSERT_TRUE(release());
    const auto held = admitted[1]->receive();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->body, "held");
    std::size_t served = 0;
    for (auto& newcomer : newcomers) {
        const auto answer = newcomer->receive(true);
        ASSERT_TRUE(answer) << "a newcomer was never answered";
        EXPECT_TRUE(answer->servedOrToldWhenToComeBack()) << answer->status;
        served += answer->status == 200;
    }
    EXPECT_GE(served, bounds.connections / 2 - 1)
        << "newcomers were refused while idle connections held places";
    EXPECT_EQ(child->end(), 0);
}

// Downloads whose clients take nothing, on the held loop, hold the files' share; downloads asked for on
// the other loop take their places (once they have waited a second) only with their files closed,
// though the loop that would close them is held: the program's own files still open.
TEST_F(HTTPTakeoverTest, AtTheDescriptorLimitADownloadTakesAStalledOnesPlaceOnceItsFileIsClosed) {
    auto child = startChild();
    const std::uint16_t port = child->port();
    ASSERT_NE(port, 0);
    // The odd connections, on the loop to be held, download and stall; the even ones download later.
    std::vector<std::unique_ptr<RawHTTPConnection>> stalled;
    std::vector<std::unique_ptr<RawHTTPConnection>> later;
    for (std::size_t index = 0; index + 1 < 2 * bounds.files; ++index) {
        if (index % 2 == 0) {
            // Kept alive after an answer, it waits the idle time for its download, not the head time:
            // the first download waits for a stalled one to give way.
            later.push_back(std::make_unique<RawHTTPConnection>("127.0.0.1", port));
            ASSERT_TRUE(later.back()->send("GET /echo HTTP/1.1\r\nHost: h\r\n\r\n"));
            ASSERT_TRUE(later.back()->receive());
            continue;
        }
        // From two addresses, which together fill the files' share.
        stalled.push_back(std::make_unique<RawHTTPConnection>(
            "127.0.0.1", port, index % 4 == 1 ? "127.0.0.2" : "127.0.0.3", 20, 4096));
        ASSERT_TRUE(stalled.back()->send("GET /large HTTP/1.1\r\nHost: h\r\n\r\n"));
    }
    RawHTTPConnection holder("127.0.0.1", port);
    ASSERT_TRUE(eventually([&] {
        return std::all_of(stalled.begin(), stalled.end(), [](auto& client) { return answered(*client); });
    }));
    ASSERT_TRUE(holder.send(heldRoute));
    ASSERT_TRUE(seen(1));
    for (std::size_t index = 0; index < later.size(); ++index) {
        std::optional<RawHTTPResponse> head;
        EXPECT_TRUE(eventually([&] {
            head = later[index]->send("GET /large HTTP/1.1\r\nHost: h\r\n\r\n") ? later[index]->receive(true)
                                                                                : std::nullopt;
            return !head || head->status != 503;
        }));
        ASSERT_TRUE(head) << "a download went unanswered";
        ASSERT_EQ(head->status, 200);
        ASSERT_EQ(child->ownFilesOpen(), true)
            << "the program's own files did not open after " << index + 1 << " downloads";
    }
    ASSERT_TRUE(release());
    const auto held = holder.receive();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->body, "held");
    EXPECT_EQ(child->end(), 0);
}

// Downloads past the files' places wait in line each with the file its route opened: as many stalled
// downloads as the server takes connections, half with places and half waiting, leave the program its
// own files, the waiting ones told to come back where their files would take them.
TEST_F(HTTPTakeoverTest, AtTheDescriptorLimitDownloadsWaitingForAPlaceLeaveTheProgramItsOwnFiles) {
    auto child = startChild();
    const std::uint16_t port = child->port();
    ASSERT_NE(port, 0);
    std::vector<std::unique_ptr<RawHTTPConnection>> downloads;
    for (std::size_t index = 0; index < bounds.connections; ++index) {
        downloads.push_back(std::make_unique<RawHTTPConnection>(
            "127.0.0.1", port, index % 2 == 0 ? "127.0.0.2" : "127.0.0.3", 20, 4096));
        ASSERT_TRUE(downloads.back()->send("GET /opened HTTP/1.1\r\nHost: h\r\n\r\n"));
    }
    // Every request has been answered or waits: the loops have nothing left to do.
    ASSERT_TRUE(eventually([&] { return loopsAsleep(child->pid(), 2); }));
    EXPECT_EQ(child->ownFilesOpen(), true);
    EXPECT_EQ(child->end(), 0);
}

// Clients that take their last answer (one that closes the connection, asked for or a refusal) and
// never close their end hold every place, from two addresses each at its share: they owe nothing, and
// each newcomer is served in the place of one. The server runs with its shipped limits otherwise.
TEST_F(HTTPTakeoverTest, AtTheDescriptorLimitClientsThatNeverCloseAfterTheirLastAnswerKeepNoNewcomerOut) {
    HTTPServerAtTheLimit child(
        lowLimit, [this] { return routes(); }, HTTPServerLimits{});
    const std::uint16_t port = child.port();
    ASSERT_NE(port, 0);
    const struct {
        const char* what;
        std::string request;
        int status;
    } lastAnswers[] = {
        {"asked to close", "GET /echo HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", 200},
        {"refused", "GET /echo HTTP/1.1\r\nHost: h\r\nX: a\r\n b\r\n\r\n", 400},
        {"of HTTP/1.0", "GET /echo HTTP/1.0\r\n\r\n", 200},
    };
    std::vector<std::unique_ptr<RawHTTPConnection>> lingering;
    for (std::size_t index = 0; index < bounds.connections; ++index) {
        const auto& last = lastAnswers[index % std::size(lastAnswers)];
        SCOPED_TRACE(last.what);
        lingering.push_back(
            std::make_unique<RawHTTPConnection>("127.0.0.1", port, index % 2 ? "127.0.0.2" : "127.0.0.3"));
        ASSERT_TRUE(lingering.back()->send(last.request));
        const auto answer = lingering.back()->receive();
        ASSERT_TRUE(answer) << index;
        ASSERT_EQ(answer->status, last.status) << index;
        EXPECT_EQ(answer->header("Connection"), "close");
    }
    for (int round = 0; round < 12; ++round) {
        const auto served = rawHTTPRequest(port, "GET", "/echo");
        ASSERT_TRUE(served) << round;
        EXPECT_EQ(served->status, 200) << "newcomer " << round << " was kept out";
    }
    EXPECT_EQ(child.end(), 0);
}

// A burst of twice as many connections as there are places, each sending its request once all have
// connected, in an order the seed draws: every one is served or told to come back, none closed without
// a word (those that came first keep their places for their requests, and the newcomers past them are
// refused, or take the places of those already served).
TEST_F(HTTPTakeoverTest, AtTheDescriptorLimitEveryConnectionOfABurstIsAnsweredOrToldToComeBack) {
    for (const auto seed : testSeeds({1, 2})) {
        SCOPED_TRACE(seed);
        // A server of its own for each burst: the places of the burst before are still being given
        // back as the next one comes, and the count below is of a burst meeting empty places.
        auto child = startChild();
        const std::uint16_t port = child->port();
        ASSERT_NE(port, 0);
        std::vector<std::unique_ptr<RawHTTPConnection>> burst;
        for (std::size_t index = 0; index < 2 * bounds.connections; ++index)
            burst.push_back(std::make_unique<RawHTTPConnection>("127.0.0.1", port));
        std::vector<std::size_t> order(burst.size());
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(seed));
        for (const auto index : order)
            burst[index]->send("GET /echo HTTP/1.1\r\nHost: h\r\n\r\n"); // may find it closed already
        std::size_t served = 0;
        for (const auto index : order) {
            const auto answer = burst[index]->receive();
            ASSERT_TRUE(answer) << "connection " << index << " was closed without a word";
            EXPECT_TRUE(answer->servedOrToldWhenToComeBack()) << answer->status;
            served += answer->status == 200;
        }
        // The places held at the end serve their requests at least.
        EXPECT_GE(served, bounds.connections);
        EXPECT_EQ(child->end(), 0);
    }
}

// Newcomers wait in the backlog while both loops are held; the listeners' loop is let go while the
// other still holds some of those that are to give way, and once it has done all it can, the other is
// let go too. Each newcomer is served, and exactly as many connections give way as newcomers take
// places: none for a place no one takes, none refused while a place is coming free. The seed draws
// which connections give way (kept alive after an answer, or silent) and on which loop, and how many
// newcomers come.
TEST_F(HTTPTakeoverTest, AtTheDescriptorLimitAsManyGiveWayAsNewcomersTakeTheirPlaces) {
    for (const auto seed : testSeeds({1, 3, 5, 8})) {
        SCOPED_TRACE(seed);
        std::mt19937 draw(seed);
        HTTPServerLimits limits;
        // The silent and the idle wait out the test, however slowly it runs.
        limits.headTimeout = std::chrono::minutes(2);
        limits.idleTimeout = std::chrono::minutes(2);
        auto child = startChild(limits);
        const std::uint16_t port = child->port();
        ASSERT_NE(port, 0);
        // Connections go to the loops in turn: the even ones to the listeners' loop. The first two pause
        // the loops later; of the others, those drawn so wait for an answer that never comes, and the
        // rest give way: silent, or kept alive after an answer.
        enum class Role { pausing, answering, silent, kept };
        std::vector<Role> roles(bounds.connections, Role::answering);
        roles[0] = roles[1] = Role::pausing;
        for (std::size_t index = 2; index < roles.size(); ++index)
            if (const auto drawn = draw() % 8; drawn < 2)
                roles[index] = drawn == 0 ? Role::silent : Role::kept;
        roles[2 + draw() % (roles.size() - 2)] = Role::silent;
        std::vector<std::unique_ptr<RawHTTPConnection>> placed;
        std::size_t answering = 0;
        for (const auto role : roles) {
            placed.push_back(std::make_unique<RawHTTPConnection>("127.0.0.1", port));
            if (role == Role::kept) {
                ASSERT_TRUE(placed.back()->send("GET /echo HTTP/1.1\r\nHost: h\r\n\r\n"));
                ASSERT_TRUE(placed.back()->receive());
            } else if (role == Role::answering) {
                ASSERT_TRUE(placed.back()->send("GET /later HTTP/1.1\r\nHost: h\r\n\r\n"));
                ++answering;
            }
        }
        ASSERT_TRUE(seen(answering));
        ASSERT_TRUE(placed[1]->send("GET /pause/other HTTP/1.1\r\nHost: h\r\n\r\n"));
        ASSERT_TRUE(placed[0]->send("GET /pause/front HTTP/1.1\r\nHost: h\r\n\r\n"));
        ASSERT_TRUE(seen(2));
        const std::size_t newcomerCount = 1 + draw() % 6;
        std::vector<std::unique_ptr<RawHTTPConnection>> newcomers;
        for (std::size_t index = 0; index < newcomerCount; ++index) {
            newcomers.push_back(std::make_unique<RawHTTPConnection>("127.0.0.1", port));
            ASSERT_TRUE(newcomers.back()->send("GET /echo HTTP/1.1\r\nHost: h\r\n\r\n"));
        }
        ASSERT_TRUE(eventually([&] { return backlogOf(port) == newcomerCount; }));
        ASSERT_TRUE(releaseFront());
        ASSERT_TRUE(eventually([&] { return loopsAsleep(child->pid(), 1); }))
            << "the listeners' loop did not come to rest";
        ASSERT_TRUE(release());
        std::size_t served = 0;
        for (auto& newcomer : newcomers) {
            const auto answer = newcomer->receive();
            ASSERT_TRUE(answer) << "a newcomer was closed without a word";
            EXPECT_EQ(answer->status, 200) << "a newcomer was refused while a place was coming free";
            served += answer && answer->status == 200;
        }
        ASSERT_TRUE(eventually([&] { return loopsAsleep(child->pid(), 2); }))
            << "the loops did not come to rest";
        // What gave way has been answered or closed; the rest wait still. Newcomers served may have
        // given way to those after them.
        std::size_t gaveWay = 0;
        for (std::size_t index = 0; index < placed.size(); ++index) {
            if (!answered(*placed[index]))
                continue;
            ++gaveWay;
            EXPECT_TRUE(roles[index] == Role::silent || roles[index] == Role::kept)
                << "connection " << index << " waiting for an answer gave way";
        }
        for (auto& newcomer : newcomers)
            gaveWay += answered(*newcomer);
        EXPECT_EQ(gaveWay, served) << "connections gave way for places no newcomer took";
        EXPECT_EQ(child->end(), 0);
    }
}

// A download that closes after its answer, written whole and much of it still unsent in the server's
// socket (its client reads slowly), is the only connection that owes nothing when a newcomer comes at
// the limit; its client sends more after it while its loop is held, so that those bytes are unread when
// it gives way. Its client still reads the whole answer and then its end, never a reset. The seed draws
// how much is asked for, how much is read before, and how much is sent after.
TEST_F(HTTPTakeoverTest, AtTheDescriptorLimitAClosingDownloadGivingWayWithUnreadBytesIsStillReadWhole) {
    for (const auto seed : testSeeds({1, 2})) {
        SCOPED_TRACE(seed);
        std::mt19937 draw(seed);
        HTTPServerLimits limits;
        // Nothing closes for its time, however slowly the test runs.
        limits.headTimeout = std::chrono::minutes(2);
        limits.idleTimeout = std::chrono::minutes(2);
        limits.closingTimeout = std::chrono::minutes(2);
        auto child = startChild(limits);
        const std::uint16_t port = child->port();
        ASSERT_NE(port, 0);
        const std::size_t asked = (1u << 20) + draw() % (3u << 20);
        // Connections go to the loops in turn: the first holds the listeners' loop later; the download
        // and the one holding its loop go to the second; the others wait for answers that never come.
        std::vector<std::unique_ptr<RawHTTPConnection>> placed;
        for (std::size_t index = 0; index < bounds.connections; ++index) {
            placed.push_back(index == 1 ? std::make_unique<RawHTTPConnection>("127.0.0.1", port, "", 20, 4096)
                                        : std::make_unique<RawHTTPConnection>("127.0.0.1", port));
            if (index == 1)
                ASSERT_TRUE(placed.back()->send("GET /large HTTP/1.1\r\nHost: h\r\nRange: bytes=0-" +
                                                std::to_string(asked - 1) + "\r\nConnection: close\r\n\r\n"));
            else if (index != 0 && index != 3)
                ASSERT_TRUE(placed.back()->send("GET /later HTTP/1.1\r\nHost: h\r\n\r\n"));
        }
        ASSERT_TRUE(seen(bounds.connections - 3));
        RawHTTPConnection& download = *placed[1];
        sockaddr_in own{};
        socklen_t ownSize = sizeof own;
        ASSERT_EQ(::getsockname(download.socket(), reinterpret_cast<sockaddr*>(&own), &ownSize), 0);
        const std::uint16_t downloadPort = ntohs(own.sin_port);
        // Read in steps until the server has written the whole answer and shut its sending.
        std::string received;
        const auto readStep = [&](std::size_t wanted) {
            std::string chunk(wanted, '\0');
            const auto got = ::recv(download.socket(), chunk.data(), chunk.size(), 0);
            if (got > 0)
                received.append(chunk.data(), static_cast<std::size_t>(got));
            return got;
        };
        std::size_t before = 1 + draw() % (asked / 2);
        while (received.size() < before)
            ASSERT_GT(readStep(before - received.size()), 0);
        const auto shut = [&] {
            const auto end = serverEndOf(port, downloadPort);
            return end && end->state == finishing;
        };
        while (!eventually(shut, std::chrono::milliseconds(200)))
            ASSERT_GT(readStep(64u << 10), 0) << "the answer was cut before it was written whole";
        const auto written = serverEndOf(port, downloadPort);
        ASSERT_TRUE(written);
        // More than the end's own mark: some of the answer waits unsent when it gives way.
        ASSERT_GT(written->unsent, 1u) << "the whole answer left the server before the case was set";
        // The download's loop held, its client sends more; a newcomer comes while the listeners' loop is
        // held too, and once that loop has done all it can for it, the download's loop is let go.
        ASSERT_TRUE(placed[3]->send(heldRoute));
        ASSERT_TRUE(seen(1));
        ASSERT_TRUE(download.send(std::string(1 + draw() % 8192, 'z')));
        ASSERT_TRUE(placed[0]->send("GET /pause/front HTTP/1.1\r\nHost: h\r\n\r\n"));
        ASSERT_TRUE(seen(1));
        RawHTTPConnection newcomer("127.0.0.1", port);
        ASSERT_TRUE(newcomer.send("GET /echo HTTP/1.1\r\nHost: h\r\n\r\n"));
        ASSERT_TRUE(eventually([&] { return backlogOf(port) == 1u; }));
        ASSERT_TRUE(releaseFront());
        ASSERT_TRUE(eventually([&] { return loopsAsleep(child->pid(), 1); }))
            << "the listeners' loop did not come to rest";
        ASSERT_TRUE(release());
        ssize_t got = 0;
        errno = 0;
        while ((got = readStep(64u << 10)) > 0) {
        }
        EXPECT_EQ(got, 0) << "the download ended in " << std::strerror(errno) << " after " << received.size()
                          << " bytes";
        const auto headEnd = received.find("\r\n\r\n");
        ASSERT_NE(headEnd, std::string::npos);
        EXPECT_EQ(received.size() - headEnd - 4, asked) << "the answer was cut";
        const auto held = placed[3]->receive();
        ASSERT_TRUE(held);
        EXPECT_EQ(held->body, "held");
        const auto served = newcomer.receive();
        ASSERT_TRUE(served) << "the newcomer was closed without a word";
        EXPECT_EQ(served->status, 200);
        EXPECT_EQ(child->end(), 0);
    }
}

// A place that tells, as it comes back, whether the descriptor was closed by then.
HTTPFileTransfer::Place placeOf(int descriptor, bool& closedWhenGivenBack) {
    closedWhenGivenBack = false;
    return std::shared_ptr<int>(new int(descriptor), [&closedWhenGivenBack](int* held) {
        closedWhenGivenBack = ::fcntl(*held, F_GETFD) == -1;
        delete held;
    });
}

// A transfer whose client keeps it waiting gives its place up with its file closed, and whatever the
// system then opens under that descriptor's number, the transfer never sends, reads or closes it. One
// going on gives up nothing. A place comes back only once its file is closed.
TEST(HTTPFileTransferTest, GivingUpClosesTheFileAndNeverTouchesItsNumberAgain) {
    constexpr std::uint64_t size = 4u << 20;
    MemoryFile sent(std::string(size, 'a'));
    MemoryFile other(std::string(size, 'b'));
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
    const auto received = [&] {
        std::string bytes;
        char chunk[65536];
        for (ssize_t got; (got = ::read(ends[1], chunk, sizeof chunk)) > 0;)
            bytes.append(chunk, static_cast<std::size_t>(got));
        return bytes;
    };
    bool closed = false;
    {
        const int file = ::fcntl(sent.facts().descriptor, F_DUPFD_CLOEXEC, 0);
        HTTPFileTransfer transfer(ends[0], file, placeOf(file, closed), openHTTPNowhere(), 0, size, false);
    }
    EXPECT_TRUE(closed) << "the place came back with its file open";

    const int file = ::fcntl(sent.facts().descriptor, F_DUPFD_CLOEXEC, 0);
    auto transfer = std::make_unique<HTTPFileTransfer>(ends[0], file, placeOf(file, closed),
                                                       openHTTPNowhere(), 0, size, false);
    EXPECT_FALSE(transfer->giveUp(std::chrono::steady_clock::now(), {})) << "a transfer going on gave up";
    transfer->send();
    ASSERT_EQ(transfer->standing(), HTTPFileTransfer::Standing::socketFull);
    auto place = transfer->giveUp(std::chrono::steady_clock::now(), {});
    ASSERT_TRUE(place);
    EXPECT_EQ(::fcntl(file, F_GETFD), -1) << "its file was left open";
    EXPECT_EQ(transfer->standing(), HTTPFileTransfer::Standing::failed);
    place.reset();
    EXPECT_TRUE(closed);
    // The system hands the number to another file.
    ASSERT_EQ(::dup2(other.facts().descriptor, file), file);
    const std::string before = received();
    EXPECT_EQ(before.find('b'), std::string::npos);
    transfer->send();
    transfer->readUnread();
    transfer->readStep();
    EXPECT_EQ(received(), "") << "the transfer sent what was opened in its file's place";
    transfer.reset();
    EXPECT_NE(::fcntl(file, F_GETFD), -1) << "the transfer closed what was opened in its file's place";
    for (int descriptor : {file, ends[0], ends[1]})
        ::close(descriptor);
}

} // namespace
} // namespace tandrel

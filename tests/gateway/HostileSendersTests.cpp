// Neighbours that cost the player work to decode, from their own addresses or the controller's: the
// controller whose states the player takes is decoded first and within the bounds of honest states,
// a controller not followed yet waits for no stranger that has cost more, notices never hold up the
// socket, and strangers' posts and datagrams share one account.
#include "GatewayEndpointFixture.h"
#include "StrangersTraffic.h"
#include "gateway/compression/Compression.h"
#include "gateway/wire/GatewayHTTPRoute.h"
#include "gateway/wire/StateLook.h"
#include "gateway/wire/StrangersWork.h"
#include "model/foundation/HostClock.h"
#include "model/foundation/SystemLog.h"
#include "model/foundation/coding/JsonText.h"
#include "support/Eventually.h"
#include "support/Seeds.h"
#include "wire/GatewaySamples.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

namespace tandrel::testing {
namespace {

using namespace std::chrono_literals;

// The log as the endpoint's threads write it. The thread that writes the first line is stopped
// there until the hold is released: a decoder that logs a refused payload then waits, so that what
// arrives meanwhile queues up as it would behind a long decode.
class HeldLog {
public:
    HeldLog()
        : previous_(setLogSink([this](std::string_view line) {
              std::unique_lock lock(mutex_);
              lines_.emplace_back(line);
              if (!holder_)
                  holder_ = std::this_thread::get_id();
              changed_.notify_all();
              changed_.wait(lock, [&] { return !held_ || holder_ != std::this_thread::get_id(); });
          })) {}
    ~HeldLog() {
        release();
        setLogSink(previous_);
    }
    // True once a thread waits in the log.
    bool holdsAThread() {
        return eventually([&] {
            std::lock_guard lock(mutex_);
            return !lines_.empty();
        });
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = true;
    std::optional<std::thread::id> holder_;
    std::vector<std::string> lines_;
    LogSink previous_;
};

// The log while it lives, counted: a decode's failure shows it done.
class CountedLog {
public:
    CountedLog()
        : previous_(setLogSink([this](std::string_view) {
              std::lock_guard lock(mutex_);
              ++lines_;
          })) {}
    ~CountedLog() { setLogSink(previous_); }
    // True once a line is written.
    bool written() {
        return eventually([&] {
            std::lock_guard lock(mutex_);
            return lines_ > 0;
        });
    }

private:
    std::mutex mutex_;
    std::size_t lines_ = 0;
    LogSink previous_;
};

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// `count` empty objects in a list: they decode to 144 bytes an object.
std::string emptyObjectsText(int count) {
    std::string list = "[{}";
    for (int object = 1; object < count; ++object)
        list += ",{}";
    return list + "]";
}

// A datagram of `text` in xz.
Bytes xzDatagram(std::string_view command, std::string_view text) {
    return datagramBytes(command, GTandrelCoder::jsonLZMA,
                         compress(CompressionAlgorithm::lzma, bytesOf(text)));
}

// The same as xz, a few kilobytes.
Bytes emptyObjects(std::string_view command, int count) {
    return xzDatagram(command, emptyObjectsText(count));
}

// The bytes the socket bound to `local` holds unread (/proc/net/udp's rx_queue), or none when no
// such socket is listed. By address and port: a peer's socket on another loopback address may have
// the same port, and answers it never reads.
std::optional<std::size_t> unreadBytes(const Recipient& local) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, bound, remote, state, queues;
        fields >> slot >> bound >> remote >> state >> queues;
        // The address as the kernel holds it, in network order.
        const auto address = ntohl(std::uint32_t(std::stoul(bound.substr(0, bound.find(':')), nullptr, 16)));
        const auto port = std::stoul(bound.substr(bound.find(':') + 1), nullptr, 16);
        if (address == local.address() && port == local.port())
            return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return std::nullopt;
}

class HostileSendersTest : public GatewayEndpointTest {
protected:
    std::unique_ptr<GTandrel> endpoint;
    RecordingServerDelegate server;
    // Posts reach the endpoint here once it is open with its route.
    GatewayHTTPRoute route;

    void open(GTandrelConfiguration settings) {
        endpoint = GTandrel::create(settings, services());
        ASSERT_TRUE(endpoint);
        endpoint->setServerDelegate(&server);
        endpoint->setLocalPlayers({"A1"});
    }
    // Opens the endpoint, with what strangers' states may cost together, and its route.
    void openWithRoute(std::size_t strangersStateWork = GTandrelLimits{}.strangersStateWorkAllowance) {
        auto settings = configuration();
        settings.limits.strangersStateWorkAllowance = strangersStateWork;
        open(settings);
        route.setGateway(endpoint.get());
    }
    // `count` empty objects after a group for this node's screen: a costly state whose start shows
    // it is for this node, so that it is decoded past the look, within a share or a turn.
    std::string addressedCostlyText(int count) const {
        return "[{\"ids\":{\"" + endpoint->guid() + "\":[\"A1\"]},\"state\":{}}," +
               emptyObjectsText(count).substr(1);
    }
    Bytes addressedCostly(int count) const { return xzDatagram("set-state", addressedCostlyText(count)); }
    // Holds the state decoder on a stranger's refusal, and fills the box waiting for it with `count`
    // costly states from fresh sources.
    void holdDecodingBehindFreshSources(HeldLog& log, int count) {
        PeerSocket("127.0.3.2").send(bytesOf("Gtandrel set-state [{\"ids\":"), addressOf(*endpoint));
        ASSERT_TRUE(log.holdsAThread());
        for (int source = 0; source < count; ++source)
            PeerSocket(("127.0.4." + std::to_string(source + 1)).c_str())
                .send(addressedCostly(200'000), addressOf(*endpoint));
    }
    // Whether the endpoint has read all sent to it, once it has.
    bool allRead() {
        return eventually([&] { return unreadBytes(addressOf(*endpoint)) == 0u; });
    }
    // Sends `datagram` from `from`, and waits for the endpoint to read it: the socket holds what the
    // endpoint has not read yet, and past its buffer the kernel drops datagrams, so that a burst of
    // traffic would lose some of its own, the controller's among them. False if it is never read.
    bool sent(const PeerSocket& from, std::span<const std::uint8_t> datagram) {
        from.send(datagram, addressOf(*endpoint));
        return allRead();
    }
    // Once all sent is in the box, lets the decoder go: whether the composition is taken.
    bool compositionTakenOnceReleased(HeldLog& log) {
        if (!allRead())
            return false;
        log.release();
        return eventually(main.queue,
                          [&] { return std::ranges::count(slidesTaken(), compositionSlide) == 1; });
    }
    void TearDown() override {
        route.setGateway(nullptr);
        if (endpoint)
            endpoint->close();
    }
    // A state for this player's screen A1 showing `slide`, stamped in `realm` when `clock` is given.
    Json state(std::int64_t slide, std::optional<double> clock = std::nullopt, std::int64_t realm = 7) const {
        GMultiScreenState group;
        group.ids = {{endpoint->guid(), {"A1"}}};
        group.state.slideNumber = slide;
        if (clock) {
            group.state.seqrealm = realm;
            group.state.seqclock = clock;
        }
        return Coding<std::vector<GMultiScreenState>>::encode({group});
    }
    // A composition of 1,000 slides for screen A1, stamped in `realm`, as a controller posts it:
    // 141 KB in xz, some 15 MiB of work to decode.
    static std::string composition(std::int64_t realm) {
        ScreenStates states = samples::stateUpdate(1000);
        GScreenState& state = states.at("A1");
        state.slideNumber = compositionSlide;
        state.seqrealm = realm;
        state.seqclock = 1;
        const Bytes payload = encodePayload(states, GTandrelCoder::jsonLZMA).bytes;
        return std::string(payload.begin(), payload.end());
    }
    static constexpr std::int64_t compositionSlide = 5000;
    // A composition of `slides` slides for screen A1, stamped in `realm`, as a controller sends it in
    // one datagram: 200 slides are some 3 MiB of work to decode, 5 a few KiB.
    static Bytes compositionDatagram(int slides = 200, std::int64_t realm = 9) {
        ScreenStates states = samples::stateUpdate(slides);
        states.at("A1").slideNumber = compositionSlide;
        states.at("A1").seqrealm = realm;
        states.at("A1").seqclock = 1;
        const EncodedPayload encoded = encodePayload(states, GTandrelCoder::jsonLZMA);
        return datagramBytes("state-update", encoded.coder, encoded.bytes);
    }
    std::vector<std::int64_t> slidesTaken() const {
        std::vector<std::int64_t> slides;
        for (const auto& received : server.states)
            slides.push_back(received.state.slideNumber.value_or(-1));
        return slides;
    }
};

// A forger sending from the controller's own address and port is the followed controller as far as
// the player can tell: its costly states are still cut where honest states end (a datagram's worth
// of show) and its share, once spent, bounds each of its bombs to a few cues' worth, whatever their
// coder; the controller's next state is taken after them.
TEST_F(HostileSendersTest, TheFollowedControllersBombsCostItsShareThenACuesWorthEach) {
    open(configuration());
    PeerSocket controller;
    controller.send("set-state", state(1, 1), addressOf(*endpoint));
    deliver(*endpoint);
    ASSERT_TRUE(endpoint->follows(controller.address()));

    HeldLog log;
    // About 140 MiB of tree, within the bound of a posted show but far past any datagram's.
    controller.send(emptyObjects("set-state", 1'000'000), addressOf(*endpoint));
    ASSERT_TRUE(log.holdsAThread());
    log.release();
    const std::string bomb = emptyObjectsText(1'000'000);
    std::size_t lines = 1;
    for (GTandrelCoder coder : {GTandrelCoder::jsonLZMA, GTandrelCoder::jsonZlib, GTandrelCoder::jsonLZ4,
                                GTandrelCoder::jsonRawLZ4, GTandrelCoder::jsonLZFSE}) {
        // A refusal is logged once a period: each bomb's line is its period's first.
        main.clock.advance(1s);
        controller.send(
            datagramBytes("set-state", coder, compress(*compressionAlgorithm(coder), bytesOf(bomb))),
            addressOf(*endpoint));
        ASSERT_TRUE(eventually([&] { return log.lines().size() > lines; }));
        EXPECT_NE(log.lines()[lines].find("spent what its payloads may cost"), std::string::npos)
            << log.lines()[lines];
        ++lines;
    }
    controller.send("set-state", state(2, 2), addressOf(*endpoint));
    deliver(*endpoint);
    EXPECT_EQ(slidesTaken(), (std::vector<std::int64_t>{1, 2}));
}

// A controller not followed yet (at show start, or restarted on another port) that arrives while
// strangers' states wait, or fill the box, is decoded first: every stranger has cost something
// already, and it nothing.
TEST_F(HostileSendersTest, AControllerNotFollowedYetGoesBeforeStrangersThatHaveCostMore) {
    auto settings = configuration();
    settings.limits.stateSenders = 8;
    open(settings);
    std::vector<std::unique_ptr<PeerSocket>> strangers;
    for (int i = 0; i < 12; ++i) {
        strangers.push_back(std::make_unique<PeerSocket>(("127.0.0." + std::to_string(10 + i)).c_str()));
        strangers.back()->send("set-state", state(100 + i), addressOf(*endpoint));
        deliver(*endpoint);
    }
    server.states.clear();

    HeldLog log;
    strangers[0]->send(bytesOf("Gtandrel set-state [{\"ids\":"), addressOf(*endpoint));
    ASSERT_TRUE(log.holdsAThread());
    for (int i = 1; i < 12; ++i)
        strangers[i]->send("set-state", state(200 + i), addressOf(*endpoint));
    PeerSocket controller("127.0.0.2");
    controller.send("set-state", state(1, 1), addressOf(*endpoint));
    // Every datagram has been read before the decoder goes on: a scan sent last has been decoded.
    controller.send("scan", Json::object(), addressOf(*endpoint));
    ASSERT_TRUE(eventually([&] { return endpoint->queuedMessageCount() == 1; }));
    log.release();
    deliver(*endpoint, 9); // the scan, and the states of the eight senders the box holds
    ASSERT_FALSE(server.states.empty());
    EXPECT_EQ(server.states[0].state.slideNumber, 1) << ::testing::PrintToString(slidesTaken());
    EXPECT_TRUE(endpoint->follows(controller.address()));
}

// A notice that takes long to decode holds up neither the socket nor the states.
TEST_F(HostileSendersTest, AStateIsTakenWhileANoticeIsBeingDecoded) {
    open(configuration());
    PeerSocket neighbour("127.0.0.3"), controller("127.0.0.2");
    HeldLog log;
    neighbour.send(bytesOf("Gtandrel ann {\"name\":"), addressOf(*endpoint));
    ASSERT_TRUE(log.holdsAThread());
    controller.send("set-state", state(1, 1), addressOf(*endpoint));
    deliver(*endpoint);
    EXPECT_EQ(slidesTaken(), (std::vector<std::int64_t>{1}));
}

// Strangers' posts and datagrams draw on one account, whatever their addresses: once they owe it,
// an address that has cost much is refused unread, while one that has cost little is still heard
// for a cue's worth (and one cut short there that comes back has the newcomer's turn); the followed
// controller is decoded whatever strangers owe.
TEST_F(HostileSendersTest, StrangersPostsAndDatagramsShareOneAccount) {
    openWithRoute(std::size_t(1) << 20);
    const std::string costly = addressedCostlyText(40'000);
    auto post = [&](const std::string& body, const char* from) {
        return route.handle(GatewayHTTPCommand{"POST", "set-state", "application/json", body, from}).status;
    };
    CountedLog log;
    // A datagram of about 6 MiB of tree, cut where a stranger's cheap share ends, which spends the
    // strangers' account; then a post cut where its own share ends.
    PeerSocket stranger("127.0.0.3"), sentinel("127.0.0.4");
    stranger.send(addressedCostly(40'000), addressOf(*endpoint));
    ASSERT_TRUE(log.written());
    // A state decoded after it shows its cost settled.
    sentinel.send("set-state", state(99), addressOf(*endpoint));
    ASSERT_TRUE(eventually(main.queue, [&] { return slidesTaken() == std::vector<std::int64_t>{99}; }));
    EXPECT_EQ(post(costly, "10.1.2.4"), 429) << "cut where the strangers' account ends";
    main.clock.advance(StrangersWork::claimMatureAfter);
    EXPECT_EQ(post(costly, "10.1.2.4"), 400) << "back for the newcomer's turn: decoded whole, malformed";
    EXPECT_EQ(post(costly, "10.1.2.4"), 429) << "refused unread: it owes, and had its turn";
    EXPECT_EQ(post(costly, "10.1.2.5"), 429) << "cut to a cue's worth";
    EXPECT_EQ(post(jsonText(state(1, 1)), "10.1.2.6"), 200) << "a cue from an address that owes nothing";
    main.queue.runOneTurn();
    EXPECT_EQ(slidesTaken(), (std::vector<std::int64_t>{99, 1}));
    EXPECT_EQ(post(costly, "10.1.2.6"), 400) << "the followed controller is decoded";
}

// A stranger forging a fresh source for a costly datagram (a source costs nothing to forge) never
// has the newcomer's turn, and posts have one of their own: a controller not followed yet, whose
// first composition is cut where its share ends, has it decoded whole when it posts it again.
TEST_F(HostileSendersTest, StrangersForgingFreshSourcesLeaveAComposingControllerItsTurn) {
    openWithRoute(std::size_t(1) << 20);
    {
        CountedLog log;
        // About 29 MiB of tree, past what strangers may owe together, from a source never heard.
        PeerSocket forged("127.0.3.1");
        forged.send(addressedCostly(200'000), addressOf(*endpoint));
        ASSERT_TRUE(log.written());
    }
    const std::string body = composition(7);
    const GatewayHTTPCommand post{"POST", "state-update", "application/x-json+lzma", body, "127.0.0.2"};
    EXPECT_EQ(route.handle(post).status, 429);
    main.clock.advance(500ms);
    const auto posted = route.handle(post);
    EXPECT_EQ(posted.status, 200) << posted.body;
    main.queue.runOneTurn();
    EXPECT_EQ(slidesTaken(), (std::vector<std::int64_t>{compositionSlide}));
}

// Strangers sending each costly state from a fresh source, once or as a burst of copies, before and
// after a controller that starts late: its composition datagram, cut where its share ended, is taken
// whole when it sends it again half a second later, as it re-pushes (a burst's copies, cut short as
// it was, never take the turn before it); restarted on another port of the followed host, its states
// are no stranger's while the players keep it waiting for their takeover silence, and taken after it.
TEST_F(HostileSendersTest, AControllerRepushingAmidFreshSourcesIsTakenAtItsNextDecode) {
    for (const auto& [restarted, burst] : {std::pair{false, 1}, std::pair{true, 1}, std::pair{false, 3}}) {
        const int copies = burst;
        SCOPED_TRACE(std::string(restarted ? "restarted on another port" : "starting late") + ", " +
                     std::to_string(copies) + " copies");
        openWithRoute(std::size_t(1) << 20);
        server.states.clear();
        // The players' takeover silence: a state of another realm than the one taken last is taken
        // 10 s after it.
        std::optional<std::int64_t> realm;
        std::chrono::nanoseconds lastTaken{0};
        server.takes = [&](const GScreenState& state) {
            const auto now = hostClock().now();
            if (!state.seqrealm)
                return true; // the test's own marks
            if (realm && state.seqrealm != realm && now - lastTaken < 10s)
                return false;
            realm = state.seqrealm;
            lastTaken = now;
            return true;
        };
        auto controller = std::make_unique<PeerSocket>("127.0.0.2");
        if (restarted) {
            controller->send("set-state", state(1, 1, 8), addressOf(*endpoint));
            deliver(*endpoint);
            ASSERT_TRUE(endpoint->follows(controller->address()));
            controller = std::make_unique<PeerSocket>("127.0.0.2");
        }
        const Bytes composition = compositionDatagram();
        ASSERT_LT(composition.size(), maximumDatagramBytes);

        int source = 0;
        auto freshSource = [&] {
            ++source;
            return "127.0." + std::to_string(10 + source / 250) + "." + std::to_string(1 + source % 250);
        };
        const Bytes costly = addressedCostly(200'000);
        auto strangers = [&](int count) {
            for (int stranger = 0; stranger < count; ++stranger) {
                const PeerSocket forged(freshSource().c_str());
                for (int copy = 0; copy < copies; ++copy)
                    EXPECT_TRUE(sent(forged, costly));
            }
        };
        // A fresh source's cheap state, taken once all sent before it are decoded.
        auto settled = [&](std::int64_t slide) {
            PeerSocket(freshSource().c_str()).send("set-state", state(slide), addressOf(*endpoint));
            return eventually(main.queue, [&] { return std::ranges::count(slidesTaken(), slide) == 1; });
        };
        auto previous = setLogSink([](std::string_view) {});
        int pushes = 0;
        for (; pushes < 30 && std::ranges::count(slidesTaken(), compositionSlide) == 0; ++pushes) {
            strangers(20);
            controller->send(composition, addressOf(*endpoint));
            strangers(20);
            ASSERT_TRUE(settled(100 + pushes));
            main.clock.advance(500ms);
        }
        setLogSink(previous);
        EXPECT_EQ(std::ranges::count(slidesTaken(), compositionSlide), 1);
        // Late, its first is cut short and its second taken; restarted, the first after the silence.
        EXPECT_EQ(pushes, restarted ? 21 : 2);
        endpoint->close();
        route.setGateway(nullptr);
    }
}

// Strangers sending from fresh sources, faster than they are decoded, keep the box of waiting senders
// full of senders that have cost nothing yet. A controller not followed yet, its composition cut short
// where its share ended, that sends it again more often than they do takes the place of one of them
// and is decoded next.
TEST_F(HostileSendersTest, AControllerRepushingTakesItsPlaceInABoxFullOfFreshSources) {
    auto settings = configuration();
    settings.limits.strangersStateWorkAllowance = std::size_t(1) << 20;
    settings.limits.stateSenders = 8;
    open(settings);
    const Bytes composition = compositionDatagram();
    PeerSocket controller("127.0.0.2");
    {
        CountedLog log;
        // Past what strangers may owe together, from a source never heard.
        PeerSocket("127.0.3.1").send(addressedCostly(200'000), addressOf(*endpoint));
        ASSERT_TRUE(log.written());
    }
    // A refusal is logged once a period: each line below is its period's first.
    main.clock.advance(1s);
    {
        CountedLog log;
        controller.send(composition, addressOf(*endpoint));
        ASSERT_TRUE(log.written()) << "cut short where its share ended";
    }
    main.clock.advance(1s);
    HeldLog log;
    holdDecodingBehindFreshSources(log, 8);
    controller.send(composition, addressOf(*endpoint));
    controller.send(composition, addressOf(*endpoint));
    EXPECT_TRUE(compositionTakenOnceReleased(log));
}

// A controller starting late is turned away from a box full of fresh sources before it was ever
// decoded: sending its composition again, it takes the place of one of them and is decoded next, cut
// where a stranger's cheap share ends, and whole when it sends it again half a second later, which
// has the newcomer's turn.
TEST_F(HostileSendersTest, AControllerTurnedAwayFromABoxFullOfFreshSourcesTakesAPlaceWhenItSendsAgain) {
    auto settings = configuration();
    settings.limits.strangersStateWorkAllowance = std::size_t(4) << 20;
    settings.limits.stateSenders = 8;
    open(settings);
    const Bytes composition = compositionDatagram();
    PeerSocket controller("127.0.0.2");
    HeldLog log;
    holdDecodingBehindFreshSources(log, 8);
    controller.send(composition, addressOf(*endpoint));
    PeerSocket("127.0.4.9").send(addressedCostly(200'000), addressOf(*endpoint));
    controller.send(composition, addressOf(*endpoint));
    controller.send(composition, addressOf(*endpoint));
    ASSERT_TRUE(allRead());
    log.release();
    // Ranked before the fresh sources, it is cut short by the time none of them waits.
    ASSERT_TRUE(eventually([&] { return endpoint->statesWaiting() == 0u; }));
    EXPECT_EQ(std::ranges::count(slidesTaken(), compositionSlide), 0);
    main.clock.advance(500ms);
    controller.send(composition, addressOf(*endpoint));
    EXPECT_TRUE(
        eventually(main.queue, [&] { return std::ranges::count(slidesTaken(), compositionSlide) == 1; }));
}

// A controller on a port of its own (set so, or restarted while its old port was taken) posts its
// large states from its host, with no port named: they are its own, decoded whatever strangers owe,
// answered at its port, and taking them leaves its datagrams followed.
TEST_F(HostileSendersTest, PostsFromTheFollowedControllersHostAreItsOwnWhateverItsPort) {
    openWithRoute(std::size_t(1) << 20);
    PeerSocket controller("127.0.0.2");
    controller.send("set-state", state(1, 1), addressOf(*endpoint));
    deliver(*endpoint);
    controller.drain();
    const std::string body = composition(7);
    for (int post = 0; post < 3; ++post) {
        EXPECT_EQ(route.handle({"POST", "state-update", "application/x-json+lzma", body, "127.0.0.2"}).status,
                  200)
            << post;
        main.queue.runOneTurn();
        EXPECT_TRUE(endpoint->follows(controller.address())) << post;
    }
    EXPECT_EQ(slidesTaken(),
              (std::vector<std::int64_t>{1, compositionSlide, compositionSlide, compositionSlide}));
    EXPECT_TRUE(controller.receive()) << "an answer to the post";
}

// How the controller comes to the player amid the strangers' traffic.
enum class Opening {
    notFollowed, // a fresh controller's first state is a cue
    followed,    // the controller has been followed already
    // A fresh controller's cue, sent again as it re-pushes, amid strangers each sending from a source
    // never heard before, who fill the box of waiting senders with some that have cost nothing.
    amidFreshSources,
    // Strangers have spent their shared account, and a controller not followed yet posts its
    // composition: at show start; restarted on another port with another realm while the followed
    // one is silent; and on another host, taking over from the silent one.
    composition,
    restarted,
    takenOver,
};

// Whatever strangers send from their own addresses, in any number, the controller's next state is
// the next one decoded once the decode under way ends, before it is followed (every stranger has
// cost something, and it nothing; or, amid strangers from fresh sources, once it sends again) and
// after; a controller that comes while strangers have spent
// their shared account, and datagrams from forged fresh sources the newcomer's turn of datagrams,
// has its first composition, posted as large ones are, decoded whole.
class HostileInvariantTest : public HostileSendersTest {
protected:
    // Expects the controller's stamped state, sent amid the strangers' traffic of `seed`, to be the
    // first state of a datagram taken after the decode that was under way.
    void expectControllerFirst(std::uint32_t seed, Opening opening) {
        openWithRoute();
        StrangersTraffic traffic(seed, endpoint->guid());
        auto controller = std::make_unique<PeerSocket>("127.0.0.2");
        const bool posts = opening != Opening::notFollowed && opening != Opening::followed;
        if (opening != Opening::notFollowed && opening != Opening::composition) {
            controller->send("set-state", state(1, 1), addressOf(*endpoint));
            deliver(*endpoint);
            ASSERT_TRUE(endpoint->follows(controller->address()));
        }
        std::vector<std::unique_ptr<PeerSocket>> strangers;
        const int count = traffic.between(1, 80);
        auto previous = setLogSink([](std::string_view) {});
        for (int i = 0; i < count; ++i) {
            strangers.push_back(std::make_unique<PeerSocket>(("127.0.1." + std::to_string(i + 1)).c_str()));
            // Each has been heard before: a state posted.
            route.handle(GatewayHTTPCommand{"POST", "set-state", "application/json",
                                            traffic.stateText(StrangersTraffic::postedSlides),
                                            strangers.back()->address().ipv4String()});
        }
        if (posts) {
            // Strangers keep sending: once a newcomer's turn one of them may have had is forgiven, each
            // is heard again, and another posts costly states (some 29 MiB of work each) until the
            // strangers' account and its own share are spent.
            const std::string costly = addressedCostlyText(200'000);
            auto spend = [&] {
                return route.handle({"POST", "set-state", "application/json", costly, "127.0.2.1"}).status;
            };
            spend();
            main.clock.advance(CostlySenders::forgivenIn);
            for (const auto& stranger : strangers)
                route.handle(
                    {"POST", "set-state", "application/json", "[]", stranger->address().ipv4String()});
            // Cut where the account ends, back for the newcomer's turn, then refused unread.
            for (int post = 0; post < 3; ++post)
                spend();
            // Another forges a source never heard before for a costly state of another node's screens
            // (which fails nothing, so logs nothing); a second forged source's state, taken after it,
            // shows it decoded.
            const std::string foreign = "[{\"ids\":{\"ANOTHERNODE\":[\"A1\"]},\"state\":{\"x\":" +
                                        emptyObjectsText(traffic.between(100'000, 400'000)) + "}}]";
            PeerSocket forged("127.0.3.1"), sentinel("127.0.3.2");
            forged.send(xzDatagram("set-state", foreign), addressOf(*endpoint));
            sentinel.send("set-state", state(99), addressOf(*endpoint));
            ASSERT_TRUE(eventually(main.queue, [&] { return std::ranges::count(slidesTaken(), 99) == 1; }));
            // The forged state was cut short, and logged: the holder's line below is the next period's.
            // A malformed post logs the route's first line of that period, so that the route's lines
            // while the log is held are counted, not written.
            main.clock.advance(1s);
            route.handle({"POST", "set-state", "application/json", "[{\"ids\":", "127.0.2.3"});
        }
        // A stranger heard for a cue's worth, whose malformed state is decoded while the others'
        // traffic arrives.
        PeerSocket holder("127.0.2.2");
        route.handle({"POST", "set-state", "application/json", "[]", holder.address().ipv4String()});
        // The route logs a refusal now, the first of its period, so that its lines while the log is
        // held are counted, not written.
        route.handle({"POST", "set-state", "application/json", "[{\"ids\":", "127.0.2.3"});
        setLogSink(previous);
        server.states.clear();

        HeldLog log;
        holder.send(bytesOf("Gtandrel set-state [{\"ids\":"), addressOf(*endpoint));
        ASSERT_TRUE(log.holdsAThread());
        for (int message = traffic.between(1, 300); message > 0; --message) {
            if (opening == Opening::amidFreshSources) {
                ASSERT_TRUE(sent(PeerSocket(("127.0." + std::to_string(5 + message / 250) + "." +
                                             std::to_string(1 + message % 250))
                                                .c_str()),
                                 traffic.datagram()));
                continue;
            }
            const auto& stranger = strangers[std::size_t(traffic.between(0, count - 1))];
            if (traffic.between(0, 4) == 0)
                traffic.post(route, stranger->address().ipv4String());
            else
                ASSERT_TRUE(sent(*stranger, traffic.datagram()));
        }
        std::int64_t realm = 7;
        if (posts) {
            if (opening != Opening::composition) {
                // Bound while the old one still holds its port, so that the port is another.
                auto restarted =
                    std::make_unique<PeerSocket>(opening == Opening::restarted ? "127.0.0.2" : "127.0.0.4");
                controller = std::move(restarted);
                realm = 8;
            }
            // Posted as the controller re-pushes it, every 0.5 s until taken: cut short where its
            // share ended at most once, then decoded whole.
            const std::string body = composition(realm);
            const GatewayHTTPCommand post{"POST", "state-update", "application/x-json+lzma", body,
                                          controller->address().ipv4String()};
            auto posted = route.handle(post);
            if (posted.status == 429) {
                main.clock.advance(500ms);
                posted = route.handle(post);
            }
            EXPECT_EQ(posted.status, 200)
                << "seed " << seed << ", " << count << " strangers: " << posted.body;
            EXPECT_TRUE(eventually(main.queue, [&] {
                return std::any_of(server.states.begin(), server.states.end(), [](const auto& received) {
                    return received.state.slideNumber == compositionSlide;
                });
            }));
        }
        controller->send("set-state", state(2, 2, realm), addressOf(*endpoint));
        if (opening == Opening::amidFreshSources) {
            PeerSocket("127.0.4.1").send(traffic.datagram(), addressOf(*endpoint));
            controller->send("set-state", state(2, 2, realm), addressOf(*endpoint));
        }
        // Once a datagram sent after it has been read, the controller's state waits to be decoded.
        controller->send(bytesOf("not a gateway datagram"), addressOf(*endpoint));
        ASSERT_TRUE(allRead());
        log.release();
        std::vector<std::int64_t> fromDatagrams;
        EXPECT_TRUE(eventually(main.queue, [&] {
            fromDatagrams = slidesTaken();
            std::erase_if(fromDatagrams, [](auto slide) { return slide >= StrangersTraffic::postedSlides; });
            return !fromDatagrams.empty();
        }));
        ASSERT_FALSE(fromDatagrams.empty());
        EXPECT_EQ(fromDatagrams[0], 2)
            << "seed " << seed << ", " << count << " strangers: " << ::testing::PrintToString(fromDatagrams);
    }
};

// Strangers whose states are for other nodes, from a seed, each from an address of its own, as
// datagrams or posts, under any coder and at any cost: each costs the strangers' shared account the
// look at its start at most, claims no share, never the newcomer's turn, and is taken by no screen;
// a stranger's state for this node is still decoded and taken.
class StateLookTest : public HostileSendersTest {
protected:
    // What strangers' decodes have cost the shared account: what a sender never heard may draw from
    // it now, held and settled at no cost.
    std::size_t sharedAccountLeft() {
        const StrangerHold hold = endpoint->strangerAllowance(true, "127.0.9.9", std::size_t(-1));
        endpoint->chargeStranger(true, "127.0.9.9", 0, hold);
        return hold.allowed;
    }
    // A costly state naming other nodes' screens only, or none, or this node past the look.
    std::string foreignText(StrangersTraffic& traffic) {
        const std::string filler = emptyObjectsText(traffic.between(6'000, 200'000));
        switch (traffic.between(0, 4)) {
        case 0:
            return filler;
        case 1:
            return "[{\"ids\":{\"ANOTHERNODE\":[\"A1\"]},\"state\":{\"x\":" + filler + "}}]";
        case 2:
            return "{\"B9\":{\"x\":" + filler + "},\"A1\":{}}";
        case 3:
            return std::string(std::size_t(traffic.between(20'000, 60'000)), ' ') + "[]";
        default:
            return "[{\"ids\":{\"ANOTHERNODE\":[\"A1\"]},\"state\":{\"x\":" + filler + "}},{\"ids\":{\"" +
                   endpoint->guid() + "\":[\"A1\"]},\"state\":{}}]";
        }
    }
};

TEST_F(StateLookTest, StrangersStatesForOtherNodesCostTheLookEach) {
    const auto seeded = seedOfThisRun(21);
    if (!seeded)
        return;
    const std::uint32_t seed = *seeded;
    StrangersTraffic traffic(seed, "");
    openWithRoute(std::size_t(1) << 30);
    const std::size_t before = sharedAccountLeft();
    auto previous = setLogSink([](std::string_view) {});
    const int strangers = traffic.between(50, 200);
    for (int stranger = 0; stranger < strangers; ++stranger) {
        std::string text = foreignText(traffic);
        const std::string command = text.starts_with("{") ? "state-update" : "set-state";
        const auto coder = allGTandrelCoders[std::size_t(traffic.between(0, 2))]; // JSON, in xz, in zlib
        Bytes payload(text.begin(), text.end());
        if (auto algorithm = compressionAlgorithm(coder))
            payload = compress(*algorithm, payload);
        const std::string from =
            "127.0." + std::to_string(10 + stranger / 250) + "." + std::to_string(1 + stranger % 250);
        // What a datagram cannot hold is posted.
        if (traffic.between(0, 3) == 0 || payload.size() > 60'000) {
            const auto status = route
                                    .handle({"POST", command, std::string(contentType(coder)),
                                             std::string(payload.begin(), payload.end()), from})
                                    .status;
            EXPECT_EQ(status, 400) << "seed " << seed << ": " << text.substr(0, 40);
        } else {
            ASSERT_TRUE(sent(PeerSocket(from.c_str()), datagramBytes(command, coder, payload)));
        }
        ASSERT_TRUE(eventually([&] { return endpoint->statesWaiting() == 0u; }));
    }
    PeerSocket("127.0.3.1").send("set-state", state(7), addressOf(*endpoint));
    EXPECT_TRUE(eventually(main.queue, [&] { return slidesTaken() == std::vector<std::int64_t>{7}; }))
        << "seed " << seed << ": " << ::testing::PrintToString(slidesTaken());
    setLogSink(previous);
    const std::size_t spent = before - sharedAccountLeft();
    EXPECT_LE(spent, std::size_t(strangers) * stateLookBytes + leastStateWorkBytes)
        << "seed " << seed << ", " << strangers << " strangers";
}

// Every attacker at once, from a seed, on the real endpoint: strangers from fresh sources sending a
// costly state (for this node or for others) once or twice, or in 20 or 60 copies, up to 200 fixed addresses
// repeating states for other nodes, others owing a little or cut short and claiming the newcomer's turn,
// hundreds of senders turned away from the full box and remembered in advance, forged stamps, notice
// floods, posted bombs and, once a controller has been followed, bombs forged from its old port; while the
// state decoder is held, so that all of it waits together. A newcomer sends its composition three times, as
// it re-pushes, among them. The order's bound: a newcomer that owes nothing is decoded before any stranger
// that owes something, or sent fewer times (every fresh source), or as often but after it (fresh sources'
// copies), and after each stranger ranked before it once at most (the fixed addresses never heard, and
// claimants, which go unread while the turn is held). One whose composition was cut short where its share
// ended has it decoded at the latest once each claimant ranked before it has had the turn: within as many
// rounds as there are claimants, plus one.
class HostileMixTest : public HostileSendersTest {
protected:
    enum class Newcomer { late, restarted, cutShort };
    // Valid states of strangers whose place the order fixes: from a fresh source sent once and twice,
    // or in 20 and 60 copies, from a fixed address that owes a little, and from one never heard that
    // repeats more than the newcomer (which may go before it, once).
    static constexpr std::int64_t freshOnce = 7001, freshTwice = 7002, owingALittle = 7003, neverHeard = 7004,
                                  freshCopies = 7005;

    void expectCompositionWithinTheBound(std::uint32_t seed, Newcomer newcomer) {
        // A shared account that the first costly post spends.
        openWithRoute(std::size_t(8) << 20);
        StrangersTraffic traffic(seed, endpoint->guid());
        // Stamps of another realm than the controllers' are forged: the players refuse them.
        server.takes = [](const GScreenState& state) { return !state.seqrealm || *state.seqrealm <= 8; };
        auto previous = setLogSink([](std::string_view) {});
        auto controller = std::make_unique<PeerSocket>("127.0.0.2");
        std::unique_ptr<PeerSocket> oldPort;
        if (newcomer == Newcomer::restarted) {
            controller->send("set-state", state(1, 1, 7), addressOf(*endpoint));
            deliver(*endpoint);
            ASSERT_TRUE(endpoint->follows(controller->address()));
            oldPort = std::move(controller);
            controller = std::make_unique<PeerSocket>("127.0.0.2");
        }
        int source = 0;
        auto fresh = [&] {
            ++source;
            return std::make_unique<PeerSocket>(
                ("127.0." + std::to_string(10 + source / 250) + "." + std::to_string(1 + source % 250))
                    .c_str());
        };
        // Once all sent is read and no state waits, a fresh source's cheap state, taken once the decode
        // under way ends.
        std::int64_t mark = 100;
        auto settled = [&] {
            if (!eventually([&] {
                    return unreadBytes(addressOf(*endpoint)) == 0u && endpoint->statesWaiting() == 0u;
                }))
                return false;
            fresh()->send("set-state", state(++mark), addressOf(*endpoint));
            return eventually(main.queue, [&] { return std::ranges::count(slidesTaken(), mark) == 1; });
        };
        // The strangers' shared account is spent, and the fixed addresses' standings set.
        route.handle({"POST", "set-state", "application/json", addressedCostlyText(200'000), "127.0.2.1"});
        // Costly states whose start names this node, and costly states for other nodes only (which the
        // look refuses).
        const Bytes costly = addressedCostly(200'000), foreign = emptyObjects("set-state", 200'000),
                    forgedBomb = emptyObjects("set-state", 1'000'000);
        const int fixedCount = traffic.between(1, 200);
        // More claimants than the box holds senders, but where a controller cut short waits a round for
        // each one's turn.
        const int claimants =
            newcomer == Newcomer::cutShort ? traffic.between(0, 3) : traffic.between(64, 100);
        std::vector<std::unique_ptr<PeerSocket>> fixed;
        for (int index = 0; index < fixedCount + claimants; ++index) {
            fixed.push_back(std::make_unique<PeerSocket>(
                ("127.1." + std::to_string(index / 250) + "." + std::to_string(1 + index % 250)).c_str()));
            if (index >= fixedCount)
                fixed.back()->send(costly, addressOf(*endpoint)); // cut short where its share ends
            else if (traffic.between(0, 1))
                route.handle(
                    {"POST", "set-state", "application/json", "[]", fixed.back()->address().ipv4String()});
        }
        // The fixed addresses repeat every half second, as the controller does: a claimant decoded
        // unread claims again.
        auto repeatAll = [&] {
            for (std::size_t index = 0; index < fixed.size(); ++index)
                if (!sent(*fixed[index], int(index) < fixedCount ? foreign : costly))
                    return false;
            return true;
        };
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(repeatAll());
            ASSERT_TRUE(settled());
            main.clock.advance(500ms);
        }
        PeerSocket owing("127.0.2.4"), unheard("127.0.2.5");
        route.handle(
            {"POST", "set-state", "application/json", jsonText(state(1)), owing.address().ipv4String()});
        // Cut short, a show's composition of some 3.5 MiB of work, past a stranger's share: it needs the
        // turn.
        const Bytes composition = compositionDatagram(newcomer == Newcomer::cutShort ? 235 : 5,
                                                      newcomer == Newcomer::restarted ? 8 : 7);
        if (newcomer == Newcomer::cutShort)
            controller->send(composition, addressOf(*endpoint));
        ASSERT_TRUE(settled());
        ASSERT_EQ(std::ranges::count(slidesTaken(), compositionSlide), 0);
        server.states.clear();
        // A refusal is logged once a period: the holder's line below is the next period's first. The
        // route logs its first of the period now, so that its lines while the log is held are counted,
        // not written.
        main.clock.advance(1s);
        route.handle({"POST", "set-state", "application/json", "[{\"ids\":", "127.0.2.3"});

        HeldLog log;
        PeerSocket holder("127.0.2.2");
        holder.send(bytesOf("Gtandrel set-state [{\"ids\":"), addressOf(*endpoint));
        ASSERT_TRUE(log.holdsAThread());
        // Its first two pushes anywhere among the strangers' traffic, its third after it.
        const int messages = traffic.between(50, 400);
        const std::array<int, 3> pushes{traffic.between(0, messages), traffic.between(0, messages),
                                        messages + 1};
        ASSERT_TRUE(repeatAll());
        // Senders turned away from the full box, remembered in advance of the newcomer.
        const Bytes once =
            datagramBytes("set-state", GTandrelCoder::json, bytesOf(jsonText(state(freshOnce))));
        for (int sender = traffic.between(500, 1500); sender > 0; --sender)
            ASSERT_TRUE(sent(*fresh(), once));
        for (int message = 0; message <= pushes.back(); ++message) {
            ASSERT_TRUE(allRead());
            for (int push : pushes)
                if (push == message)
                    controller->send(composition, addressOf(*endpoint));
            switch (traffic.between(0, 9)) {
            case 0:
                fresh()->send(traffic.between(0, 1) ? costly : foreign, addressOf(*endpoint));
                break;
            case 9: {
                auto copier = fresh();
                const Bytes& copied = traffic.between(0, 1) ? costly : foreign;
                for (int copy = traffic.between(0, 1) ? 20 : 60; copy > 0; --copy)
                    ASSERT_TRUE(sent(*copier, copied));
                break;
            }
            case 1: {
                auto twice = fresh();
                const Bytes& repeated = traffic.between(0, 1) ? costly : foreign;
                twice->send(repeated, addressOf(*endpoint));
                twice->send(repeated, addressOf(*endpoint));
                break;
            }
            case 2:
            case 3:
                fixed[std::size_t(traffic.between(0, int(fixed.size()) - 1))]->send(traffic.datagram(),
                                                                                    addressOf(*endpoint));
                break;
            case 4: // a stamp forged far ahead
                fixed[std::size_t(traffic.between(0, int(fixed.size()) - 1))]->send(
                    "set-state", state(666, 1e15, 666), addressOf(*endpoint));
                break;
            case 5: // notices
                fresh()->send(traffic.datagram(), addressOf(*endpoint));
                break;
            case 6:
                traffic.post(
                    route,
                    fixed[std::size_t(traffic.between(0, int(fixed.size()) - 1))]->address().ipv4String());
                break;
            case 7: // a bomb forged from the followed controller's address and port
                if (oldPort)
                    oldPort->send(forgedBomb, addressOf(*endpoint));
                break;
            default:
                owing.send("set-state", state(owingALittle), addressOf(*endpoint));
                unheard.send("set-state", state(neverHeard), addressOf(*endpoint));
            }
        }
        fresh()->send("set-state", state(freshOnce), addressOf(*endpoint));
        auto twice = fresh();
        twice->send("set-state", state(freshTwice), addressOf(*endpoint));
        twice->send("set-state", state(freshTwice), addressOf(*endpoint));
        for (int copies : {20, 60}) {
            auto copier = fresh();
            for (int copy = 0; copy < copies; ++copy) {
                copier->send("set-state", state(freshCopies), addressOf(*endpoint));
                ASSERT_TRUE(allRead());
            }
        }
        for (int again = 0; again < 4; ++again)
            unheard.send("set-state", state(neverHeard), addressOf(*endpoint));
        // Once a datagram sent after it has been read, all of it waits to be decoded.
        controller->send(bytesOf("not a gateway datagram"), addressOf(*endpoint));
        ASSERT_TRUE(allRead());
        log.release();

        // Round after round, once what waits is decoded, the controller re-pushes, 0.5 s apart, and a
        // claimant's turn is forgiven within a round: one for each claimant that may go before it.
        int rounds = 0;
        const std::chrono::nanoseconds round =
            newcomer == Newcomer::cutShort ? std::chrono::nanoseconds(StrangersWork::turnForgivenIn) : 500ms;
        for (;; ++rounds) {
            ASSERT_TRUE(settled());
            if (std::ranges::count(slidesTaken(), compositionSlide) > 0 || rounds > claimants)
                break;
            // Each push is read and taken from the box before the clock moves on, as a controller's
            // pushes half a second apart are: sent unread, a starved reader took a round's pushes in
            // one burst at its end (or the socket dropped them past its buffer), a controller silent
            // for the round whose claim was rightly forgotten.
            for (auto waited = 0ns; waited < round; waited += 500ms) {
                main.clock.advance(500ms);
                ASSERT_TRUE(sent(*controller, composition));
                ASSERT_TRUE(eventually([&] { return endpoint->statesWaiting() == 0u; }));
            }
        }
        setLogSink(previous);
        const auto taken = slidesTaken();
        const auto at = std::ranges::find(taken, compositionSlide);
        ASSERT_NE(at, taken.end()) << "seed " << seed << ": not within " << rounds << " rounds";
        const std::vector<std::int64_t> before(taken.begin(), at);
        const std::string said = "seed " + std::to_string(seed) + ": " + ::testing::PrintToString(before);
        // Cut short, it waits rounds for the turn, and what waits meanwhile is decoded.
        if (newcomer == Newcomer::cutShort)
            return;
        EXPECT_EQ(rounds, 0) << said << ": decoded once the decoder was let go";
        for (std::int64_t after : {freshOnce, freshTwice, freshCopies, owingALittle})
            EXPECT_EQ(std::ranges::count(before, after), 0) << said;
        EXPECT_LE(std::ranges::count(before, neverHeard), 1) << said;
    }
};

TEST_F(HostileMixTest, ALateControllersCompositionIsDecodedWithinTheBound) {
    if (const auto seed = seedOfThisRun(11))
        expectCompositionWithinTheBound(*seed, Newcomer::late);
}

TEST_F(HostileMixTest, AControllerRestartedOnAnotherPortHasItsCompositionDecodedWithinTheBound) {
    if (const auto seed = seedOfThisRun(12))
        expectCompositionWithinTheBound(*seed, Newcomer::restarted);
}

TEST_F(HostileMixTest, AControllerCutShortHasItsCompositionDecodedWithinTheBound) {
    if (const auto seed = seedOfThisRun(13))
        expectCompositionWithinTheBound(*seed, Newcomer::cutShort);
}

TEST_F(HostileInvariantTest, TheControllerNotFollowedYetIsDecodedNext) {
    if (const auto seed = seedOfThisRun(1))
        expectControllerFirst(*seed, Opening::notFollowed);
}

TEST_F(HostileInvariantTest, TheFollowedControllerIsDecodedNext) {
    if (const auto seed = seedOfThisRun(2))
        expectControllerFirst(*seed, Opening::followed);
}

TEST_F(HostileInvariantTest, TheControllerNotFollowedYetIsDecodedNextAmidFreshSources) {
    if (const auto seed = seedOfThisRun(6))
        expectControllerFirst(*seed, Opening::amidFreshSources);
}

TEST_F(HostileInvariantTest, AControllerStartingAfterStrangersSpentTheirShareHasItsCompositionDecoded) {
    if (const auto seed = seedOfThisRun(3))
        expectControllerFirst(*seed, Opening::composition);
}

TEST_F(HostileInvariantTest, AControllerRestartedOnAnotherPortHasItsCompositionDecoded) {
    if (const auto seed = seedOfThisRun(4))
        expectControllerFirst(*seed, Opening::restarted);
}

TEST_F(HostileInvariantTest, AControllerTakingOverFromAnotherHostHasItsCompositionDecoded) {
    if (const auto seed = seedOfThisRun(5))
        expectControllerFirst(*seed, Opening::takenOver);
}

} // namespace
} // namespace tandrel::testing

// A player's gateway endpoint receiving one costly datagram a second while a controller scans it
// every 10 ms: the peak resident memory of the process while the datagrams arrive, and how long
// the scans wait for their answers (median, 99th percentile, slowest). Two kinds of datagram,
// each a valid message:
// - a "state-update" (xz, one datagram) naming 160 000 screens the player does not have,
//   beside its own one;
// - a "state-update" (xz, a few hundred bytes) holding a binary property list whose shared objects
//   read as ten million nodes;
// - a "state-update" (xz, one datagram) of the player's own screen holding 250 000 empty items,
//   followed at once by a genuine state: how long that one waits to be applied (goal: within one
//   scan period).
// and, over the gateway's HTTP route, four posts at once each second of a "state-update" of 7.6 MB
// of JSON naming screens the player does not have; and a hostile trickle: four senders each
// sending eight datagrams a second (about 26 KB/s) of a "set-state" (xz, 3 KB) of seven million
// empty objects and posting it once a second, while a genuine state arrives each second: how long
// each waits, the memory held at the end, and how long a genuine state waits once it is over.
// Memory and latency must stay near those of a player receiving nothing but the scans.
#include "GatewayEndpointFixture.h"
#include "GatewaySamples.h"
#include "SmokeSize.h"
#include "gateway/GatewayHTTPHandler.h"
#include "gateway/compression/Compression.h"
#include "media/http/HTTPServer.h"
#include "support/ExpandingPlist.h"
#include "support/ManualMainQueue.h"
#include "support/RawHTTPClient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tandrel {
namespace {

using testing::PeerSocket;
using Clock = std::chrono::steady_clock;

// Seconds of costly datagrams, one or more a second.
const int datagramsSent = bench::smokeSize(8, 1);
constexpr auto scanInterval = std::chrono::milliseconds(10);

class OneScreenPlayer final : public GTandrelServerDelegate {
public:
    IdentifierMap<GScreenInfo> localScreens() override {
        return {{"Mac", GScreenInfo{.number = 1, .local = true, .name = "Mac"}}};
    }
    void resetCoalescedPlaybackState() override {}
    bool receiveState(GScreenState, const std::string&, bool, const std::optional<Recipient>&) override {
        ++states;
        return true;
    }
    void applyCoalescedPlaybackState() override {}
    void setSubscriberCount(std::size_t) override {}
    int states = 0;
};

// A size the kernel gives for this process ("VmHWM:", the peak resident; "VmRSS:", the resident).
double statusMegabytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field))
            return std::stod(line.substr(field.size())) / 1024;
    return 0;
}

void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// What arrives each second: a datagram, or posts of one body at once.
struct Costly {
    Bytes datagram;
    std::string postBody;
    int posts = 0;
    bool followedByGenuineState = false;
    // Senders of the datagrams and posts, each from an address of its own, and datagrams each
    // sends a second.
    int senders = 1;
    int perSecond = 1;
    std::string postType = "application/json";
    // States the costly message itself brings, which the count of states applied includes.
    int costlyStates = 1;
};

// Posts `body` from `source`, answered or not.
void postFrom(const std::string& source, std::uint16_t port, const std::string& type,
              const std::string& body) {
    RawHTTPConnection connection("127.0.0.1", port, source);
    if (connection.connected() &&
        connection.send("POST /Gtandrel/set-state HTTP/1.1\r\nConnection: close\r\nHost: 127.0.0.1\r\n"
                        "Content-Type: " +
                        type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body))
        connection.receive();
}

Costly manyForeignScreens() {
    GScreenState mine;
    mine.slideNumber = 1;
    const std::string text = samples::manyScreensStateUpdate(160'000, "Mac", mine);
    return {datagramBytes("state-update", GTandrelCoder::jsonLZMA,
                          compress(CompressionAlgorithm::lzma, Bytes(text.begin(), text.end())))};
}

Costly sharedObjects() {
    const Bytes list = testing::expandingBinaryPlist("Mac", 160'000, 64);
    return {datagramBytes("state-update", GTandrelCoder::plistLZMA,
                          compress(CompressionAlgorithm::lzma, Bytes(list.begin() + 6, list.end())))};
}

Costly manyOwnItems() {
    std::string text = R"({"Mac":{"compstate":{"items":[{})";
    for (int item = 1; item < 250'000; ++item)
        text += ",{}";
    text += "]}}}";
    Costly costly{datagramBytes("state-update", GTandrelCoder::jsonLZMA,
                                compress(CompressionAlgorithm::lzma, Bytes(text.begin(), text.end())))};
    costly.followedByGenuineState = true;
    return costly;
}

Costly hostileTrickle() {
    std::string text = "[{}";
    for (int object = 1; object < 7'000'000; ++object)
        text += ",{}";
    text += "]";
    const Bytes payload = compress(CompressionAlgorithm::lzma, Bytes(text.begin(), text.end()));
    Costly costly{datagramBytes("set-state", GTandrelCoder::jsonLZMA, payload),
                  std::string(payload.begin(), payload.end()), 1};
    costly.followedByGenuineState = true;
    costly.senders = 4;
    costly.perSecond = 8;
    costly.costlyStates = 0;
    costly.postType = "application/x-json+lzma";
    return costly;
}

Costly fourLargePosts() {
    GScreenState mine;
    mine.slideNumber = 1;
    return {{}, samples::manyScreensStateUpdate(225'000, "Mac", mine), 4};
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

void BM_CostlyDatagramsAgainstAPlayer(benchmark::State& state, Costly (*make)()) {
    const Costly costly = make();
    testing::LoopbackGateway gateway;
    GTandrelConfiguration configuration = gateway.configuration();
    configuration.limits.replies.perSourcePerSecond = 1'000;
    auto endpoint = gateway.makeEndpoint(configuration);
    OneScreenPlayer player;
    endpoint->setServerDelegate(&player);
    endpoint->setLocalPlayers({"Mac"});
    const Recipient to = *endpoint->localAddress();
    GatewayHTTPRoute route;
    route.setGateway(endpoint.get());
    HTTPRouter router;
    router.add(gatewayHTTPRoutePattern, gatewayHTTPHandler(route));
    HTTPServer server(std::move(router));
    const std::uint16_t httpPort = server.listen("127.0.0.1", 0);
    std::vector<std::future<void>> posts;
    PeerSocket controller;
    std::vector<std::unique_ptr<PeerSocket>> attackers;
    std::vector<std::string> attackerAddresses;
    for (int sender = 0; sender < costly.senders; ++sender) {
        attackerAddresses.push_back("127.0.0." + std::to_string(2 + sender));
        attackers.push_back(std::make_unique<PeerSocket>(attackerAddresses.back().c_str()));
    }
    const std::string scanText = "Gtandrel scan ";
    const Bytes scan(scanText.begin(), scanText.end());

    const std::string genuineText = R"(Gtandrel state-update {"Mac":{"slideNumber":2}})";
    const Bytes genuine(genuineText.begin(), genuineText.end());

    // The host clock the endpoint reads keeps pace with the real one, so that what it times
    // (replies per second, senders forgiven over a minute) runs as it would in a player.
    auto lastTurn = Clock::now();
    auto turnMainQueue = [&] {
        const auto now = Clock::now();
        gateway.main.clock.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(now - lastTurn));
        lastTurn = now;
        gateway.main.queue.runOneTurn();
    };

    std::vector<double> latencies, genuineWaits;
    double peak = 0, resident = 0, genuineAfter = 0;
    for (auto _ : state) {
        resetPeakResident();
        const auto start = Clock::now();
        int sent = 0;
        // The state count that shows the last genuine state applied, and when it was sent.
        std::optional<std::pair<int, Clock::time_point>> genuinePending;
        auto noteGenuineApplied = [&] {
            if (genuinePending && player.states >= genuinePending->first) {
                genuineWaits.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - genuinePending->second).count());
                genuinePending.reset();
            }
        };
        const int rounds = datagramsSent * costly.perSecond;
        const auto roundInterval = std::chrono::milliseconds(1000 / costly.perSecond);
        while (sent < rounds || Clock::now() - start < std::chrono::seconds(datagramsSent)) {
            if (sent < rounds && Clock::now() - start >= roundInterval * sent) {
                if (!costly.datagram.empty())
                    for (const auto& attacker : attackers)
                        attacker->send(costly.datagram, to);
                const bool newSecond = sent % costly.perSecond == 0;
                if (costly.followedByGenuineState && newSecond) {
                    controller.send(genuine, to);
                    if (!genuinePending)
                        genuinePending.emplace(player.states + costly.costlyStates + 1, Clock::now());
                }
                for (int post = 0; newSecond && post < costly.posts; ++post)
                    for (int sender = 0; sender < (costly.senders > 1 ? costly.senders : 1); ++sender)
                        posts.push_back(std::async(std::launch::async, [&, sender] {
                            if (costly.senders > 1)
                                postFrom(attackerAddresses[std::size_t(sender)], httpPort, costly.postType,
                                         costly.postBody);
                            else
                                rawHTTPRequest(httpPort, "POST", "/Gtandrel/state-update",
                                               "Content-Type: application/json\r\n", costly.postBody);
                        }));
                ++sent;
            }
            const auto asked = Clock::now();
            controller.send(scan, to);
            bool answered = false;
            while (!answered && Clock::now() - asked < std::chrono::seconds(10)) {
                turnMainQueue();
                noteGenuineApplied();
                answered = controller.receiveNow().has_value();
                if (!answered)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
            std::this_thread::sleep_until(asked + scanInterval);
        }
        for (auto& post : posts)
            post.wait();
        peak = statusMegabytes("VmHWM:");
        if (costly.followedByGenuineState) {
            // Once the trickle is over: how soon the next genuine state is applied.
            const int wanted = player.states + 1;
            const auto asked = Clock::now();
            controller.send(genuine, to);
            while (player.states < wanted && Clock::now() - asked < std::chrono::seconds(120)) {
                turnMainQueue();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            genuineAfter = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
        }
        resident = statusMegabytes("VmRSS:");
    }
    route.setGateway(nullptr);
    state.counters["rss_peak_MB"] = peak;
    state.counters["scan_median_ms"] = percentile(latencies, 0.5);
    state.counters["scan_p99_ms"] = percentile(latencies, 0.99);
    state.counters["scan_max_ms"] = percentile(latencies, 1.0);
    state.counters["bytes_each"] = double(costly.datagram.size() + costly.postBody.size());
    state.counters["states_applied"] = player.states;
    state.counters["rss_end_MB"] = resident;
    if (costly.followedByGenuineState) {
        state.counters["genuine_state_max_ms"] = percentile(genuineWaits, 1.0);
        state.counters["genuine_after_ms"] = genuineAfter;
    }
}

Costly scansOnly() {
    return {};
}

BENCHMARK_CAPTURE(BM_CostlyDatagramsAgainstAPlayer, nothingButScans, scansOnly)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_CostlyDatagramsAgainstAPlayer, manyForeignScreens, manyForeignScreens)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_CostlyDatagramsAgainstAPlayer, sharedObjects, sharedObjects)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_CostlyDatagramsAgainstAPlayer, manyOwnItems, manyOwnItems)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_CostlyDatagramsAgainstAPlayer, hostileTrickle, hostileTrickle)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_CostlyDatagramsAgainstAPlayer, fourLargePosts, fourLargePosts)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace tandrel

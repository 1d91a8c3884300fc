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
// of JSON naming screens the player does not have.
// Memory and latency must stay near those of a player receiving nothing but the scans.
#include "GatewayEndpointFixture.h"
#include "GatewaySamples.h"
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
#include <thread>
#include <vector>

namespace tandrel {
namespace {

using testing::PeerSocket;
using Clock = std::chrono::steady_clock;

constexpr int datagramsSent = 8;
constexpr auto scanInterval = std::chrono::milliseconds(10);

class OneScreenPlayer final : public GTandrelServerDelegate {
public:
    IdentifierMap<GScreenInfo> localScreens() override {
        return {{"Mac", GScreenInfo{.number = 1, .local = true, .name = "Mac"}}};
    }
    void resetCoalescedPlaybackState() override {}
    void receiveState(GScreenState, const std::string&, bool) override { ++states; }
    void applyCoalescedPlaybackState() override {}
    void setSubscriberCount(std::size_t) override {}
    int states = 0;
};

double peakResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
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
};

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
    FakeMainThread main;
    UserDefaults defaults;
    NotificationCenter center;
    PlaybackEnvironment environment{defaults, center};
    Purgatory purgatory;
    GTandrelConfiguration configuration;
    configuration.localPort = 0;
    configuration.bindAddress = "127.0.0.1";
    configuration.broadcastAddress = "127.0.0.1";
    configuration.sending = SendQueue::Mode::callingThread;
    configuration.limits.replies.perSourcePerSecond = 1'000;
    GTandrelServices services;
    services.mainQueue = &main.queue;
    services.defaults = &defaults;
    services.environment = &environment;
    services.purgatory = &purgatory;
    auto endpoint = GTandrel::create(configuration, services);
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
    PeerSocket controller, attacker("127.0.0.2");
    const std::string scanText = "Gtandrel scan ";
    const Bytes scan(scanText.begin(), scanText.end());

    const std::string genuineText = R"(Gtandrel state-update {"Mac":{"slideNumber":2}})";
    const Bytes genuine(genuineText.begin(), genuineText.end());

    std::vector<double> latencies, genuineWaits;
    double peak = 0;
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
        while (sent < datagramsSent || Clock::now() - start < std::chrono::seconds(datagramsSent)) {
            if (sent < datagramsSent && Clock::now() - start >= std::chrono::seconds(sent)) {
                if (!costly.datagram.empty())
                    attacker.send(costly.datagram, to);
                if (costly.followedByGenuineState) {
                    controller.send(genuine, to);
                    genuinePending.emplace(player.states + 2, Clock::now());
                }
                for (int post = 0; post < costly.posts; ++post)
                    posts.push_back(std::async(std::launch::async, [&] {
                        rawHTTPRequest(httpPort, "POST", "/Gtandrel/state-update",
                                       "Content-Type: application/json\r\n", costly.postBody);
                    }));
                ++sent;
            }
            const auto asked = Clock::now();
            controller.send(scan, to);
            bool answered = false;
            while (!answered && Clock::now() - asked < std::chrono::seconds(10)) {
                main.clock.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(scanInterval));
                main.queue.runOneTurn();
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
        peak = peakResidentMegabytes();
    }
    route.setGateway(nullptr);
    state.counters["rss_peak_MB"] = peak;
    state.counters["scan_median_ms"] = percentile(latencies, 0.5);
    state.counters["scan_p99_ms"] = percentile(latencies, 0.99);
    state.counters["scan_max_ms"] = percentile(latencies, 1.0);
    state.counters["bytes_each"] = double(costly.datagram.size() + costly.postBody.size());
    state.counters["states_applied"] = player.states;
    if (costly.followedByGenuineState)
        state.counters["genuine_state_max_ms"] = percentile(genuineWaits, 1.0);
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
BENCHMARK_CAPTURE(BM_CostlyDatagramsAgainstAPlayer, fourLargePosts, fourLargePosts)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace tandrel

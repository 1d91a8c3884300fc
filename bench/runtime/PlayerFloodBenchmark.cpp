// A controller's flood of "state-update"s at 100,000 a second against the real headless player
// program over loopback: the player's resident memory before, during (once a second) and after
// the flood, and the time from the flood's end until the next valid state shows in its
// announcements. Memory must stay bounded and the player must answer afterwards.
#include "GatewayEndpointFixture.h"
#include "SmokeSize.h"
#include "gateway/wire/Datagram.h"
#include "gateway/wire/GTandrelCoder.h"
#include "gateway/wire/GTandrelMessage.h"
#include "model/foundation/coding/Coding.h"
#include "support/ControllerStamps.h"

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

namespace tandrel {
namespace {

using testing::PeerSocket;
using Clock = std::chrono::steady_clock;

constexpr double statesPerSecond = 100000;
const int floodSeconds = bench::smokeSize(5, 1);

// Reads the VmRSS line, which is in kB, and divides by 1024 to give MB. For example, "VmRSS:
// 204800 kB" gives 200. It returns 0 when the line or the file is missing, for instance once the
// process has gone.
double residentMegabytes(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    return 0;
}

// This process's stamps, as its one controller's.
double nextStamp() {
    // A single stamp sequence for the whole process, so the first state, every flood state and the
    // final state share one rising seqclock.
    static ControllerStamps stamps;
    return stamps.next();
}

// The `number`th state of the flood, stamped with the controller's realm and `stamp`.
Bytes floodDatagram(long number, double stamp) {
    // snprintf returns the length it would have written. The min cuts a longer text to what fits
    // in the buffer, leaving out the terminating NUL. For example, number 10 gives slideNumber 10
    // % 3 + 1 = 2 and seek 10 % 7 = 3.
    char payload[160];
    const int length = std::snprintf(
        payload, sizeof payload, R"({"Mac":{"slideNumber":%ld,"seek":%ld,"seqrealm":4242,"seqclock":%.3f}})",
        number % 3 + 1, number % 7, stamp);
    return datagramBytes("state-update", GTandrelCoder::json,
                         Bytes(payload, payload + std::min<int>(length, sizeof payload - 1)));
}

// Waits (bounded) for an announcement of the player "Mac" that satisfies `wanted`.
bool announces(const PeerSocket& controller, const std::function<bool(const GScreenInfo&)>& wanted,
               std::chrono::seconds limit) {
    // Polls every 5 ms until the deadline. Drained messages that don't match are discarded, not
    // kept for a later call.
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        for (const auto& message : controller.drain()) {
            const auto* ann = std::get_if<GTandrelMessage::Ann>(&message.payload);
            if (ann && ann->node.screens.contains("Mac") && wanted(ann->node.screens.at("Mac")))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool announcesSlide(const PeerSocket& controller, std::int64_t index, std::chrono::seconds limit) {
    return announces(
        controller, [index](const GScreenInfo& screen) { return screen.slideNumber == index; }, limit);
}

void BM_FloodOfStatesAgainstThePlayerProgram(benchmark::State& state) {
    const auto home =
        std::filesystem::temp_directory_path() / ("tandrel-flood-" + std::to_string(::getpid()));
    PeerSocket controller;
    // Derived from the pid so that parallel runs pick different ports, in the range 41000 to
    // 49999.
    const std::uint16_t playerPort = std::uint16_t(41000 + ::getpid() % 9000);
    QProcess player;
    // Its destructor runs on every return, including the SkipWithError paths. It asks the player
    // to end, kills it after 20 s, then removes the home folder. It is declared after player, so
    // it is destroyed before the QProcess is.
    struct Stop {
        QProcess& player;
        std::filesystem::path home;
        ~Stop() {
            player.terminate();
            if (!player.waitForFinished(20000))
                player.kill();
            player.waitForFinished(5000);
            std::filesystem::remove_all(home);
        }
    } stop{player, home};
    auto environment = QProcessEnvironment::systemEnvironment();
    const auto root = QString::fromStdString(home.string());
    // HOME and both XDG folders point into the per-run folder, so the player's settings and cache
    // live there and are deleted with it.
    environment.insert("HOME", root);
    environment.insert("XDG_CACHE_HOME", root + "/cache");
    environment.insert("XDG_CONFIG_HOME", root + "/config");
    player.setProcessEnvironment(environment);
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player.start(TANDREL_PLAYER, {"--headless", "-remoteControlEnabled", "YES", "-PlayerPort",
                                  QString::number(playerPort), "-GatewayBroadcastAddress", "127.0.0.1",
                                  "-ControllerGatewayPort", QString::number(controller.address().port())});
    if (!player.waitForStarted(10000)) {
        state.SkipWithError("the player did not start");
        return;
    }
    const Recipient to("127.0.0.1", playerPort);
    // Any announcement at all shows that the player's gateway is up and knows the controller's
    // port.
    if (!announces(
            controller, [](const GScreenInfo&) { return true; }, std::chrono::seconds(20))) {
        state.SkipWithError("the player does not announce itself");
        return;
    }
    GSubInfo sub;
    sub.mediaBase = "http:///media/";
    sub.mediaTime = 1000;
    controller.send("sub", toTree(sub), to);
    // Three slides without media, so that every state of the flood moves the player.
    GScreenState first;
    first.compstate.emplace();
    first.compstate->items.emplace();
    first.compstate->slide.emplace();
    for (const char* slide : {"S1", "S2", "S3"}) {
        first.compstate->items->insert(ItemID{slide, std::nullopt});
        SlideState named;
        named.name = slide;
        (*first.compstate->slide)[slide] = named;
    }
    first.slideNumber = 1;
    // Same realm as the flood datagrams, so every later state continues this sequence instead of
    // starting a new one.
    first.seqrealm = 4242;
    first.seqclock = nextStamp();
    controller.send("state-update", toTree(ScreenStates{{"Mac", first}}), to);
    // The state asks for slideNumber 1, but announcements count slides from 0, so 1 is awaited
    // here as 0.
    if (!announcesSlide(controller, 0, std::chrono::seconds(20))) {
        state.SkipWithError("the player does not show the first slide");
        return;
    }
    // Lets the player settle before the baseline sample; with smoke sizes there is no wait.
    std::this_thread::sleep_for(bench::smokeSize(std::chrono::seconds(2), std::chrono::seconds(0)));
    const double before = residentMegabytes(player.processId());
    double peak = before;
    std::vector<double> duringFlood;
    long sent = 0;
    double recovery = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto nextSample = start + std::chrono::seconds(1);
        for (;;) {
            const auto now = Clock::now();
            const double elapsed = std::chrono::duration<double>(now - start).count();
            if (elapsed >= floodSeconds)
                break;
            // Sends the backlog so the total tracks elapsed time times the rate. For example, at
            // 0.25 s due is 25,000, and sending continues until sent reaches that. The outer loop
            // spins without sleeping.
            for (const long due = long(elapsed * statesPerSecond); sent < due; ++sent)
                controller.send(floodDatagram(sent, nextStamp()), to);
            // One memory sample per second of flood. The next sample time advances from the
            // schedule, not from now.
            if (now >= nextSample) {
                duringFlood.push_back(residentMegabytes(player.processId()));
                peak = std::max(peak, duringFlood.back());
                nextSample += std::chrono::seconds(1);
            }
        }
        // Discards the announcements made during the flood, so the wait below sees only later
        // ones.
        controller.drain();
        const auto ended = Clock::now();
        // Slide 2 is asked for last; the flood never asks for it with slide number 2 at seek 5.
        controller.send("state-update",
                        Json::parse(R"({"Mac":{"seqrealm":4242,"seqclock":)" + std::to_string(nextStamp()) +
                                    R"(,"slideNumber":2}})"),
                        to);
        // Slide number 2, counted from 0 in announcements, is index 1.
        if (!announcesSlide(controller, 1, std::chrono::seconds(30))) {
            state.SkipWithError("the player did not apply the state after the flood");
            break;
        }
        // Measured from the end of the flood, so it includes sending the final state.
        recovery = std::chrono::duration<double>(Clock::now() - ended).count();
    }
    // Gives the player time to release flood memory before the after sample; with smoke sizes
    // there is no wait.
    std::this_thread::sleep_for(bench::smokeSize(std::chrono::seconds(3), std::chrono::seconds(0)));
    const double after = residentMegabytes(player.processId());

    state.counters["states_sent"] = double(sent);
    // Divided by the nominal floodSeconds, not by the measured duration.
    state.counters["states_per_s"] = double(sent) / floodSeconds;
    state.counters["rss_before_MB"] = before;
    state.counters["rss_peak_MB"] = peak;
    state.counters["rss_after_MB"] = after;
    state.counters["next_state_shown_s"] = recovery;
    std::cout << "resident memory during the flood (MB, once a second):";
    for (double megabytes : duringFlood)
        std::cout << ' ' << megabytes;
    std::cout << '\n';
}

BENCHMARK(BM_FloodOfStatesAgainstThePlayerProgram)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace tandrel

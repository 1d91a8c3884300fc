// Reloads of a live stream, as a looping layer makes them: each reload queues the stream three times
// in a fresh queue player with its sound, and waits for the first picture and the first sound.
// Makes (with the ffmpeg program) a live MPEG-TS of pictures and sound, serves it over HTTP from a
// loopback host that counts its connections, and prints for a host that streams and for one that
// refuses every client: the connections each reload made, and the time to the first picture (the
// median and the slowest); then for the same bytes as a clip on a file host, and for such a host
// breaking off inside the clip's first packets. Then the same stream over RTSP, RTMP, SRT, UDP and
// RTP (the sources of support/ProtocolSources.h, those this FFmpeg reads): the connections and
// sessions each reload made where the source's side counts them, and the reloads whose pictures
// and sound both came.
//
// usage: stream_reload_benchmark [reloads, default 20] [reloads of each other protocol, default 5]
#include "SmokeSize.h"
#include "engine/av/AudioTrack.h"
#include "engine/av/NullAudioSink.h"
#include "engine/av/QueuePlayer.h"
#include "engine/av/VideoOutput.h"
#include "support/LiveStreamHost.h"
#include "support/ManualMainQueue.h"
#include "support/ProtocolSources.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>
#include <vector>

using namespace tandrel;
using Clock = std::chrono::steady_clock;

namespace {

struct Reload {
    int connections = 0;
    double firstPicture = 0;
};

// Turns the main queue until `done`, or for at most 20 s; false then.
template <class Done> bool turnUntil(ManualMainQueue& queue, Done done) {
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        if (queue.runOneTurn() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Reload reloadOnce(FakeMainThread& main, testing::LiveStreamHost& host, bool refusing) {
    const int before = host.connections();
    const auto start = Clock::now();
    Reload reload;
    {
        av::QueuePlayer player(std::make_unique<av::NullAudioSink>(av::AudioFormat{48000, 2}));
        std::shared_ptr<av::VideoOutput> output;
        for (int i = 0; i < 3; ++i) {
            auto item = std::make_shared<av::PlayerItem>(host.url());
            if (!output) {
                output = std::make_shared<av::VideoOutput>(*item);
                item->addOutput(output);
            }
            player.insert(std::move(item), nullptr);
        }
        const auto settled = [&] {
            const av::PlayerItem* item = player.currentItem();
            if (refusing)
                return player.status() == av::QueuePlayer::Status::failed;
            return output->hasNewPicture(0) && item->sound() && item->sound()->bufferedFrames() > 0;
        };
        if (!turnUntil(main.queue, [&] {
                if (!refusing && reload.firstPicture == 0 && output->hasNewPicture(0))
                    reload.firstPicture = std::chrono::duration<double>(Clock::now() - start).count();
                return settled();
            }))
            std::cerr << "a reload did not settle\n";
    }
    // A decoder let go while it connects is counted once its connection comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    reload.connections = host.connections() - before;
    return reload;
}

void report(const char* what, std::vector<Reload> reloads, bool timed) {
    std::sort(reloads.begin(), reloads.end(),
              [](const Reload& a, const Reload& b) { return a.firstPicture < b.firstPicture; });
    int least = reloads.front().connections, most = least, total = 0;
    for (const Reload& reload : reloads) {
        least = std::min(least, reload.connections);
        most = std::max(most, reload.connections);
        total += reload.connections;
    }
    std::printf("%s: %zu reloads, connections per reload %d to %d (%.2f on average)", what, reloads.size(),
                least, most, double(total) / double(reloads.size()));
    if (timed)
        std::printf(", first picture %.3f s median, %.3f s slowest", reloads[reloads.size() / 2].firstPicture,
                    reloads.back().firstPicture);
    std::printf("\n");
}

// Reloads of `source`: the connections and sessions each made, and how many played pictures and sound.
void reloadProtocol(FakeMainThread& main, const std::string& protocol, testing::ProtocolSource& source,
                    int reloads) {
    int played = 0;
    std::vector<int> connections, sessions;
    for (int i = 0; i < reloads; ++i) {
        if (!source.ready()) {
            std::cerr << protocol << ": the source cannot be readied\n";
            return;
        }
        const auto connectionsBefore = source.connections();
        const auto sessionsBefore = source.sessions();
        {
            av::QueuePlayer player(std::make_unique<av::NullAudioSink>(av::AudioFormat{48000, 2}));
            auto item = std::make_shared<av::PlayerItem>(source.url());
            auto output = std::make_shared<av::VideoOutput>(*item);
            item->addOutput(output);
            player.insert(std::move(item), nullptr);
            source.asked();
            played += turnUntil(main.queue,
                                [&] {
                                    const av::PlayerItem* item = player.currentItem();
                                    return player.status() == av::QueuePlayer::Status::failed ||
                                           (output->hasNewPicture(0) && item->sound() &&
                                            item->sound()->bufferedFrames() > 0);
                                }) &&
                      player.status() != av::QueuePlayer::Status::failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (connectionsBefore)
            connections.push_back(*source.connections() - *connectionsBefore);
        if (sessionsBefore)
            sessions.push_back(*source.sessions() - *sessionsBefore);
    }
    const auto range = [](const char* what, const std::vector<int>& counts) {
        if (counts.empty())
            return;
        const auto [least, most] = std::minmax_element(counts.begin(), counts.end());
        std::printf(", %s per reload %d to %d", what, *least, *most);
    };
    std::printf("%s: %d reloads", protocol.c_str(), reloads);
    range("connections", connections);
    range("sessions", sessions);
    std::printf(", pictures and sound in %d\n", played);
}

} // namespace

int main(int argc, char** argv) {
    const int reloads = argc > 1 ? std::atoi(argv[1]) : bench::smokeSize(20, 2);
    const auto folder = std::filesystem::temp_directory_path() / "tandrel-stream-reload-bench";
    std::filesystem::create_directories(folder);
    const auto clip = folder / "live.ts";
    const std::string command =
        "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=s=640x360:r=25:d=60 -f lavfi -i "
        "sine=f=440:r=48000:d=60 -c:v mpeg2video -g 25 -c:a mp2 -f mpegts '" +
        clip.string() + "'";
    if (std::system(command.c_str()) != 0) {
        std::cerr << "ffmpeg cannot make the stream\n";
        return 1;
    }
    std::ifstream file(clip, std::ios::binary);
    testing::LiveStreamHost host(std::string(std::istreambuf_iterator<char>(file), {}), 60);
    if (!host.comeBack()) {
        std::cerr << "the host cannot listen\n";
        return 1;
    }
    FakeMainThread main;
    std::vector<Reload> streaming, refused;
    for (int i = 0; i < reloads; ++i)
        streaming.push_back(reloadOnce(main, host, false));
    host.answer(testing::LiveStreamHost::Answer::refuse);
    for (int i = 0; i < reloads; ++i)
        refused.push_back(reloadOnce(main, host, true));
    // The same bytes as a clip on a file host (each queued round opened ahead, as a clip's are), and
    // such a host breaking off inside the clip's first packets.
    std::vector<Reload> asFile, brokenOff;
    host.serveAsFile(true);
    host.answer(testing::LiveStreamHost::Answer::stream);
    for (int i = 0; i < reloads; ++i)
        asFile.push_back(reloadOnce(main, host, false));
    host.answer(testing::LiveStreamHost::Answer::drop, 376);
    for (int i = 0; i < reloads; ++i)
        brokenOff.push_back(reloadOnce(main, host, true));
    report("streaming", streaming, true);
    report("refusing", refused, false);
    report("a clip on a file host", asFile, true);
    report("a file host breaking off", brokenOff, false);
    const int protocolReloads = argc > 2 ? std::atoi(argv[2]) : bench::smokeSize(5, 1);
    std::ifstream bytes(clip, std::ios::binary);
    const std::string stream(std::istreambuf_iterator<char>(bytes), {});
    for (const std::string& protocol : testing::sourceProtocols())
        if (const auto source = testing::makeProtocolSource(protocol, clip, stream, 60))
            reloadProtocol(main, protocol, *source, protocolReloads);
        else
            std::printf("%s: this FFmpeg reads none\n", protocol.c_str());
    std::filesystem::remove_all(folder);
    return 0;
}

// Reading ahead over a stretch stamped off, as the item that plays a clip meets it: makes (with the
// ffmpeg program) a Matroska clip of ProRes 422 HQ pictures of noise (2160p by default, as large as a
// camera's), each its own cluster (the muxer starts one at every key picture), moves the clusters of
// the second from a third of the way in 20 s ahead (at 2160p well over 64 MiB), then
// prints, each the best of three fresh items: the time to the first picture from the start, the time
// to the picture a seek into the stamped stretch shows, the pictures handed out and how many of them
// did not follow on within a second from the one before (a stretch left where it was stamped), and
// the process's peak resident memory.
//
// usage: read_ahead_benchmark [seconds, default 6] [picture size, default 3840x2160]
#include "engine/av/PlayerItem.h"
#include "engine/av/VideoOutput.h"
#include "model/foundation/MainQueue.h"
#include "support/StampDamage.h"
#include "support/VideoClips.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace tandrel;
using Clock = std::chrono::steady_clock;

namespace {

// The items' news are not needed here: posted tasks are dropped.
class DroppingMainQueue final : public MainQueue {
public:
    void post(Task) override {}
    TimerHandle scheduleTimer(Seconds, Task) override { return {}; }
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

av::VideoPicturePointer pictureAt(av::VideoOutput& output, double time) {
    while (!output.waitUntilDecodedThrough(time, 1.0)) {
    }
    return output.hasNewPicture(time) ? output.copyPicture(time) : nullptr;
}

struct Round {
    double firstPicture = 0;
    double seekPicture = 0;
    int pictures = 0;
    int jumps = 0;
};

Round playOnce(const std::filesystem::path& clip, double seekTarget) {
    Round round;
    {
        av::PlayerItem item(clip.string());
        auto output = std::make_shared<av::VideoOutput>(item);
        item.addOutput(output);
        const auto start = Clock::now();
        item.activate();
        double time = 0;
        double previous = std::numeric_limits<double>::quiet_NaN();
        while (av::VideoPicturePointer picture = pictureAt(*output, time)) {
            if (round.pictures++ == 0)
                round.firstPicture = secondsSince(start);
            if (!std::isnan(previous) && std::abs(picture->time - previous) > 1.0)
                ++round.jumps;
            previous = picture->time;
            time = picture->time + picture->duration;
        }
    }
    av::PlayerItem item(clip.string());
    auto output = std::make_shared<av::VideoOutput>(item);
    item.addOutput(output);
    item.activate();
    const auto start = Clock::now();
    item.restart(seekTarget, av::PlayerItem::Direction::forward);
    pictureAt(*output, seekTarget);
    round.seekPicture = secondsSince(start);
    return round;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 6;
    const std::string size = argc > 2 ? argv[2] : "3840x2160";
    DroppingMainQueue mainQueue;
    setMainQueue(&mainQueue);
    const auto folder = std::filesystem::temp_directory_path() / "tandrel-read-ahead-bench";
    std::filesystem::create_directories(folder);
    const auto clip = folder / "stamped.mkv";
    const std::string command =
        "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=s=" + size + ":r=25:d=" + std::to_string(seconds) +
        ",noise=alls=100:allf=t+u -c:v prores_ks -profile:v 3 -output_ts_offset 100 '" + clip.string() + "'";
    if (std::system(command.c_str()) != 0) {
        std::cerr << "ffmpeg cannot make the clip\n";
        return 1;
    }
    // The clusters of the second from a third of the way in, in milliseconds from the clip's start.
    const auto from = std::uint64_t(std::llround(seconds / 3 * 1000));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> moves;
    for (const std::uint64_t time : matroskaClusterTimes(clip))
        if (time >= 100000 + from && time < 100000 + from + 1000)
            moves.emplace_back(time, time + 20000);
    if (moves.empty() || !setMatroskaClusterTimes(clip, moves)) {
        std::cerr << "the clip has no clusters a third of the way in to move\n";
        return 1;
    }
    const double stretchFrom = (double(moves.front().first) - 100000) / 1000;
    std::cout << size << " ProRes 422 HQ of noise, " << seconds << " s, "
              << std::filesystem::file_size(clip) / (1 << 20) << " MiB, the " << moves.size()
              << " clusters from " << stretchFrom << " s moved 20 s ahead\n";
    Round best{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    for (int round = 0; round < 3; ++round) {
        const Round played = playOnce(clip, stretchFrom + 0.5);
        best.firstPicture = std::min(best.firstPicture, played.firstPicture);
        best.seekPicture = std::min(best.seekPicture, played.seekPicture);
        best.pictures = played.pictures;
        best.jumps = played.jumps;
    }
    std::printf(
        "first picture %.3f s, seek into the stretch %.3f s, %d pictures, %d pictures off by over 1 s, "
        "peak resident %ld MiB\n",
        best.firstPicture, best.seekPicture, best.pictures, best.jumps, peakResidentMiB());
    std::filesystem::remove_all(folder);
    setMainQueue(nullptr);
    return 0;
}

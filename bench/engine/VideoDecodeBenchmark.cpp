// Video decoding through the queue player's items, against the ffmpeg program on the same files.
// Makes 1080p and 2160p H.264, HEVC and ProRes clips with ffmpeg, then for each prints the
// pictures a second decoded and handed out one by one through an item's video output (the reader
// waits on the output's condition, it does not poll), the same for
// `ffmpeg -threads <n> -i <clip> -f null -`, and their ratio, ours over ffmpeg's (the goal is at
// least 1.0), each the best of three alternating rounds. For the 2160p H.264 clip also: the most
// pictures decoded ahead and the resident memory of one playing source over 15 times the clips'
// seconds of playback (looped); for the 2160p H.264 and HEVC clips the time from a seek to its picture (clips
// have a key picture every second; targets fall anywhere in a group of pictures). For interlaced 576i and
// 1080i H.264 clips (a key picture every two seconds) of twice the clips' seconds, the same seeks through an
// item (which deinterlaces) against the ffmpeg program's seek to the same target, deinterlacing as the item
// does (`ffmpeg -threads 4 -ss <target> -i <clip> -vf bwdif -frames:v 1 -f null -`), with the
// same command's start-up alone (no -ss: the first picture) and its seek beyond that start-up.
//
// With "raw", a fresh item's first seek 5 s before the end of bare 720p H.264, HEVC and MPEG-2
// streams of <seconds> (a key picture every second), which have no times to seek by, against the
// ffmpeg program's seek on input.
//
// usage: video_decode_benchmark [seconds per clip, default 4] [decoder threads, default 0 = auto]
//        video_decode_benchmark interlaced   (the interlaced seeks only)
//        video_decode_benchmark raw [seconds, default 60]
#include "SmokeSize.h"
#include "engine/av/PlayerItem.h"
#include "engine/av/VideoOutput.h"
#include "model/foundation/MainQueue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace tandrel;
using Clock = std::chrono::steady_clock;

const int rounds = bench::smokeSize(3, 1);

namespace {

// The items' news are not needed here: posted tasks are dropped.
class DiscardingMainQueue final : public MainQueue {
public:
    void post(Task) override {}
    TimerHandle scheduleTimer(Seconds, Task) override { return {}; }
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// A clip's picture size; in the smoke run every clip is small, so that making and decoding them
// takes seconds.
std::string clipSize(const char* real) {
    return bench::smokeSize<std::string>(real, "320x180");
}

struct Clip {
    std::string name;
    std::string size;
    std::string codec;
    // 1080p clips run longer, so that the ffmpeg program's own start weighs little.
    int lengthFactor = 1;
};

// Waits until the picture that follows `time` is decoded, then hands it out; none at the end.
av::VideoPicturePointer nextPicture(av::VideoOutput& output, double time) {
    while (!output.waitUntilDecodedThrough(time, 1.0)) {
    }
    if (!output.hasNewPicture(time))
        return nullptr;
    return output.copyPicture(time);
}

// Pictures a second handed out by an item playing the whole file.
double itemRate(const std::filesystem::path& file, int& pictures) {
    av::PlayerItem item(file.string());
    auto output = std::make_shared<av::VideoOutput>(item);
    item.addOutput(output);
    const auto start = Clock::now();
    item.activate();
    pictures = 0;
    double time = 0;
    while (av::VideoPicturePointer picture = nextPicture(*output, time)) {
        ++pictures;
        time = picture->time + picture->duration;
    }
    return pictures / secondsSince(start);
}

double ffmpegRate(const std::filesystem::path& file, int threads, int pictures) {
    const auto start = Clock::now();
    run("ffmpeg -v error -nostdin -threads " + std::to_string(threads) + " -i '" + file.string() +
        "' -f null -");
    return pictures / secondsSince(start);
}

void steadyPlayback(const std::filesystem::path& file, double seconds) {
    const long before = residentKiB();
    av::PlayerItem item(file.string());
    auto output = std::make_shared<av::VideoOutput>(item);
    item.addOutput(output);
    item.activate();
    double time = 0;
    double played = 0;
    double nextReport = 0;
    std::size_t mostAhead = 0;
    std::cout << "  " << seconds
              << " s of 2160p playback (looped): resident KiB above the start at each 10 s:";
    while (played < seconds) {
        av::VideoPicturePointer picture = nextPicture(*output, time);
        if (!picture) {
            item.restart(0, av::PlayerItem::Direction::forward);
            time = 0;
            continue;
        }
        mostAhead = std::max(mostAhead, output->picturesAhead());
        played += picture->duration;
        time = picture->time + picture->duration;
        if (played >= nextReport) {
            std::cout << " " << residentKiB() - before << std::flush;
            nextReport += 10;
        }
    }
    std::cout << "\n  most pictures decoded ahead: " << mostAhead << "\n";
}

// The seeks' targets: anywhere in a group of pictures, in a scattered order.
std::vector<double> seekTargets(double duration) {
    std::vector<double> targets;
    const int count = bench::smokeSize(12, 2);
    for (int i = 0; i < count; ++i)
        targets.push_back(duration * ((i * 7) % count) / double(count) + 0.013);
    return targets;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds: the median and the worst.
void printLatencies(const char* what, const std::vector<double>& latencies) {
    std::printf("  %s: median %.1f ms, worst %.1f ms (%zu seeks)\n", what, median(latencies),
                *std::max_element(latencies.begin(), latencies.end()), latencies.size());
}

// Milliseconds of processor time used so far by this process's threads, or by its ended children.
double processorMilliseconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Each seek's wall milliseconds, and the processor milliseconds it took (which a busy machine
// inflates less): from the seek to its picture, the worker's decoding ahead after it included.
struct SeekCosts {
    std::vector<double> wall;
    std::vector<double> processor;
};

SeekCosts itemSeekCosts(const std::filesystem::path& file, double duration) {
    av::PlayerItem item(file.string());
    auto output = std::make_shared<av::VideoOutput>(item);
    item.addOutput(output);
    item.activate();
    nextPicture(*output, 0);
    SeekCosts costs;
    for (double target : seekTargets(duration)) {
        const auto start = Clock::now();
        const double used = processorMilliseconds(RUSAGE_SELF);
        item.restart(target, av::PlayerItem::Direction::forward);
        nextPicture(*output, target);
        costs.wall.push_back(secondsSince(start) * 1000);
        costs.processor.push_back(processorMilliseconds(RUSAGE_SELF) - used);
    }
    return costs;
}

void seekLatency(const std::filesystem::path& file, double duration) {
    printLatencies("seek to first picture", itemSeekCosts(file, duration).wall);
}

// Wall and processor milliseconds of one run of the ffmpeg program deinterlacing one picture,
// from `seekOptions` on, into slot `i` of `best` where it took less.
void ffmpegFirstPicture(const std::string& seekOptions, const std::filesystem::path& file, std::size_t i,
                        SeekCosts& best) {
    const auto start = Clock::now();
    const double used = processorMilliseconds(RUSAGE_CHILDREN);
    run("ffmpeg -v quiet -nostdin -threads 4 " + seekOptions + "-i '" + file.string() +
        "' -vf bwdif=mode=send_frame:parity=auto:deint=interlaced -frames:v 1 -f null -");
    best.wall[i] = std::min(best.wall[i], secondsSince(start) * 1000);
    best.processor[i] = std::min(best.processor[i], processorMilliseconds(RUSAGE_CHILDREN) - used);
}

// Interlaced seeks, the item's against the ffmpeg program's, and a progressive clip of the same
// size and rate as the mark to reach; each seek the better of two rounds.
void interlacedSeeks(const std::filesystem::path& folder, double seconds) {
    // 25 pictures a second, two fields each for the interlaced clips.
    const std::vector<Clip> clips = {
        {"h264-576i.ts", clipSize("720x576"), ",interlace=scan=tff -flags +ildct+ilme -x264-params tff=1"},
        {"h264-576p.ts", clipSize("720x576"), ",framestep=2"},
        {"h264-1080i.ts", clipSize("1920x1080"), ",interlace=scan=tff -flags +ildct+ilme -x264-params tff=1"},
        {"h264-1080p.ts", clipSize("1920x1080"), ",framestep=2"},
    };
    const std::vector<double> targets = seekTargets(seconds - 0.5);
    for (const Clip& clip : clips) {
        const std::filesystem::path file = folder / clip.name;
        if (!run("ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=s=" + clip.size +
                 ":r=50:d=" + std::to_string(int(seconds)) + clip.codec +
                 " -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 '" + file.string() +
                 "' 2>/dev/null")) {
            std::printf("%-18s cannot be made here\n", clip.name.c_str());
            continue;
        }
        SeekCosts ours{std::vector<double>(targets.size(), 1e9), std::vector<double>(targets.size(), 1e9)};
        SeekCosts theirs = ours;
        // The same command decoding the first picture, run beside each seek.
        SeekCosts startUp = ours;
        for (int round = 0; round < bench::smokeSize(2, 1); ++round) {
            const SeekCosts item = itemSeekCosts(file, seconds - 0.5);
            for (std::size_t i = 0; i < targets.size(); ++i) {
                ours.wall[i] = std::min(ours.wall[i], item.wall[i]);
                ours.processor[i] = std::min(ours.processor[i], item.processor[i]);
                ffmpegFirstPicture("-ss " + std::to_string(targets[i]) + " ", file, i, theirs);
                ffmpegFirstPicture("", file, i, startUp);
            }
        }
        // Each seek less the start-up run beside it: a load that comes and goes weighs on both alike.
        SeekCosts beyond = theirs;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            beyond.wall[i] -= startUp.wall[i];
            beyond.processor[i] -= startUp.processor[i];
        }
        std::cout << clip.name << " (median ms of " << targets.size() << " seeks, wall / processor):\n";
        for (const auto& [what, costs] : {std::pair{"item seek to first picture     ", &ours},
                                          std::pair{"ffmpeg seek to first picture   ", &theirs},
                                          std::pair{"ffmpeg start-up, first picture ", &startUp},
                                          std::pair{"ffmpeg seek beyond its start-up", &beyond}})
            std::printf("  %s %7.1f / %7.1f\n", what, median(costs->wall), median(costs->processor));
    }
}

} // namespace

// A fresh item's first seek near the end of a bare stream (no times, no index), against the ffmpeg
// program's seek on input to the same target (its start-up included): the better of two rounds each.
void rawSeeks(const std::filesystem::path& folder, int seconds) {
    const std::vector<Clip> clips = {
        {"bare.h264", clipSize("1280x720"), "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 -f h264"},
        {"bare.hevc", clipSize("1280x720"),
         "-c:v libx265 -preset ultrafast -pix_fmt yuv420p -x265-params keyint=25:log-level=error -f hevc"},
        {"bare.m2v", clipSize("1280x720"), "-c:v mpeg2video -q:v 4 -g 25 -f mpeg2video"},
    };
    const double target = seconds - 5.0;
    for (const Clip& clip : clips) {
        const std::filesystem::path file = folder / clip.name;
        if (!run("ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=s=" + clip.size + ":r=25:d=" +
                 std::to_string(seconds) + " " + clip.codec + " '" + file.string() + "' 2>/dev/null")) {
            std::printf("%-10s cannot be made here\n", clip.name.c_str());
            continue;
        }
        double ours = 1e9;
        double theirs = 1e9;
        for (int round = 0; round < bench::smokeSize(2, 1); ++round) {
            av::PlayerItem item(file.string());
            auto output = std::make_shared<av::VideoOutput>(item);
            item.addOutput(output);
            item.activate();
            nextPicture(*output, 0);
            const auto start = Clock::now();
            item.restart(target, av::PlayerItem::Direction::forward);
            nextPicture(*output, target);
            ours = std::min(ours, secondsSince(start) * 1000);
            const std::string seek = "-ss " + std::to_string(target) + " ";
            const auto ffmpegStart = Clock::now();
            run("ffmpeg -v quiet -nostdin -threads 4 " + seek + "-i '" + file.string() +
                "' -frames:v 1 -f null -");
            theirs = std::min(theirs, secondsSince(ffmpegStart) * 1000);
        }
        std::printf("%s, %d s, a fresh seek to %.0f s (wall ms): item %.1f, ffmpeg %.1f\n", clip.name.c_str(),
                    seconds, target, ours, theirs);
    }
}

int main(int argc, char** argv) {
    const bool interlacedOnly = argc > 1 && std::string(argv[1]) == "interlaced";
    const bool rawOnly = argc > 1 && std::string(argv[1]) == "raw";
    const int seconds = argc > 1 && !interlacedOnly && !rawOnly ? std::atoi(argv[1]) : 4;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 0;
    DiscardingMainQueue queue;
    setMainQueue(&queue);
    setenv("TANDREL_SOFTWARE_DECODING", "1", 1);

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tandrel-decode-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    if (rawOnly) {
        rawSeeks(folder, argc > 2 ? std::atoi(argv[2]) : 60);
        std::filesystem::remove_all(folder);
        setMainQueue(nullptr);
        return 0;
    }
    if (interlacedOnly) {
        interlacedSeeks(folder, 8);
        std::filesystem::remove_all(folder);
        setMainQueue(nullptr);
        return 0;
    }
    const std::vector<Clip> clips = {
        {"h264-1080p.mp4", clipSize("1920x1080"), "-c:v libx264 -preset veryfast -pix_fmt yuv420p", 3},
        {"h264-2160p.mp4", clipSize("3840x2160"), "-c:v libx264 -preset veryfast -pix_fmt yuv420p"},
        {"hevc-1080p.mp4", clipSize("1920x1080"),
         "-c:v libx265 -preset ultrafast -pix_fmt yuv420p -tag:v hvc1", 3},
        {"hevc-2160p.mp4", clipSize("3840x2160"),
         "-c:v libx265 -preset ultrafast -pix_fmt yuv420p -tag:v hvc1"},
        {"prores-1080p.mov", clipSize("1920x1080"), "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le", 3},
        {"prores-2160p.mov", clipSize("3840x2160"), "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le"},
    };
    std::printf("decoder threads: %s; %d s clips (1080p three times as long) at 25 pictures a second\n",
                threads ? std::to_string(threads).c_str() : "auto (both)", seconds);
    std::printf("%-18s %12s %12s %8s\n", "clip", "items fps", "ffmpeg fps", "ratio");
    for (const Clip& clip : clips) {
        const std::filesystem::path file = folder / clip.name;
        if (!run("ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=s=" + clip.size +
                 ":r=25:d=" + std::to_string(seconds * clip.lengthFactor) + " " + clip.codec +
                 " -g 25 -threads 0 '" + file.string() + "' 2>/dev/null")) {
            std::printf("%-18s cannot be made here\n", clip.name.c_str());
            continue;
        }
        // The best of alternating rounds: the machine may be busy with other work.
        double ours = 0;
        double theirs = 0;
        for (int round = 0; round < rounds; ++round) {
            int pictures = 0;
            ours = std::max(ours, itemRate(file, pictures));
            theirs = std::max(theirs, ffmpegRate(file, threads, pictures));
        }
        std::printf("%-18s %12.1f %12.1f %8.2f\n", clip.name.c_str(), ours, theirs, ours / theirs);
    }
    const std::filesystem::path large = folder / "h264-2160p.mp4";
    if (std::filesystem::exists(large)) {
        std::cout << "h264-2160p.mp4:\n";
        steadyPlayback(large, bench::smokeSize(15, 1) * seconds);
        seekLatency(large, seconds);
    }
    if (const std::filesystem::path hevc = folder / "hevc-2160p.mp4"; std::filesystem::exists(hevc)) {
        std::cout << "hevc-2160p.mp4:\n";
        seekLatency(hevc, seconds);
    }
    interlacedSeeks(folder, 2 * seconds);
    std::filesystem::remove_all(folder);
    setMainQueue(nullptr);
}

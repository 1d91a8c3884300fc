#pragma once

// The facts of a video file that a layer needs before it plays it: the time range its video
// covers, its duration, and how its picture is turned. They are read from the file's header by the
// prober the program installs (the media library's, over FFmpeg), so that the model links no
// decoder. A file is outside input: every failure is a VideoProbeError.

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace tandrel {

// Seconds from the start of the file.
struct MediaTimeRange {
    double start = 0;
    double duration = 0;

    double end() const { return start + duration; }
    friend bool operator==(const MediaTimeRange&, const MediaTimeRange&) = default;
};

struct VideoFacts {
    // The span of the video tracks, widened to include time 0; the whole file when no video track
    // has a known end after 0.
    MediaTimeRange timeRange;
    // The length of the whole file. Lengths the header does not give are infinite: such a video
    // plays until its pictures end.
    double duration = 0;
    // Ticks per second of the first video track (0 without one): trim times are rounded to it.
    int timescale = 0;
    // The image orientation (1 up, 3 down, 6 right, 8 left) that shows the first video track
    // upright.
    int orientation = 1;
};

struct VideoProbeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class VideoProber {
public:
    virtual ~VideoProber() = default;
    // Throws VideoProbeError when `file` cannot be read as a video. Called from any thread.
    virtual VideoFacts probe(const std::filesystem::path& file) const = 0;
};

// Installs `prober` (not owned; it must outlive its installation); nullptr uninstalls. Waits for the
// reads still using the prober installed before.
void setVideoProber(const VideoProber* prober);

// The facts of `file` from the installed prober; a VideoProbeError when none is installed.
VideoFacts probeVideo(const std::filesystem::path& file);

struct VideoProbeOutcome {
    std::optional<VideoFacts> facts;
    // Why the file cannot be read as video, when there are no facts.
    std::string failure;
};

// Probes `file` on a thread of its own and hands the outcome to `done` on the main queue. Nobody
// waits for that thread: reading a header may wait on a file system that does not answer, or on a
// very large first picture; it is let go at once to the program's owner of retired workers (see
// RetiredWorkers), without which it is joined before this returns. `done` is dropped when no main
// queue is installed by then (at exit).
void probeVideoInBackground(std::filesystem::path file, std::function<void(VideoProbeOutcome)> done);

} // namespace tandrel

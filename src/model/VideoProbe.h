#pragma once

// The facts of a video file that a layer needs before it plays it: the time range its video
// covers, its duration, and how its picture is turned. Read from the file's header with FFmpeg;
// nothing is decoded for display. A file is outside input: every failure is a VideoProbeError.

#include <filesystem>
#include <stdexcept>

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
    // The length of the whole file.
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

VideoFacts probeVideo(const std::filesystem::path& file);

// The orientation of a picture whose track transform turns it by `degrees` (counter-clockwise
// positive in the track's y-down frame, as the transform's atan2(b, a) gives it).
int orientationForRotation(double degrees);

} // namespace tandrel

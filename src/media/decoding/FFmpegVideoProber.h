#pragma once

// The video prober of the programs: the facts of a video file read from its header with FFmpeg;
// nothing is decoded for display. Installed with setVideoProber.

#include "model/VideoProbe.h"

#include <cstdint>

namespace tandrel {

class FFmpegVideoProber final : public VideoProber {
public:
    // A video track whose header gives no length of its own has it from its packets, read from at
    // most about `bytesReadForLength` bytes at the file's start and as many at its end (see
    // streamEndsFromPackets).
    explicit FFmpegVideoProber(std::int64_t bytesReadForLength = 8 << 20)
        : bytesReadForLength_(bytesReadForLength) {}

    VideoFacts probe(const std::filesystem::path& file) const override;

private:
    std::int64_t bytesReadForLength_;
};

// The process's one FFmpeg prober, to install.
const FFmpegVideoProber& ffmpegVideoProber();

// The orientation of a picture whose track transform turns it by `degrees` (counter-clockwise
// positive in the track's y-down frame, as the transform's atan2(b, a) gives it).
int orientationForRotation(double degrees);

} // namespace tandrel

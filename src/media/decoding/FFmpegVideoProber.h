#pragma once

// The video prober of the programs: the facts of a video file read from its header with FFmpeg;
// nothing is decoded for display. Installed with setVideoProber.

#include "model/VideoProbe.h"

namespace tandrel {

class FFmpegVideoProber final : public VideoProber {
public:
    VideoFacts probe(const std::filesystem::path& file) const override;
};

// The process's one FFmpeg prober, to install.
const FFmpegVideoProber& ffmpegVideoProber();

// The orientation of a picture whose track transform turns it by `degrees` (counter-clockwise
// positive in the track's y-down frame, as the transform's atan2(b, a) gives it).
int orientationForRotation(double degrees);

} // namespace tandrel

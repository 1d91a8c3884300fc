#pragma once

// What a video layer hands the playback engine to play: its media's place and the part of it that
// plays. A file layer's in and out trims cut that part out of the media's video span; a stream
// plays as it comes.

#include "model/MediaResolver.h"
#include "model/VideoProbe.h"

#include <optional>

namespace tandrel {

struct VideoAsset {
    MediaResolver::Location location;
    // What plays, from the media's own times; none for a stream.
    std::optional<MediaTimeRange> range;
    // False when `range` is the whole media and the file plays as it is.
    bool trimmed = false;
    // The image orientation that shows the picture upright (1 for a stream).
    int orientation = 1;
};

// The part of `range` left by the trims: `trimTimeIn` > 0 cuts the start, `trimTimeOut` < 0 cuts
// that much from the end (0 or more cuts nothing). Trims are rounded to max(timescale, 600) ticks
// a second; the duration never goes below 0.
MediaTimeRange trimmedRange(MediaTimeRange range, int timescale, double trimTimeIn, double trimTimeOut);

// The asset of a video file with its trims applied.
VideoAsset trimmedVideoAsset(MediaResolver::Location location, const VideoFacts& facts, double trimTimeIn,
                             double trimTimeOut);

} // namespace tandrel

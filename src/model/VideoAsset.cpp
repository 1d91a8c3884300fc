/*
 * Works out which part of a video file plays once its in and out trims are cut. Each trim is
 * rounded to the media's tick grid before it is applied.
 */
#include "model/VideoAsset.h"

#include <algorithm>
#include <cmath>

namespace tandrel {

namespace {

double roundedToTicks(double seconds, int timescale) {
    // A timescale below 600, including 0 for a file without video, uses 600. For example, a trim
    // of 1.0004 s becomes round(600.24) / 600 = 1.0 s.
    const double ticks = std::max(timescale, 600);
    return std::round(seconds * ticks) / ticks;
}

} // namespace

MediaTimeRange trimmedRange(MediaTimeRange range, int timescale, double trimTimeIn, double trimTimeOut) {
    if (trimTimeIn > 0) {
        const double cut = roundedToTicks(trimTimeIn, timescale);
        range.start += cut;
        range.duration -= cut;
    }
    if (trimTimeOut < 0)
        range.duration += roundedToTicks(trimTimeOut, timescale);
    range.duration = std::max(range.duration, 0.0);
    return range;
}

VideoAsset trimmedVideoAsset(MediaResolver::Location location, const VideoFacts& facts, double trimTimeIn,
                             double trimTimeOut) {
    const MediaTimeRange range = trimmedRange(facts.timeRange, facts.timescale, trimTimeIn, trimTimeOut);
    return VideoAsset{.location = std::move(location),
                      .range = range,
                      .trimmed = range != MediaTimeRange{0, facts.duration},
                      .orientation = facts.orientation};
}

} // namespace tandrel

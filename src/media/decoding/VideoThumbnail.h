#pragma once
// A still frame of a video file for its thumbnail.
#include <QImage>

#include <filesystem>
#include <optional>

namespace tandrel {

// The time (seconds) a thumbnail samples in a video lasting `duration` seconds: half the duration,
// but 1 s at the earliest; a video too short for that is sampled at its middle instead of past its
// end. An unknown duration (0) samples at 1 s.
double thumbnailSampleTime(double duration);

// The frame at the sample time (the last one when the video ends before it), shown at its display
// aspect, scaled to at most `maximumSide` pixels on its longer side and turned upright by the
// video's display rotation. None when the file holds no decodable video.
std::optional<QImage> videoFileThumbnail(const std::filesystem::path& file, int maximumSide);

} // namespace tandrel

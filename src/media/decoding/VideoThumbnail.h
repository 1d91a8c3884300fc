#pragma once
// Pictures read through FFmpeg: a still frame of a video file for its thumbnail, and stills of the
// kinds no Qt reader takes.
#include "media/decoding/ImageDecoding.h"

#include <QImage>

#include <filesystem>
#include <optional>
#include <string_view>

class QIODevice;

namespace tandrel {

// The time (seconds) a thumbnail samples in a video lasting `duration` seconds: half the duration,
// but 1 s at the earliest; a video too short for that is sampled at its middle instead of past its
// end. An unknown duration (0) samples at 1 s.
double thumbnailSampleTime(double duration);

// The frame at the sample time (the last one when the video ends before it), shown at its display
// aspect, scaled to at most `maximumSide` pixels on its longer side and turned upright by the
// video's display rotation. None when the file holds no decodable video.
std::optional<QImage> videoFileThumbnail(const std::filesystem::path& file, int maximumSide);

// The first picture of a still FFmpeg reads (OpenEXR, JPEG 2000, run-length Targa and the like) from
// `device`, named `fileName`, at its own size, in the renderer's layout, within the memory of still
// decodes. Refused as of an unknown kind when no demuxer or decoder takes it, or only its name does
// and it does not decode; refused when it is wider or taller than `maximumSide` or holds no
// decodable picture; abandoned once `abandoned` is set while it waits for its memory.
DecodedStill ffmpegStill(QIODevice& device, std::string_view fileName, int maximumSide,
                         const std::atomic<bool>* abandoned = nullptr);

} // namespace tandrel

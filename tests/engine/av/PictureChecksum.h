#pragma once
// The checksum the ffmpeg program's framemd5 gives a picture, to compare an item's pictures with
// ffmpegFrames (support/VideoClips.h).

#include "engine/av/VideoPicture.h"

#include <string>

namespace tandrel::av {

// The MD5 of the picture's planes packed row by row.
std::string planesMd5(const VideoPicture& picture);

} // namespace tandrel::av

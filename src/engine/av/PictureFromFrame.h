#pragma once
// Wraps a decoded FFmpeg frame as a VideoPicture without copying its planes; formats the GPU does
// not sample directly are converted once with libswscale.

#include "engine/av/VideoPicture.h"

struct AVFrame;

namespace tandrel::av {

// Takes a reference to `frame`; `time` and `duration` in item seconds. None when the frame has
// no picture.
std::shared_ptr<VideoPicture> pictureFromFrame(const AVFrame& frame, double time, double duration);

} // namespace tandrel::av

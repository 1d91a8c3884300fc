// Installs the FFmpeg video prober when the test program starts, as the programs do in main.
#include "media/decoding/FFmpegVideoProber.h"

namespace tandrel {
namespace {

[[maybe_unused]] const bool videoProberInstalled = (setVideoProber(&ffmpegVideoProber()), true);

} // namespace
} // namespace tandrel

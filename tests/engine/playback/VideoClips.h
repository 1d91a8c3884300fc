#pragma once
// Short video files made once per test program with the ffmpeg program from its lavfi test
// sources, in a folder removed at exit.

#include <filesystem>
#include <string>

namespace tandrel::test {

// A clip of `seconds` at 25 frames a second, 64 × 36 pixels; made on first request.
std::filesystem::path videoClip(double seconds);

} // namespace tandrel::test

#pragma once

// Test clips made with the ffmpeg command line (MPEG-4 video in QuickTime files), and the track
// rotation cameras write into portrait video. Tests that need clips skip when ffmpeg is missing.

#include <filesystem>
#include <optional>
#include <string>

namespace tandrel {

bool haveFFmpeg();

// Encodes `filter` (a lavfi source graph) into `file`; extra output options may follow.
bool makeVideo(const std::filesystem::path& file, const std::string& filter, const std::string& options = "");

// The clip `name` made from `filter` (with the output `options`, which may name another codec)
// once per test process, in a folder removed when the process ends; nullopt when ffmpeg cannot
// make it.
std::optional<std::filesystem::path> sharedClip(const std::string& name, const std::string& filter,
                                                const std::string& options = "");

// Sets the first track's matrix of a QuickTime file to the rotation (a b / -b a) moved by
// `translateX` pixels, as a camera writes a turned picture: (0, 1) with the stored height is a
// quarter turn clockwise. False when the file has no track header.
bool setTrackRotation(const std::filesystem::path& file, int a, int b, int translateX = 0);

} // namespace tandrel

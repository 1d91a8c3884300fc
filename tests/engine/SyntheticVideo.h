#pragma once
// Video pictures made in memory, in every plane layout the GPU reads: luma (or R, G, B, A) varies
// smoothly; chroma samples are linear in their position, so the chroma between them is known.

#include "engine/av/VideoPicture.h"

#include <string>
#include <vector>

namespace tandrel::test {

struct VideoFormatCase {
    std::string name;
    av::PlaneFormat format;
    av::ColorMatrix matrix = av::ColorMatrix::bt709;
    bool fullRange = false;
};

// 4:2:0 (centred, left-sited and top-left-sited), 4:2:2 and 4:4:4 in three planes and interleaved
// chroma, 8 to 12 bits (one with its samples at the top of 16), full and limited range, each
// matrix, and packed RGB with and without alpha.
const std::vector<VideoFormatCase>& videoFormatCases();

// The code (unshifted) of plane `plane`, component `component`, at sample (x, y), rows from the top.
unsigned syntheticCode(const VideoFormatCase& format, int plane, int x, int y, int component, int seed);

// A width × height picture of those codes, rows padded beyond their samples.
av::VideoPicturePointer syntheticVideo(const VideoFormatCase& format, int width, int height, int seed);

} // namespace tandrel::test

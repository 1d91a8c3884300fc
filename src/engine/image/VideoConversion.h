#pragma once
// How the samples of a video picture become R'G'B' values: rgb = matrix × (codes × scale − offset),
// codes being the planes' integer samples (Y, Cb, Cr, or R, G, B). One formula for every matrix
// and range, so any pass that samples video planes applies it with three uniforms (the GLSL side
// is glsl::videoLibrary).

#include "engine/av/VideoPicture.h"

#include <array>

namespace tandrel {

struct VideoConversion {
    std::array<float, 9> matrix{}; // rows
    std::array<float, 3> scale{};
    std::array<float, 3> offset{};
    // Alpha = code × alphaScale (alpha is always full range).
    float alphaScale = 1;
};

VideoConversion videoConversion(const av::PlaneFormat& format, av::ColorMatrix matrix, bool fullRange);

} // namespace tandrel

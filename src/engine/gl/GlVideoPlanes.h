#pragma once
// Puts a video picture's planes on the GPU as unsigned-integer textures, texel for texel, rows from
// the top. The compositing passes read them directly and convert to RGB as they sample (the
// conversion is glsl::videoLibrary's), so a picture costs its uploads and no pass of its own.
// Needs a current context; main thread only.

#include "engine/av/VideoPicture.h"
#include "engine/gl/GlTexturePool.h"

#include <array>

namespace tandrel {

struct GlVideoPlanes {
    std::array<GlTarget, 4> planes{};
    int count = 0;
};

// The planes of `picture` in textures from `pool` (given back to it by the caller).
GlVideoPlanes uploadVideoPlanes(const av::VideoPicture& picture, GlTexturePool& pool);

} // namespace tandrel

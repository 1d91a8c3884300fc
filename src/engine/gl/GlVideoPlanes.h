#pragma once
// Puts a video picture's planes on the GPU as integer textures, texel for texel, and draws them as
// RGBA through the conversion shader (matrix and range of the picture). Plane textures are kept
// and refilled while the pictures keep their size and layout, as a playing video's do.
// Needs a current context; main thread only.

#include "engine/av/VideoPicture.h"

#include <array>

namespace tandrel {

class GlProgram;

class GlVideoPlanes {
public:
    GlVideoPlanes() = default;
    ~GlVideoPlanes();
    GlVideoPlanes(const GlVideoPlanes&) = delete;
    GlVideoPlanes& operator=(const GlVideoPlanes&) = delete;

    // Draws `picture` into `framebuffer` (picture-sized; rows from the top) with `program`, made
    // from glsl::videoPlanesShader().
    void draw(const av::VideoPicture& picture, GlProgram& program, unsigned framebuffer);

private:
    struct Plane {
        unsigned texture = 0;
        int width = 0;
        int height = 0;
        unsigned format = 0;
    };

    void upload(Plane& plane, const av::VideoPicture& picture, int index);

    std::array<Plane, 3> planes_{};
};

} // namespace tandrel

#pragma once
// An RGBA8 framebuffer of its own, standing in for a window's drawable: where off-screen outputs
// (tests, benchmarks, still renders) draw. Needs the GL context current.

#include "engine/image/ImageExecutor.h"

#include <array>
#include <cstdint>

namespace tandrel {

class GlOffscreenTarget {
public:
    GlOffscreenTarget(int width, int height);
    ~GlOffscreenTarget();
    GlOffscreenTarget(const GlOffscreenTarget&) = delete;
    GlOffscreenTarget& operator=(const GlOffscreenTarget&) = delete;

    RenderDestination destination() const { return {framebuffer_, width_, height_}; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Every pixel as RGBA bytes into `rgba` (width × height × 4 of them), rows from the bottom up.
    void read(std::uint8_t* rgba) const;
    // The pixel at (x, y), y upwards.
    std::array<std::uint8_t, 4> pixel(int x, int y) const;

private:
    int width_;
    int height_;
    unsigned renderbuffer_ = 0;
    unsigned framebuffer_ = 0;
};

} // namespace tandrel

/*
 * Works out plane layout arithmetic for decoded pictures, reads single samples out of their
 * planes, and hands out picture identities from one process-wide counter.
 */
#include "engine/av/VideoPicture.h"

#include <atomic>

namespace tandrel::av {

int PlaneFormat::planeCount() const {
    switch (layout) {
    case PlaneLayout::yuvPlanar:
        return alphaPlane ? 4 : 3;
    case PlaneLayout::yuvSemiPlanar:
        return 2;
    case PlaneLayout::packedRgb:
        return 1;
    }
    return 1;
}

float PlaneFormat::chromaSiting(int axis) const {
    const ChromaSiting siting = axis == 0 ? chromaSitingX : chromaSitingY;
    const int shift = axis == 0 ? chromaShiftX : chromaShiftY;
    // Centred, luma sample t reads chroma at (t + 0.5) / 2^shift - 0.5; on the first, at
    // t / 2^shift; on the last, at (t + 1) / 2^shift - 1.
    const float offset = 0.5f - 0.5f / float(1 << shift);
    switch (siting) {
    case ChromaSiting::first:
        return offset;
    case ChromaSiting::last:
        return -offset;
    case ChromaSiting::centred:
        break;
    }
    return 0.0f;
}

int PlaneFormat::components(int plane) const {
    if (layout == PlaneLayout::packedRgb)
        return bytesPerPixel / bytesPerSample();
    return layout == PlaneLayout::yuvSemiPlanar && plane == 1 ? 2 : 1;
}

unsigned VideoPicture::sample(int plane, int x, int y, int component) const {
    const VideoPlane& p = planes[std::size_t(plane)];
    const int bytes = format.bytesPerSample();
    const std::uint8_t* at = p.data + std::ptrdiff_t(y) * p.stride +
                             std::ptrdiff_t(x * format.components(plane) + component) * bytes;
    const unsigned raw = bytes == 2 ? unsigned(at[0]) | unsigned(at[1]) << 8 : at[0];
    // Shifting right by sampleShift brings a 10-bit value stored at the top of 16 bits back to
    // 0..1023.
    return raw >> format.sampleShift;
}

std::uint64_t VideoPicture::nextIdentity() {
    // Counting from 1 never hands out 0, the default identity; the atomic increment keeps
    // identities unique across threads.
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

} // namespace tandrel::av

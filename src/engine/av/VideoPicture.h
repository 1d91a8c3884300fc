#pragma once
// One decoded video picture as the decoder left it: its planes, how their samples are laid out and
// how they turn into RGB (matrix and range), and when it shows. The GPU converts the planes to RGB
// while it samples them, so nothing here is converted on the CPU. Immutable once made; the
// decoder's buffers stay alive for as long as the picture is held.

#include <array>
#include <cstdint>
#include <memory>

namespace tandrel::av {

enum class PlaneLayout : std::uint8_t {
    yuvPlanar,     // Y, Cb and Cr in three planes (and alpha in a fourth)
    yuvSemiPlanar, // Y, then Cb and Cr interleaved in a second plane
    packedRgb,     // one plane of interleaved R, G, B (and A) samples
};

enum class ColorMatrix : std::uint8_t { bt601, bt709, bt2020 };

struct VideoPlane {
    const std::uint8_t* data = nullptr;
    int stride = 0; // bytes from one row to the next; rows run top to bottom
    int width = 0;  // in samples (pixels of this plane)
    int height = 0;
};

// How a picture's samples lie in its planes.
// A chroma sample's place among the luma samples it covers along one axis: between them, on the
// first (left or top) or on the last (bottom).
enum class ChromaSiting : std::uint8_t { centred, first, last };

struct PlaneFormat {
    PlaneLayout layout = PlaneLayout::yuvPlanar;
    // Chroma planes are the luma plane's size shifted right by these.
    int chromaShiftX = 0;
    int chromaShiftY = 0;
    // Significant bits per sample; samples of more than 8 bits take two little-endian bytes,
    // their value shifted left by `sampleShift` (10 bits at the top of 16 has a shift of 6).
    int bitDepth = 8;
    int sampleShift = 0;
    // Packed RGB: bytes per pixel (3 or 4) and the byte of each of R, G, B and A (A -1: opaque).
    int bytesPerPixel = 0;
    std::array<int, 4> channelOffsets{0, 1, 2, -1};
    // Planar: a fourth plane, the luma plane's size, holds straight alpha at the samples' depth.
    bool alphaPlane = false;
    // Where subsampled chroma sits among the luma samples it covers, across and down (left-sited
    // 4:2:0, the common delivery form, is first across and centred down).
    ChromaSiting chromaSitingX = ChromaSiting::centred;
    ChromaSiting chromaSitingY = ChromaSiting::centred;

    int bytesPerSample() const { return bitDepth > 8 ? 2 : 1; }
    int planeCount() const;
    // Where the chroma of a luma sample is read, in chroma samples past where centred chroma is:
    // along x (axis 0) or y (axis 1).
    float chromaSiting(int axis) const;
    // Samples per pixel in plane `plane`.
    int components(int plane) const;
};

struct VideoPicture {
    int width = 0;
    int height = 0;
    PlaneFormat format;
    ColorMatrix matrix = ColorMatrix::bt709;
    bool fullRange = false;
    // The picture carries high-dynamic-range values (a PQ or HLG transfer).
    bool highDynamicRange = false;

    std::array<VideoPlane, 4> planes{};

    // Item time in seconds at which the picture shows, and for how long.
    double time = 0;
    double duration = 0;
    // Process-unique: renderers cache uploads by it.
    std::uint64_t identity = 0;
    // Keeps the planes' memory alive.
    std::shared_ptr<const void> storage;

    // The sample of plane `plane` at (x, y), component `component` of an interleaved pixel.
    unsigned sample(int plane, int x, int y, int component = 0) const;

    static std::uint64_t nextIdentity();
};

using VideoPicturePointer = std::shared_ptr<const VideoPicture>;

} // namespace tandrel::av

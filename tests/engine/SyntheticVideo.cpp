/*
 * Builds deterministic test pictures for a table of video plane formats. syntheticCode derives
 * each sample's code from its plane, position, component and seed. syntheticVideo lays those codes
 * out into padded byte planes, kept alive by shared storage that the picture holds. The same case
 * and seed always give the same codes, so tests can recompute the expected values.
 */
#include "SyntheticVideo.h"

#include <cmath>
#include <memory>

namespace tandrel::test {

const std::vector<VideoFormatCase>& videoFormatCases() {
    using av::ColorMatrix;
    using av::PlaneLayout;
    static const std::vector<VideoFormatCase> cases = {
        {"yuv420p", {PlaneLayout::yuvPlanar, 1, 1, 8}, ColorMatrix::bt709, false},
        {"yuv420p_left_sited",
         {PlaneLayout::yuvPlanar, 1, 1, 8, 0, 0, {0, 1, 2, -1}, false, av::ChromaSiting::first},
         ColorMatrix::bt709,
         false},
        {"nv12_top_left_sited",
         {PlaneLayout::yuvSemiPlanar,
          1,
          1,
          8,
          0,
          0,
          {0, 1, 2, -1},
          false,
          av::ChromaSiting::first,
          av::ChromaSiting::first},
         ColorMatrix::bt601,
         false},
        {"yuv422p10_bt2020", {PlaneLayout::yuvPlanar, 1, 0, 10}, ColorMatrix::bt2020, false},
        {"yuv444p_full_bt601", {PlaneLayout::yuvPlanar, 0, 0, 8}, ColorMatrix::bt601, true},
        {"yuv420p12_full", {PlaneLayout::yuvPlanar, 1, 1, 12}, ColorMatrix::bt709, true},
        {"nv12_bt601", {PlaneLayout::yuvSemiPlanar, 1, 1, 8}, ColorMatrix::bt601, false},
        {"p010_bt2020", {PlaneLayout::yuvSemiPlanar, 1, 1, 10, 6}, ColorMatrix::bt2020, false},
        {"rgb24", {PlaneLayout::packedRgb, 0, 0, 8, 0, 3, {0, 1, 2, -1}}, ColorMatrix::bt709, true},
        {"bgra", {PlaneLayout::packedRgb, 0, 0, 8, 0, 4, {2, 1, 0, 3}}, ColorMatrix::bt709, true},
    };
    return cases;
}

unsigned syntheticCode(const VideoFormatCase& c, int plane, int x, int y, int component, int seed) {
    // Scales 8-bit code levels to the format's bit depth: at 10 bits the step is 4, so the luma
    // range 20…230 becomes 80…920.
    const double step = std::ldexp(1.0, c.format.bitDepth - 8);
    auto wave = [&](double low, double high, double phase) {
        // The sine maps the phase into the range low…high; phase 0 gives the midpoint, so 0…255 at
        // 8 bits gives 127.5, which rounds to 128.
        return unsigned(std::lround(step * (low + (high - low) * (0.5 + 0.5 * std::sin(phase)))));
    };
    if (c.format.layout == av::PlaneLayout::packedRgb)
        return wave(component == 3 ? 60 : 0, 255, 0.6 * x - 0.45 * y + 1.3 * component + seed);
    if (plane == 0)
        return wave(20, 230, 0.8 * x + 0.35 * y + seed);
    // Linear in the sample's position, within the range of chroma.
    const int cr = plane == 2 || component == 1;
    // At x = y = 0, with seed 0 and 8 bits, Cr is 90 and Cb is 150; each step to the right adds 4
    // to Cr and takes 3 from Cb.
    return unsigned(std::lround(step * (cr ? 90 + 4 * x - 3 * y + seed : 150 - 3 * x + 2 * y - seed)));
}

av::VideoPicturePointer syntheticVideo(const VideoFormatCase& c, int width, int height, int seed) {
    const av::PlaneFormat& format = c.format;
    auto picture = std::make_shared<av::VideoPicture>();
    picture->width = width;
    picture->height = height;
    picture->format = format;
    picture->matrix = c.matrix;
    picture->fullRange = c.fullRange;
    picture->identity = av::VideoPicture::nextIdentity();
    auto bytes = std::make_shared<std::vector<std::vector<std::uint8_t>>>(format.planeCount());
    const int sampleBytes = format.bytesPerSample();
    for (int i = 0; i < format.planeCount(); ++i) {
        const bool chroma = i > 0;
        av::VideoPlane& plane = picture->planes[std::size_t(i)];
        // Divides by the subsampling and rounds up: negating, shifting arithmetically and negating
        // again turns a width of 5 with shift 1 into -(-5 >> 1) = 3.
        plane.width = chroma ? -(-width >> format.chromaShiftX) : width;
        plane.height = chroma ? -(-height >> format.chromaShiftY) : height;
        const int components = format.components(i);
        // Four spare bytes per row make the stride longer than the packed row, so readers must
        // step by stride and not by width.
        plane.stride = plane.width * components * sampleBytes + 4;
        auto& data = (*bytes)[std::size_t(i)];
        data.assign(std::size_t(plane.stride) * std::size_t(plane.height), 0);
        for (int y = 0; y < plane.height; ++y)
            for (int x = 0; x < plane.width; ++x)
                for (int k = 0; k < components; ++k) {
                    // The code is moved up by sampleShift within its sample, then stored
                    // little-endian with the low byte first.
                    const unsigned value = syntheticCode(c, i, x, y, k, seed) << format.sampleShift;
                    std::uint8_t* at = data.data() + std::ptrdiff_t(y) * plane.stride +
                                       std::ptrdiff_t(x * components + k) * sampleBytes;
                    at[0] = std::uint8_t(value);
                    if (sampleBytes == 2)
                        at[1] = std::uint8_t(value >> 8);
                }
        plane.data = data.data();
    }
    picture->storage = bytes;
    return picture;
}

} // namespace tandrel::test

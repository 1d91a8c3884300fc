#include "engine/image/BlackPictures.h"

#include <mutex>
#include <vector>

namespace tandrel {

namespace {

// Sides that are no power of two, as nearly every picture's: a software GL compiles a variant of a
// shader for each way the textures it reads have sides of powers of two or not.
constexpr int blackSide = 3;

std::vector<std::uint8_t> opaqueBlack(int pixels) {
    std::vector<std::uint8_t> bytes(std::size_t(pixels) * 4, 0);
    for (std::size_t alpha = 3; alpha < bytes.size(); alpha += 4)
        bytes[alpha] = 255;
    return bytes;
}

} // namespace

const std::shared_ptr<const PixelBuffer>& blackTexels(bool premultiplied) {
    static const std::shared_ptr<const PixelBuffer> texels[2] = {
        PixelBuffer::rgba8(blackSide, blackSide, opaqueBlack(blackSide * blackSide), false),
        PixelBuffer::rgba8(blackSide, blackSide, opaqueBlack(blackSide * blackSide), true)};
    return texels[premultiplied ? 1 : 0];
}

namespace {

bool sameForm(const av::VideoPicture& a, const av::VideoPicture& b) {
    const av::PlaneFormat &x = a.format, &y = b.format;
    return x.layout == y.layout && x.chromaShiftX == y.chromaShiftX && x.chromaShiftY == y.chromaShiftY &&
           x.bitDepth == y.bitDepth && x.sampleShift == y.sampleShift && x.bytesPerPixel == y.bytesPerPixel &&
           x.channelOffsets == y.channelOffsets && x.alphaPlane == y.alphaPlane &&
           x.chromaSitingX == y.chromaSitingX && x.chromaSitingY == y.chromaSitingY && a.matrix == b.matrix &&
           a.fullRange == b.fullRange;
}

av::VideoPicturePointer makeBlackVideoPicture(const av::VideoPicture& like) {
    const av::PlaneFormat& format = like.format;
    const unsigned maximum = (1u << format.bitDepth) - 1;
    // Black is code 0 (RGB, full-range luma) or 16 in 8-bit steps (limited luma); chroma sits at
    // the middle of either range; alpha is opaque.
    const unsigned luma = like.fullRange ? 0u : 16u << (format.bitDepth - 8);
    const unsigned chroma = 1u << (format.bitDepth - 1);
    auto picture = std::make_shared<av::VideoPicture>();
    picture->format = format;
    picture->matrix = like.matrix;
    picture->fullRange = like.fullRange;
    picture->width = blackSide << format.chromaShiftX;
    picture->height = blackSide << format.chromaShiftY;
    picture->identity = av::VideoPicture::nextIdentity();
    const int bytes = format.bytesPerSample();
    auto storage = std::make_shared<std::vector<std::vector<std::uint8_t>>>();
    for (int plane = 0; plane < format.planeCount(); ++plane) {
        const int components = format.components(plane);
        const bool full = plane == 0 || plane == 3 || format.layout == av::PlaneLayout::packedRgb;
        const int width = full ? picture->width : blackSide, height = full ? picture->height : blackSide;
        std::vector<std::uint8_t> samples(std::size_t(width) * std::size_t(height) * std::size_t(components) *
                                          std::size_t(bytes));
        for (std::size_t at = 0; at < samples.size() / std::size_t(bytes); ++at) {
            const int component = int(at % std::size_t(components));
            unsigned code = plane == 0 ? luma : plane == 3 ? maximum : chroma;
            if (format.layout == av::PlaneLayout::packedRgb)
                code = component == format.channelOffsets[3] ? maximum : 0;
            const unsigned stored = code << format.sampleShift;
            samples[at * std::size_t(bytes)] = std::uint8_t(stored);
            if (bytes == 2)
                samples[at * 2 + 1] = std::uint8_t(stored >> 8);
        }
        picture->planes[std::size_t(plane)] = {samples.data(), width * components * bytes, width, height};
        storage->push_back(std::move(samples));
    }
    picture->storage = storage;
    return picture;
}

} // namespace

av::VideoPicturePointer blackVideoPicture(const av::VideoPicture& like) {
    // One per form, kept: a stand-in drawn at every refresh is uploaded once.
    static std::mutex mutex;
    static std::vector<av::VideoPicturePointer> made;
    std::lock_guard lock(mutex);
    for (const auto& picture : made)
        if (sameForm(*picture, like))
            return picture;
    return made.emplace_back(makeBlackVideoPicture(like));
}

} // namespace tandrel

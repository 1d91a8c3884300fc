#include "engine/image/BlackPictures.h"

#include <mutex>
#include <vector>

namespace tandrel {

namespace {

// Sides that are no power of two, as nearly every picture's, and ones that are.
constexpr int blackSide = 3, powerOfTwoSide = 4;

// The side > 0 test keeps 0, which has no bit to clear, from counting as a power of two.
bool isPowerOfTwo(int side) {
    return side > 0 && (side & (side - 1)) == 0;
}

// For example, 1024 gives 4 and 1920 gives 3.
int sideLike(int side) {
    return isPowerOfTwo(side) ? powerOfTwoSide : blackSide;
}

// Zeroed RGBA8 with every fourth byte set to 255; black reads the same premultiplied or straight,
// because its colour is 0.
std::vector<std::uint8_t> opaqueBlack(int pixels) {
    std::vector<std::uint8_t> bytes(std::size_t(pixels) * 4, 0);
    for (std::size_t alpha = 3; alpha < bytes.size(); alpha += 4)
        bytes[alpha] = 255;
    return bytes;
}

std::shared_ptr<const PixelBuffer> makeBlackTexels(PixelBuffer::Format format, bool premultiplied, int width,
                                                   int height) {
    if (format == PixelBuffer::Format::rgba8)
        return PixelBuffer::rgba8(width, height, opaqueBlack(width * height), premultiplied);
    std::vector<float> values(std::size_t(width) * std::size_t(height) * 4, 0.0f);
    for (std::size_t alpha = 3; alpha < values.size(); alpha += 4)
        values[alpha] = 1.0f;
    return PixelBuffer::rgbaFloat(width, height, std::move(values), premultiplied);
}

} // namespace

// A cached entry must match the format, the premultiplication and both reduced sides, so a
// 1920×1080 and a 1280×720 buffer of one format share an entry, but a 1024×768 one does not.
const std::shared_ptr<const PixelBuffer>& blackTexels(const PixelBuffer& like) {
    // One per form, kept: a stand-in drawn at every refresh is uploaded once.
    static std::mutex mutex;
    static std::vector<std::shared_ptr<const PixelBuffer>> made;
    const int width = sideLike(like.width()), height = sideLike(like.height());
    std::lock_guard lock(mutex);
    for (const auto& texels : made)
        if (texels->format() == like.format() && texels->premultiplied() == like.premultiplied() &&
            texels->width() == width && texels->height() == height)
            return texels;
    return made.emplace_back(makeBlackTexels(like.format(), like.premultiplied(), width, height));
}

// The static buffer serves only as the `like`, so this returns the cached 8-bit premultiplied 3×3
// entry, the same one that any `like` of that form gets.
const std::shared_ptr<const PixelBuffer>& blackTexels() {
    static const std::shared_ptr<const PixelBuffer> texels =
        makeBlackTexels(PixelBuffer::Format::rgba8, true, blackSide, blackSide);
    return blackTexels(*texels);
}

namespace {

// Compares every plane-format field, the matrix and the range; of the sizes it compares only
// whether each side is a power of two.
bool sameForm(const av::VideoPicture& a, const av::VideoPicture& b) {
    const av::PlaneFormat &x = a.format, &y = b.format;
    return x.layout == y.layout && x.chromaShiftX == y.chromaShiftX && x.chromaShiftY == y.chromaShiftY &&
           x.bitDepth == y.bitDepth && x.sampleShift == y.sampleShift && x.bytesPerPixel == y.bytesPerPixel &&
           x.channelOffsets == y.channelOffsets && x.alphaPlane == y.alphaPlane &&
           x.chromaSitingX == y.chromaSitingX && x.chromaSitingY == y.chromaSitingY && a.matrix == b.matrix &&
           a.fullRange == b.fullRange && isPowerOfTwo(a.width) == isPowerOfTwo(b.width) &&
           isPowerOfTwo(a.height) == isPowerOfTwo(b.height);
}

av::VideoPicturePointer makeBlackVideoPicture(const av::VideoPicture& like) {
    const av::PlaneFormat& format = like.format;
    // For example, 10 bits give 1023 and 8 bits give 255.
    const unsigned maximum = (1u << format.bitDepth) - 1;
    // Black is code 0 (RGB, full-range luma) or 16 in 8-bit steps (limited luma); chroma sits at
    // the middle of either range; alpha is opaque.
    const unsigned luma = like.fullRange ? 0u : 16u << (format.bitDepth - 8);
    // Mid-range chroma is 128 at 8 bits and 512 at 10; the limited-range luma above is 64 at 10
    // bits.
    const unsigned chroma = 1u << (format.bitDepth - 1);
    auto picture = std::make_shared<av::VideoPicture>();
    picture->format = format;
    picture->matrix = like.matrix;
    picture->fullRange = like.fullRange;
    // Chroma sides a power of two where the luma's are, so that every plane keeps its form.
    const int chromaWidth = sideLike(like.width), chromaHeight = sideLike(like.height);
    // Luma sides are the chroma sides scaled up by the chroma shifts: with shifts of 1, a
    // 1920×1080 `like` gets 3×3 chroma and 6×6 luma.
    picture->width = chromaWidth << format.chromaShiftX;
    picture->height = chromaHeight << format.chromaShiftY;
    // A fresh identity keeps this picture's recipe hash apart from the hash of `like`.
    picture->identity = av::VideoPicture::nextIdentity();
    const int bytes = format.bytesPerSample();
    auto storage = std::make_shared<std::vector<std::vector<std::uint8_t>>>();
    for (int plane = 0; plane < format.planeCount(); ++plane) {
        const int components = format.components(plane);
        // Luma, alpha and every plane of packed RGB are full size; the other planes are chroma
        // size.
        const bool full = plane == 0 || plane == 3 || format.layout == av::PlaneLayout::packedRgb;
        const int width = full ? picture->width : chromaWidth, height = full ? picture->height : chromaHeight;
        std::vector<std::uint8_t> samples(std::size_t(width) * std::size_t(height) * std::size_t(components) *
                                          std::size_t(bytes));
        for (std::size_t at = 0; at < samples.size() / std::size_t(bytes); ++at) {
            const int component = int(at % std::size_t(components));
            unsigned code = plane == 0 ? luma : plane == 3 ? maximum : chroma;
            // Packed RGB is black with the component at channelOffsets[3] set to the maximum and
            // every other component set to 0.
            if (format.layout == av::PlaneLayout::packedRgb)
                code = component == format.channelOffsets[3] ? maximum : 0;
            // Codes are shifted into place and written low byte first; for example, 10-bit luma 64
            // with a shift of 6 stores 4096 as the bytes 0x00, 0x10.
            const unsigned stored = code << format.sampleShift;
            samples[at * std::size_t(bytes)] = std::uint8_t(stored);
            if (bytes == 2)
                samples[at * 2 + 1] = std::uint8_t(stored >> 8);
        }
        // Rows are packed tightly, so the stride is a whole number of pixels.
        picture->planes[std::size_t(plane)] = {samples.data(), width * components * bytes, width, height};
        // Moving the vector keeps its buffer, so the pointer stored in the plane stays valid, and
        // storage keeps the buffers alive as long as the picture.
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
    // A new form is made once and appended, so later requests of that form find it in the loop
    // above.
    return made.emplace_back(makeBlackVideoPicture(like));
}

} // namespace tandrel

/*
 * Derives the 3 × 3 matrix, the per-plane scale and the offsets that turn integer video samples
 * into R'G'B' values. They follow from the plane layout and bit depth, the colour matrix's luma
 * weights and whether the range is full.
 */
#include "engine/image/VideoConversion.h"

#include <cmath>

namespace tandrel {

namespace {

// Luma weights of red and blue.
struct Weights {
    double red;
    double blue;
};

// Any value other than bt601 and bt2020 gets the bt709 weights.
Weights weightsOf(av::ColorMatrix matrix) {
    switch (matrix) {
    case av::ColorMatrix::bt601:
        return {0.299, 0.114};
    case av::ColorMatrix::bt2020:
        return {0.2627, 0.0593};
    case av::ColorMatrix::bt709:
        break;
    }
    return {0.2126, 0.0722};
}

} // namespace

VideoConversion videoConversion(const av::PlaneFormat& format, av::ColorMatrix matrix, bool fullRange) {
    VideoConversion conversion;
    // 2^bitDepth − 1, which is 255 for 8 bits and 1023 for 10 bits.
    const double maximum = std::ldexp(1.0, format.bitDepth) - 1;
    conversion.alphaScale = float(1 / maximum);
    // Packed RGB codes only need normalising, so the matrix is the identity and the offsets stay
    // zero.
    if (format.layout == av::PlaneLayout::packedRgb) {
        conversion.matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        conversion.scale.fill(float(1 / maximum));
        return conversion;
    }
    const auto [kr, kb] = weightsOf(matrix);
    const double kg = 1 - kr - kb;
    // The rows give R = Y + 2(1−kr)·Cr, G = Y − (2kb(1−kb)/kg)·Cb − (2kr(1−kr)/kg)·Cr and B = Y +
    // 2(1−kb)·Cb; with bt709, R's Cr factor is 1.5748.
    conversion.matrix = {1,
                         0,
                         float(2 * (1 - kr)),
                         1,
                         float(-2 * kb * (1 - kb) / kg),
                         float(-2 * kr * (1 - kr) / kg),
                         1,
                         float(2 * (1 - kb)),
                         0};
    if (fullRange) {
        const double middle = std::ldexp(1.0, format.bitDepth - 1);
        conversion.scale.fill(float(1 / maximum));
        // Chroma is centred on half the code range: at 8 bits, 128/255 is subtracted.
        conversion.offset = {0, float(middle / maximum), float(middle / maximum)};
    } else {
        // Luma from 16 to 235 and chroma 16 to 240 around 128, in 8-bit steps.
        const double step = std::ldexp(1.0, format.bitDepth - 8);
        // At 10 bits the step is 4, so luma codes 64 to 940 map onto 0 to 1 (64/876 − 16/219 = 0).
        conversion.scale = {float(1 / (219 * step)), float(1 / (224 * step)), float(1 / (224 * step))};
        conversion.offset = {float(16.0 / 219), float(128.0 / 224), float(128.0 / 224)};
    }
    return conversion;
}

} // namespace tandrel

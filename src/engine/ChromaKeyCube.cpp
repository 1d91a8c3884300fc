/*
 * Builds the chroma-key lookup tables. Each grid colour is turned into HSV, and its hue is placed
 * against the green or blue bands to get a keep factor k. Brightness and saturation thresholds
 * spare dark and grey colours, and the result is turned back into premultiplied RGBA. Each key
 * colour's table is built on first use and kept.
 */
#include "engine/ChromaKeyCube.h"

#include <algorithm>
#include <cmath>

namespace tandrel {

namespace {

struct Hsv {
    double hue;
    double saturation;
    double value;
};

Hsv toHsv(double r, double g, double b) {
    double mx = std::max({r, g, b});
    double mn = std::min({r, g, b});
    double delta = mx - mn;
    // Hue, saturation and value all lie in 0…1; black and greys get saturation 0 and hue 0.
    Hsv hsv{0, mx > 0 ? delta / mx : 0, mx};
    if (delta > 0) {
        double h = mx == r ? (g - b) / delta : mx == g ? 2 + (b - r) / delta : 4 + (r - g) / delta;
        h /= 6;
        hsv.hue = h < 0 ? h + 1 : h;
    }
    return hsv;
}

std::array<double, 3> fromHsv(double h, double s, double v) {
    double sector = (h - std::floor(h)) * 6;
    // The modulo folds a sector of exactly 6 back to 0.
    int i = int(sector) % 6;
    double f = sector - std::floor(sector);
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0:
        return {v, t, p};
    case 1:
        return {q, v, p};
    case 2:
        return {p, v, t};
    case 3:
        return {p, q, v};
    case 4:
        return {t, p, v};
    default:
        return {v, p, q};
    }
}

// Hue limits of the ramp in, the key band and the ramp out; the exact double sums are kept.
struct Bands {
    double rampIn;   // start of the ramp in
    double keyStart; // ramp in ends, key band starts
    double keyEnd;   // key band ends, ramp out starts
    double rampOut;  // end of the ramp out
};

constexpr Bands greenBands{0.15, 0.25, 0.42, 0.52};
constexpr Bands blueBands{0.5, 0.6, 0.7, 0.7 + 0.1};

// k (what is left of saturation and opacity) and the moved hue.
std::pair<double, double> bandWeight(const Bands& bands, double h) {
    // Each ramp is 0.1 wide, so k falls from 1 to 0 across the ramp in: green h = 0.20 gives k =
    // 0.5 and hue 0.15.
    if (h >= bands.rampIn && h <= bands.keyStart)
        return {1 - (h - bands.rampIn) / 0.1, bands.rampIn};
    if (h > bands.keyStart && h <= bands.keyEnd) {
        double middle = (bands.keyStart + bands.keyEnd) / 2;
        // Inside the key band k is 0, so saturation becomes 0 and the moved hue only has to be the
        // nearer band edge.
        return {0, h < middle ? bands.keyStart : bands.keyEnd};
    }
    if (h > bands.keyEnd && h <= bands.rampOut)
        return {(h - bands.keyEnd) / 0.1, bands.rampOut};
    return {1, h};
}

} // namespace

std::array<double, 4> chromaKeyMapping(KeyColor key, double r, double g, double b) {
    Hsv hsv = toHsv(r, g, b);
    auto [k, hue] = bandWeight(key == KeyColor::green ? greenBands : blueBands, hsv.hue);
    double brightnessWeight = k;
    // A value of 0.3 with k = 0 gives t = 0.5 and a weight of 0.5; at or below 0.2 the colour
    // stays opaque.
    if (hsv.value <= 0.2) {
        brightnessWeight = 1;
    } else if (hsv.value <= 0.4) {
        double t = (hsv.value - 0.2) / 0.2;
        brightnessWeight = k * t + (1 - t);
    }
    double alpha = brightnessWeight;
    if (hsv.saturation <= 0.2) {
        alpha = 1;
    } else if (hsv.saturation <= 0.4) {
        double t = (hsv.saturation - 0.2) / 0.2;
        alpha = (1 - t) + t * brightnessWeight;
    }
    // Saturation follows k alone, so a dark colour of the key hue keeps its opacity but still
    // turns grey.
    auto rgb = fromHsv(hue, k * hsv.saturation, hsv.value);
    return {rgb[0] * alpha, rgb[1] * alpha, rgb[2] * alpha, alpha};
}

namespace {
std::vector<float> buildCube(KeyColor key) {
    constexpr int n = chromaKeyCubeDimension;
    std::vector<float> table(std::size_t(n) * n * n * 4);
    std::size_t i = 0;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // The n − 1 steps span 0…1, so index 63 maps to exactly 1.
                auto entry = chromaKeyMapping(key, r / double(n - 1), g / double(n - 1), b / double(n - 1));
                for (double v : entry)
                    table[i++] = float(v);
            }
    return table;
}
} // namespace

const std::vector<float>& chromaKeyCube(KeyColor key) {
    if (key == KeyColor::green) {
        // This is a function-local static: it is built on the first call, initialised only once
        // even with concurrent callers, and returned by reference after that.
        static const std::vector<float> green = buildCube(KeyColor::green);
        return green;
    }
    static const std::vector<float> blue = buildCube(KeyColor::blue);
    return blue;
}

} // namespace tandrel

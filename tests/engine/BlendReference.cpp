/*
 * Computes the expected pixel of each layer blend mode in double precision, as the oracle the GPU
 * blend tests compare against. blendReference unpremultiplies source and backdrop, hands the
 * straight colours to mixing, which picks the mode's B(Cb, Cs) from per-channel formulas or from
 * the non-separable lum, sat, setLum and setSat helpers, and then recombines the result by the
 * source-over compositing model into premultiplied output. The helpers share no state, and setLum
 * always ends in clipColor.
 */
#include "BlendReference.h"

#include "model/records/LayerEnumerations.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tandrel::test {

namespace {

using Colour = std::array<double, 3>;

// Weights sum to 1, so adding d to every channel adds exactly d to the luminosity; pure red (1, 0,
// 0) gives 0.3.
double lum(const Colour& c) {
    return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
}

Colour clipColor(Colour c) {
    double l = lum(c), n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
    // No colour of a luminosity beyond black or white lies between them: its grey is the limit.
    if (l <= 0 || l >= 1)
        return {l, l, l};
    // A channel below 0 pulls every channel toward the luminosity until the smallest is exactly 0,
    // keeping lum: (−0.2, 0.5, 0.5) has l = 0.29, so −0.2 becomes 0.29 − 0.49 × 0.29 / 0.49 = 0.
    for (double& v : c) {
        if (n < 0)
            v = l + (v - l) * l / (l - n);
    }
    // Likewise a channel above 1 is scaled toward l until the largest is 1.
    if (x > 1)
        for (double& v : c)
            v = l + (v - l) * (1 - l) / (x - l);
    return c;
}

// One shift d on every channel sets the luminosity to l, before clipping brings any channel
// outside 0 to 1 back in.
Colour setLum(Colour c, double l) {
    double d = l - lum(c);
    for (double& v : c)
        v += d;
    return clipColor(c);
}

double sat(const Colour& c) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

Colour setSat(Colour c, double s) {
    // The W3C steps: the largest channel becomes s, the smallest 0, the middle one in proportion;
    // within a half float's step of grey, the saturation grows from none to s over that step.
    std::array<int, 3> order{0, 1, 2};
    std::sort(order.begin(), order.end(), [&](int a, int b) { return c[a] < c[b]; });
    double mn = c[order[0]], mid = c[order[1]], mx = c[order[2]];
    // The divisor never drops below 1/2048 of the largest magnitude (at least 1), so grey divides
    // by a small step rather than zero; (0.2, 0.4, 0.6) with s = 0.2 has spread 0.4 and gives
    // middle 0.1, largest 0.2.
    const double spread = std::max(mx - mn, std::max({1.0, std::abs(mn), std::abs(mx)}) / 2048);
    // Zero-initialised, so the smallest channel stays 0.
    Colour r{};
    r[order[1]] = (mid - mn) * s / spread;
    r[order[2]] = (mx - mn) * s / spread;
    return r;
}

using Separable = std::function<double(double b, double s)>;

Colour perChannel(const Separable& f, const Colour& b, const Colour& s) {
    return {f(b[0], s[0]), f(b[1], s[1]), f(b[2], s[2])};
}

// Multiplies by twice the source up to 0.5 and screens above; b = 0.6, s = 0.25 gives 0.3.
double hardLight(double b, double s) {
    return s <= 0.5 ? b * 2 * s : b + (2 * s - 1) - b * (2 * s - 1);
}

// B(Cb, Cs) of each mode, in the modes' stored order.
Colour mixing(int mode, const Colour& b, const Colour& s) {
    // The int is cast straight to the enum; a value matching no listed mode reaches default and
    // yields the source colour, as normal does.
    switch (LayerBlending(mode)) {
    case LayerBlending::normal:
        return s;
    case LayerBlending::darken:
        return perChannel([](double x, double y) { return std::min(x, y); }, b, s);
    case LayerBlending::multiply:
        return perChannel([](double x, double y) { return x * y; }, b, s);
    case LayerBlending::colorBurn:
        return perChannel(
            [](double x, double y) { return x >= 1   ? 1
                                            : y <= 0 ? 0
                                                     : 1 - std::min(1.0, (1 - x) / y); }, b,
            s);
    case LayerBlending::linearBurn:
        return perChannel([](double x, double y) { return std::max(x + y - 1, 0.0); }, b, s);
    case LayerBlending::darkerColor:
        return lum(s) < lum(b) ? s : b;
    case LayerBlending::lighten:
        return perChannel([](double x, double y) { return std::max(x, y); }, b, s);
    case LayerBlending::screen:
        return perChannel([](double x, double y) { return x + y - x * y; }, b, s);
    case LayerBlending::colorDodge:
        return perChannel(
            [](double x, double y) { return x <= 0   ? 0
                                            : y >= 1 ? 1
                                                     : std::min(1.0, x / (1 - y)); }, b, s);
    case LayerBlending::lighterColor:
        return lum(s) > lum(b) ? s : b;
    case LayerBlending::overlay:
        // Overlay is hard light with backdrop and source swapped.
        return perChannel([](double x, double y) { return hardLight(y, x); }, b, s);
    case LayerBlending::softLight:
        return perChannel(
            [](double x, double y) {
                // A backdrop below black counts as black in this formula.
                x = std::max(x, 0.0);
                if (y <= 0.5)
                    return x - (1 - 2 * y) * x * (1 - x);
                // Cubic up to 0.25, square root above; both give 0.5 at 0.25, so the curve is
                // continuous.
                double d = x <= 0.25 ? ((16 * x - 12) * x + 4) * x : std::sqrt(x);
                return x + (2 * y - 1) * (d - x);
            },
            b, s);
    case LayerBlending::hardLight:
        return perChannel(hardLight, b, s);
    case LayerBlending::pinLight:
        return perChannel(
            [](double x, double y) { return y <= 0.5 ? std::min(x, 2 * y) : std::max(x, 2 * y - 1); }, b, s);
    case LayerBlending::hardMix:
        // A sum of exactly 1 turns on, which is why the test pairs avoid that tie.
        return perChannel([](double x, double y) { return x + y >= 1 ? 1.0 : 0.0; }, b, s);
    case LayerBlending::difference:
        return perChannel([](double x, double y) { return std::abs(x - y); }, b, s);
    case LayerBlending::exclusion:
        return perChannel([](double x, double y) { return x + y - 2 * x * y; }, b, s);
    case LayerBlending::subtract:
        return perChannel([](double x, double y) { return std::max(x - y, 0.0); }, b, s);
    case LayerBlending::divide:
        return perChannel([](double x, double y) { return x <= 0   ? 0
                                                          : y <= 0 ? 1
                                                                   : std::min(1.0, x / y); },
                          b, s);
    case LayerBlending::hue:
        return setLum(setSat(s, sat(b)), lum(b));
    case LayerBlending::saturation:
        return setLum(setSat(b, sat(s)), lum(b));
    case LayerBlending::color:
        return setLum(s, lum(b));
    case LayerBlending::luminosity:
        return setLum(b, lum(s));
    default:
        return s;
    }
}

} // namespace

Rgba blendReference(int mode, const Rgba& source, const Rgba& backdrop) {
    double as = source[3], ab = backdrop[3];
    Colour cs{}, cb{};
    for (int c = 0; c < 3; ++c) {
        // An alpha of 0 gives a black straight colour; its weight in the sum below is then 0, so
        // it never shows.
        cs[c] = as > 0 ? source[c] / as : 0;
        cb[c] = ab > 0 ? backdrop[c] / ab : 0;
    }
    Colour mixed = mixing(mode, cb, cs);
    Rgba out{};
    for (int c = 0; c < 3; ++c)
        out[c] = (1 - ab) * source[c] + (1 - as) * backdrop[c] + as * ab * mixed[c];
    // Union of coverages: alphas 0.5 and 0.8 give 0.9.
    out[3] = as + ab - as * ab;
    return out;
}

} // namespace tandrel::test

// Every layer blend mode against reference pixels computed here, in double precision, from the
// compositing formulas (W3C where defined, the image-editor ones otherwise).
#include "GpuFixture.h"

#include "engine/image/BlendModes.h"
#include "model/records/LayerEnumerations.h"

#include <algorithm>
#include <functional>

namespace tandrel::test {
namespace {

using Colour = std::array<double, 3>;

double lum(const Colour& c) {
    return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
}

Colour clipColor(Colour c) {
    double l = lum(c), n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
    for (double& v : c) {
        if (n < 0)
            v = l + (v - l) * l / (l - n);
    }
    if (x > 1)
        for (double& v : c)
            v = l + (v - l) * (1 - l) / (x - l);
    return c;
}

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
    // The W3C steps: the largest channel becomes s, the smallest 0, the middle one in proportion.
    std::array<int, 3> order{0, 1, 2};
    std::sort(order.begin(), order.end(), [&](int a, int b) { return c[a] < c[b]; });
    double mn = c[order[0]], mid = c[order[1]], mx = c[order[2]];
    Colour r{};
    if (mx > mn) {
        r[order[1]] = (mid - mn) * s / (mx - mn);
        r[order[2]] = s;
    }
    return r;
}

using Separable = std::function<double(double b, double s)>;

Colour perChannel(const Separable& f, const Colour& b, const Colour& s) {
    return {f(b[0], s[0]), f(b[1], s[1]), f(b[2], s[2])};
}

double hardLight(double b, double s) {
    return s <= 0.5 ? b * 2 * s : b + (2 * s - 1) - b * (2 * s - 1);
}

// B(Cb, Cs) of each mode, in the modes' stored order.
Colour mixing(int mode, const Colour& b, const Colour& s) {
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
        return perChannel([](double x, double y) { return hardLight(y, x); }, b, s);
    case LayerBlending::softLight:
        return perChannel(
            [](double x, double y) {
                x = std::max(x, 0.0);
                if (y <= 0.5)
                    return x - (1 - 2 * y) * x * (1 - x);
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

// Premultiplied source over premultiplied backdrop by the W3C compositing model.
Rgba reference(int mode, const Rgba& source, const Rgba& backdrop) {
    double as = source[3], ab = backdrop[3];
    Colour cs{}, cb{};
    for (int c = 0; c < 3; ++c) {
        cs[c] = as > 0 ? source[c] / as : 0;
        cb[c] = ab > 0 ? backdrop[c] / ab : 0;
    }
    Colour mixed = mixing(mode, cb, cs);
    Rgba out{};
    for (int c = 0; c < 3; ++c)
        out[c] = (1 - ab) * source[c] + (1 - as) * backdrop[c] + as * ab * mixed[c];
    out[3] = as + ab - as * ab;
    return out;
}

// Source and backdrop pairs (premultiplied): dark over light, light over dark, equal, saturated
// colours for the non-separable modes, partial alphas, and the edge values 0 and 1. Channel sums
// avoid 1 except where both values are exact, since hard mix turns on that tie.
const std::vector<std::pair<Rgba, Rgba>> pairs{
    {{0.2, 0.4, 0.6, 1}, {0.7, 0.5, 0.3, 1}},
    {{0.92, 0.8, 0.6, 1}, {0.1, 0.3, 0.45, 1}},
    {{0.5, 0.5, 0.5, 1}, {0.5, 0.5, 0.5, 1}},
    {{0.95, 0.1, 0.2, 1}, {0.1, 0.6, 0.9, 1}},
    {{0.15, 0.3, 0.05, 0.5}, {0.2, 0.4, 0.6, 0.8}},
    {{0.4, 0.1, 0.3, 0.6}, {0.45, 0.45, 0.1, 0.5}},
    {{0, 1, 0.25, 1}, {1, 0, 0.75, 1}},
    {{0.3, 0.6, 0.9, 1}, {0, 0, 0, 0}},
    {{0, 0, 0, 0}, {0.3, 0.6, 0.9, 1}},
    {{0.75, 0.2, 0.95, 1}, {0.2, 0.7, 0.15, 1}},
};

class BlendTest : public GpuTest {};

TEST_F(BlendTest, EveryModeMatchesTheReferenceTable) {
    int n = int(pairs.size());
    auto sources = picture(n, 1, [](int x, int) { return pairs[std::size_t(x)].first; });
    auto backdrops = picture(n, 1, [](int x, int) { return pairs[std::size_t(x)].second; });
    for (int mode = 0; mode < layerBlendModeCount; ++mode) {
        Pixels p = read(sources.blended(LayerBlending(mode), backdrops), {0, 0, double(n), 1});
        for (int i = 0; i < n; ++i) {
            const auto& [s, b] = pairs[std::size_t(i)];
            EXPECT_RGBA_NEAR(p.at(i, 0), reference(mode, s, b), 3e-3) << "mode " << mode << ", pair " << i;
        }
    }
}

// Colours below black and above white, as contrast above 1 and brightness below 0 leave them, over
// and under ordinary ones; each layer's picture is opaque, as a processed layer's is.
const std::vector<std::pair<Rgba, Rgba>> extendedPairs{
    {{0.01, 0.02, 0.6, 1}, {-0.35, -1.5, 0.2, 1}},
    {{0.8, 0.9, 0.55, 1}, {-0.35, -20, -0.05, 1}},
    {{-0.5, 0.3, 1.4, 1}, {0.25, -0.2, 0.7, 1}},
    {{1.3, -0.1, 0.45, 1}, {1.2, 0.15, -0.6, 1}},
};

TEST_F(BlendTest, ColoursBeyondBlackAndWhiteMatchTheGuardedFormulas) {
    int n = int(extendedPairs.size());
    auto sources = picture(n, 1, [](int x, int) { return extendedPairs[std::size_t(x)].first; });
    auto backdrops = picture(n, 1, [](int x, int) { return extendedPairs[std::size_t(x)].second; });
    for (int mode = 0; mode < layerBlendModeCount; ++mode) {
        Pixels p = read(sources.blended(LayerBlending(mode), backdrops), {0, 0, double(n), 1});
        for (int i = 0; i < n; ++i) {
            const auto& [s, b] = extendedPairs[std::size_t(i)];
            const Rgba expected = reference(mode, s, b);
            const double scale =
                std::max({1.0, std::abs(expected[0]), std::abs(expected[1]), std::abs(expected[2])});
            EXPECT_RGBA_NEAR(p.at(i, 0), expected, 3e-3 * scale) << "mode " << mode << ", pair " << i;
        }
    }
    // What the guards are for: a dark backdrop below black, divided by or soft-lit with an almost
    // black source, stays within black and white.
    for (LayerBlending mode : {LayerBlending::divide, LayerBlending::softLight}) {
        Pixels p = read(sources.blended(mode, backdrops), {0, 0, double(n), 1});
        for (int i = 0; i < 2; ++i)
            for (int c = 0; c < 3; ++c) {
                EXPECT_GE(p.at(i, 0)[std::size_t(c)], -1e-3) << "mode " << int(mode) << ", pair " << i;
                EXPECT_LE(p.at(i, 0)[std::size_t(c)], 1 + 1e-3) << "mode " << int(mode) << ", pair " << i;
            }
    }
}

TEST_F(BlendTest, AModeOutsideTheTableIsRefusedAndLeavesTheBackdrop) {
    int n = int(pairs.size());
    auto sources = picture(n, 1, [](int x, int) { return pairs[std::size_t(x)].first; });
    auto backdrops = picture(n, 1, [](int x, int) { return pairs[std::size_t(x)].second; });
    for (int mode : {layerBlendModeCount, 99, -1}) {
        Pixels p = read(sources.blended(LayerBlending(mode), backdrops), {0, 0, double(n), 1});
        for (int i = 0; i < n; ++i)
            EXPECT_RGBA_NEAR(p.at(i, 0), pairs[std::size_t(i)].second, 1e-3)
                << "mode " << mode << ", pair " << i;
    }
}

TEST_F(BlendTest, SourceInKeepsTheForegroundWhereTheBackgroundIs) {
    auto fg = solid(2, 1, {0.5, 0.25, 0, 0.5});
    auto bg = picture(2, 1, [](int x, int) { return x == 0 ? Rgba{0, 0, 0, 1} : Rgba{0, 0, 0, 0.5}; });
    Pixels p = read(fg.sourceIn(bg), {0, 0, 2, 1});
    EXPECT_RGBA_NEAR(p.at(0, 0), (Rgba{0.5, 0.25, 0, 0.5}), 1e-3);
    EXPECT_RGBA_NEAR(p.at(1, 0), (Rgba{0.25, 0.125, 0, 0.25}), 1e-3);
}

} // namespace
} // namespace tandrel::test

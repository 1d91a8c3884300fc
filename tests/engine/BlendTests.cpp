// Every layer blend mode against reference pixels computed in double precision.
#include "BlendReference.h"
#include "GpuFixture.h"

#include "model/records/LayerEnumerations.h"

#include <algorithm>

namespace tandrel::test {
namespace {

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
            EXPECT_RGBA_NEAR(p.at(i, 0), blendReference(mode, s, b), 3e-3)
                << "mode " << mode << ", pair " << i;
        }
    }
}

// Colours below black and above white, as contrast above 1 and brightness below 0 leave them, over
// and under ordinary ones; each layer's picture is opaque, as a processed layer's is. The last four
// have a luminosity beyond black or white, each backdrop all but grey: there the modes that set a
// luminosity draw its grey, where their clip would turn a colour over and magnify what little it has.
const std::vector<std::pair<Rgba, Rgba>> extendedPairs{
    {{0.01, 0.02, 0.6, 1}, {-0.35, -1.5, 0.2, 1}},        {{0.8, 0.9, 0.55, 1}, {-0.35, -20, -0.05, 1}},
    {{-0.5, 0.3, 1.4, 1}, {0.25, -0.2, 0.7, 1}},          {{1.3, -0.1, 0.45, 1}, {1.2, 0.15, -0.6, 1}},
    {{0.84, 0.79, 0.57, 1}, {-0.3, -0.3004, -0.2998, 1}}, {{-0.2, -0.35, 0.15, 1}, {0.6, 0.2, 0.9, 1}},
    {{0.2, 0.7, 0.4, 1}, {1.3, 1.3004, 1.2998, 1}},       {{1.25, 1.4, 0.9, 1}, {0.1, 0.6, 0.3, 1}},
};

TEST_F(BlendTest, ColoursBeyondBlackAndWhiteMatchTheGuardedFormulas) {
    int n = int(extendedPairs.size());
    auto sources = picture(n, 1, [](int x, int) { return extendedPairs[std::size_t(x)].first; });
    auto backdrops = picture(n, 1, [](int x, int) { return extendedPairs[std::size_t(x)].second; });
    for (int mode = 0; mode < layerBlendModeCount; ++mode) {
        Pixels p = read(sources.blended(LayerBlending(mode), backdrops), {0, 0, double(n), 1});
        for (int i = 0; i < n; ++i) {
            const auto& [s, b] = extendedPairs[std::size_t(i)];
            const Rgba expected = blendReference(mode, s, b);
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

// The colour-cube keys: colours of the key band turn transparent, dark and unsaturated colours
// stay, and keying never draws outside the keyed picture.
#include "GpuFixture.h"

#include "engine/ChromaKeyCube.h"
#include "engine/LayerProcessing.h"

namespace tandrel::test {
namespace {

TEST(ChromaKeyCubeTest, MappingOfTheBands) {
    EXPECT_EQ(chromaKeyMapping(KeyColor::green, 0, 1, 0)[3], 0);
    EXPECT_EQ(chromaKeyMapping(KeyColor::blue, 0, 0, 1)[3], 0);
    for (KeyColor key : {KeyColor::green, KeyColor::blue}) {
        EXPECT_EQ(chromaKeyMapping(key, 0, 0, 0), (std::array<double, 4>{0, 0, 0, 1}));
        auto white = chromaKeyMapping(key, 1, 1, 1);
        for (double v : white)
            EXPECT_NEAR(v, 1, 1e-12);
    }
    EXPECT_NEAR(chromaKeyMapping(KeyColor::green, 0, 0.3, 0)[3], 0.5, 1e-9);
    // Hue 0.47 lies in the green ramp out (k = 0.5): hue moves to 0.52, saturation halves.
    // (0, 1, 0.82) has hue 0.47, saturation 1 and brightness 1.
    auto ramp = chromaKeyMapping(KeyColor::green, 0, 1, 0.82);
    EXPECT_NEAR(ramp[3], 0.5, 1e-9);
    // Hue 0.52, saturation 0.5, brightness 1 is (0.5, 0.94, 1).
    EXPECT_NEAR(ramp[0] / ramp[3], 0.5, 1e-9);
    EXPECT_NEAR(ramp[1] / ramp[3], 0.94, 1e-9);
    EXPECT_NEAR(ramp[2] / ramp[3], 1, 1e-9);
    const auto& cube = chromaKeyCube(KeyColor::green);
    EXPECT_EQ(cube.size(), std::size_t(64 * 64 * 64 * 4));
    EXPECT_EQ(cube[(63 * 64) * 4 + 3], 0.0f); // entry (0, 63, 0): pure green
}

class ChromaKeyTest : public GpuTest {};

TEST_F(ChromaKeyTest, KeyColoursBecomeTransparentOthersStay) {
    const std::vector<Rgba> colours{{0, 1, 0, 1}, {0, 0.3, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 1, 1}};
    auto row = picture(5, 1, [&](int x, int) { return colours[std::size_t(x)]; });
    Pixels green = read(applyKey(row, LayerTransparency::chromaKeyGreen), {0, 0, 5, 1});
    EXPECT_NEAR(green.at(0, 0)[3], 0, 1e-3);
    EXPECT_NEAR(green.at(1, 0)[3], 0.5, 0.02);
    EXPECT_RGBA_NEAR(green.at(2, 0), colours[2], 2e-3);
    EXPECT_RGBA_NEAR(green.at(3, 0), colours[3], 2e-3);
    EXPECT_RGBA_NEAR(green.at(4, 0), colours[4], 2e-3);

    Pixels blue = read(applyKey(row, LayerTransparency::chromaKeyBlue), {0, 0, 5, 1});
    EXPECT_NEAR(blue.at(4, 0)[3], 0, 1e-3);
    EXPECT_RGBA_NEAR(blue.at(0, 0), colours[0], 2e-3);
    EXPECT_RGBA_NEAR(blue.at(2, 0), colours[2], 2e-3);
    EXPECT_RGBA_NEAR(blue.at(3, 0), colours[3], 2e-3);

    Pixels unkeyed = read(applyKey(row, LayerTransparency::normal), {0, 0, 5, 1});
    EXPECT_RGBA_NEAR(unkeyed.at(0, 0), colours[0], 1e-3);
}

TEST_F(ChromaKeyTest, NothingAppearsOutsideTheKeyedPicture) {
    // The cube maps transparent black to opaque black; the key keeps to the input's extent.
    auto image = solid(2, 2, {1, 0, 0, 1}).transformed(Transform2D::translation(3, 3));
    for (auto key : {LayerTransparency::chromaKeyGreen, LayerTransparency::chromaKeyBlue}) {
        auto keyed = applyKey(image, key);
        EXPECT_EQ(keyed.extent(), (Rect{3, 3, 2, 2}));
        Pixels p = read(keyed, {0, 0, 8, 8});
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y) {
                bool inside = x >= 3 && x < 5 && y >= 3 && y < 5;
                EXPECT_NEAR(p.at(x, y)[3], inside ? 1 : 0, 1e-3) << x << "," << y;
            }
    }
}

} // namespace
} // namespace tandrel::test

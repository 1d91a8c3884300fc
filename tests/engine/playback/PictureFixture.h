#pragma once
// Whole-picture tests: a player's output rendered through the headless GL executor over a real
// media container, stills decoded before playing, and colours compared with a tolerance.

#include "ContainerFixture.h"

#include "media/decoding/ImageMediaCache.h"
#include "support/playback/PlayerRendering.h"

#include <array>
#include <cmath>

namespace tandrel::test {

using Rgba = std::array<double, 4>;

inline ::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, double tolerance = 0.02) {
    for (int c = 0; c < 4; ++c)
        if (!(std::abs(actual[c] - expected[c]) <= tolerance))
            return ::testing::AssertionFailure()
                   << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3]
                   << ") is not (" << expected[0] << ", " << expected[1] << ", " << expected[2] << ", "
                   << expected[3] << ")";
    return ::testing::AssertionSuccess();
}

class WholePictureTest : public ContainerPlaybackTest {
protected:
    void SetUp() override {
        std::string reason;
        rendering = PlayerRendering::make(mainThread, &reason);
        if (!rendering)
            GTEST_SKIP() << "no EGL device: " << reason;
    }
    // Decodes the stills before playing, so that the first refreshes show them.
    void loadImages(std::initializer_list<const char*> names) {
        auto& images = container->extension<ImageMediaCache>();
        for (const char* name : names)
            images.imageMedia(MediaName{name});
        ASSERT_TRUE(runMainUntil([&] {
            for (const char* name : names)
                if (images.requests().isInProgress(MediaName{name}))
                    return false;
            return true;
        }));
    }
    static LayerState still(const std::string& name) {
        return LayerState{.kind = LayerKind::imageFile, .media = name};
    }
    // A 64 × 36 still whose left half is green (keyed out by a green key) and whose right half is
    // magenta (kept).
    void writeKeyedHalf(const std::string& name) {
        QImage keyed(64, 36, QImage::Format_RGBA8888);
        keyed.fill(QColor(0, 255, 0));
        for (int y = 0; y < 36; ++y)
            for (int x = 32; x < 64; ++x)
                keyed.setPixelColor(x, y, QColor(255, 0, 255));
        writeImage(name, keyed);
    }

    std::unique_ptr<PlayerRendering> rendering;
};

} // namespace tandrel::test

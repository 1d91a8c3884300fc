// Live pictures on the GPU: NDI frames sampled in their byte order, and the front camera drawn
// mirrored.

#include "../GpuFixture.h"
#include "CaptureFixture.h"

#include "engine/capture/FrameSourceVideoCapture.h"
#include "engine/capture/InProcessNdi.h"
#include "engine/capture/NdiReceiver.h"
#include "support/Eventually.h"

namespace tandrel::test {
namespace {

// Adds a fake main thread whose queue eventually runs until a capture session delivers.
class LivePictureTest : public GpuTest {
protected:
    FakeMainThread main;
};

TEST_F(LivePictureTest, NdiFramesAreSampledInTheirByteOrder) {
    // The receiver is started before anything is sent, so each sendVideo below is the next frame
    // captureNewFrame can take; the false leaves lowBandwidth off.
    ndi::InProcessNdi network;
    auto sender = network.addSender("CAM");
    NdiReceiver receiver("Tandrel: studio", network);
    receiver.start("CAM", false);
    // Red, then blue with a fourth byte of 0 (transparent in BGRA, ignored in BGRX).
    auto pixels = std::make_shared<const std::vector<std::uint8_t>>(
        std::vector<std::uint8_t>{0, 0, 255, 255, 255, 0, 0, 0});
    // Each format is paired with what the second pixel must read as; the first pixel is red in
    // both.
    const struct {
        std::uint32_t fourCC;
        Rgba second;
    } cases[] = {{ndi::fourCCBGRA, {0, 0, 0, 0}}, {ndi::fourCCBGRX, {0, 0, 1, 1}}};
    for (const auto& [fourCC, second] : cases) {
        // A 2 × 1 picture with an 8-byte stride, the same buffer and time code for both cases.
        sender->sendVideo(2, 1, fourCC, 8, pixels, 1);
        NdiReceiver::Capture capture = receiver.captureNewFrame();
        ASSERT_TRUE(capture.picture);
        Pixels drawn = read(ImageRecipe::video(capture.picture), {0, 0, 2, 1});
        EXPECT_RGBA_NEAR(drawn.at(0, 0), (Rgba{1, 0, 0, 1}), 0.01);
        EXPECT_RGBA_NEAR(drawn.at(1, 0), second, 0.01);
    }
}

TEST_F(LivePictureTest, TheFrontCameraIsDrawnMirrored) {
    // The left half red and the right half blue, 32 × 18.
    const std::string halves = "color=red:size=16x18:rate=25[left];color=blue:size=16x18:rate=25[right];"
                               "[left][right]hstack";
    TestDeviceList devices;
    // Both cameras show the same picture; only the front flag of the first differs.
    devices.set({testCamera("pci-laptop", true, halves), testCamera("usb-one", false, halves)});
    for (const auto& [source, leftIsBlue] : {std::pair{"F", true}, std::pair{"X", false}}) {
        SCOPED_TRACE(source);
        FrameSourceVideoCapture capture(CaptureParams::parse(source), devices);
        double tick = 0;
        // tick grows on every poll so each call is a new refresh.
        ASSERT_TRUE(eventually(main.queue, [&] { return capture.aquireFrame(++tick); }));
        Pixels drawn = read(*capture.currentFrame()->image, {0, 0, 32, 18});
        const Rgba red{1, 0, 0, 1}, blue{0, 0, 1, 1};
        // Columns 2 and 29 on row 9 sit well inside each 16-pixel half. Mirroring maps x to 32 −
        // x, so column 2 shows source column 30 (blue) and column 29 shows column 3 (red).
        EXPECT_RGBA_NEAR(drawn.at(2, 9), leftIsBlue ? blue : red, 0.05);
        EXPECT_RGBA_NEAR(drawn.at(29, 9), leftIsBlue ? red : blue, 0.05);
    }
}

} // namespace
} // namespace tandrel::test

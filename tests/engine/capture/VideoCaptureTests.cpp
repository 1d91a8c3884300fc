// Capture devices played through FFmpeg: lavfi test sources stand in for cameras in a device list
// the tests control.

#include "CaptureFixture.h"

#include "engine/av/OpeningWorker.h"
#include "engine/capture/FrameSourceVideoCapture.h"
#include "engine/capture/LivePlaceholder.h"
#include "support/Eventually.h"
#include "support/ProcessThreads.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tandrel {
namespace {

class VideoCaptureTest : public ::testing::Test {
protected:
    bool placeholderShown(FrameSource& source) {
        return source.aquireFrame(++tick) && source.currentFrame()->image == livePlaceholder().image;
    }
    bool pictureShown(FrameSource& source) {
        return source.aquireFrame(++tick) && source.currentFrame()->image != livePlaceholder().image;
    }

    FakeMainThread main;
    TestDeviceList devices;
    double tick = 0;
};

TEST_F(VideoCaptureTest, ShowsTheDevicesPicturesAndTheGreyImageOnceWhileItIsAway) {
    devices.set({testCamera("usb-one"), testCamera("pci-laptop", true)});
    FrameSourceVideoCapture source(CaptureParams::parse("X/usb-one"), devices);
    ASSERT_TRUE(eventually(main.queue, [&] { return pictureShown(source); }));
    const Frame& frame = *source.currentFrame();
    EXPECT_EQ(frame.image->node().kind, ImageNodeKind::video); // an external device is not mirrored
    EXPECT_EQ(source.pipeline().videoDevice()->uniqueID, "usb-one");

    devices.set({testCamera("pci-laptop", true)}); // the front camera is not external
    EXPECT_TRUE(placeholderShown(source));
    main.queue.drain();
    EXPECT_FALSE(source.aquireFrame(++tick)); // once only

    devices.set({testCamera("pci-laptop", true), testCamera("usb-one")});
    EXPECT_TRUE(eventually(main.queue, [&] { return pictureShown(source); }));
}

// An exit() in the middle of the run destroys no capture source: stopping every live worker ends
// its session's thread there, FFmpeg's with it; the source then goes as usual.
TEST_F(VideoCaptureTest, StoppingEveryLiveWorkerEndsTheSessionOfASourceStillAlive) {
    const long before = test::processThreads();
    devices.set({testCamera("usb-one")});
    {
        FrameSourceVideoCapture source(CaptureParams::parse("X/usb-one"), devices);
        ASSERT_TRUE(eventually(main.queue, [&] { return pictureShown(source); }));
        ASSERT_GT(test::processThreads(), before);
        av::LiveWorkers::stopAll();
        EXPECT_TRUE(test::threadsBackTo(before))
            << test::processThreads() << " threads, " << before << " before";
    }
    EXPECT_TRUE(test::threadsBackTo(before));
}

// A device of 25 pictures a second measures 25 once it has delivered for a second.
TEST_F(VideoCaptureTest, ThePipelineMeasuresTheDevicesFrameRate) {
    devices.set({testCamera("usb-one")});
    FrameSourceVideoCapture source(CaptureParams::parse("X/usb-one"), devices);
    EXPECT_EQ(source.pipeline().videoFrameRate(), 0);
    EXPECT_TRUE(eventually(main.queue, [&] {
        return std::abs(source.pipeline().videoFrameRate() - 25) < 1e-3;
    })) << source.pipeline().videoFrameRate();
}

TEST_F(VideoCaptureTest, TheFrontCameraIsMirrored) {
    devices.set({testCamera("usb-one"), testCamera("pci-laptop", true)});
    FrameSourceVideoCapture source(CaptureParams::parse("F"), devices);
    ASSERT_TRUE(eventually(main.queue, [&] { return pictureShown(source); }));
    const ImageNode& node = source.currentFrame()->image->node();
    ASSERT_EQ(node.kind, ImageNodeKind::transform);
    EXPECT_EQ(node.transform.apply({1, 5}), (Point{31, 5}));
    EXPECT_EQ(node.extent, (Rect{0, 0, 32, 18}));
}

TEST_F(VideoCaptureTest, WithoutADeviceTheGreyImageShowsOnce) {
    FrameSourceVideoCapture source(CaptureParams::parse("X"), devices);
    EXPECT_TRUE(placeholderShown(source));
    EXPECT_FALSE(source.aquireFrame(++tick));
    EXPECT_FALSE(source.pipeline().videoDevice());
}

TEST_F(VideoCaptureTest, AFailedSessionShowsTheGreyImageAndStartsAgain) {
    // A device that stops delivering after a fifth of a second, each time it is opened.
    devices.set({testCamera("usb-flaky", false, "testsrc=size=32x18:rate=25:duration=0.2")});
    FrameSourceVideoCapture source(CaptureParams::parse("X"), devices);
    ASSERT_TRUE(eventually(main.queue, [&] { return pictureShown(source); }));
    ASSERT_TRUE(eventually(main.queue, [&] { return placeholderShown(source); }));
    EXPECT_TRUE(eventually(main.queue, [&] { return pictureShown(source); }));
    EXPECT_TRUE(source.pipeline().isRunning());
}

TEST_F(VideoCaptureTest, ADeviceThatCannotBeOpenedLeavesTheGreyImage) {
    devices.set({CaptureDevice{.uniqueID = "usb-gone", .url = "/nonexistent/video9"}});
    FrameSourceVideoCapture source(CaptureParams::parse("X"), devices);
    EXPECT_TRUE(eventually(main.queue, [&] { return placeholderShown(source); }));
    EXPECT_FALSE(source.aquireFrame(++tick));
}

} // namespace
} // namespace tandrel

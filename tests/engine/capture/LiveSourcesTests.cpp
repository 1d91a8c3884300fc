// Live inputs behind layers: two layers on one input (an NDI stream, a capture device) open it
// once and both see each new frame once per refresh.

#include "../playback/PlaybackFixture.h"
#include "CaptureFixture.h"

#include "engine/capture/FrameSourceVideoCapture.h"
#include "engine/capture/InProcessNdi.h"
#include "engine/capture/LiveSources.h"
#include "engine/playback/FrameSourceLayer.h"
#include "engine/playback/LayerMedia.h"
#include "engine/playback/SharedFrameSource.h"
#include "support/Eventually.h"

namespace tandrel::test {
namespace {

// Installs the in-process network as NDI backend and a live-source factory for layers; the
// destructor removes both in reverse order.
class LiveLayerTest : public PlaybackTest {
protected:
    LiveLayerTest() {
        ndi::setBackend(&network);
        LayerMedia::setLiveSourceFactory(LiveSources{.productName = "Tandrel", .computerName = "studio"});
    }
    ~LiveLayerTest() override {
        LayerMedia::setLiveSourceFactory({});
        ndi::setBackend(nullptr);
    }

    // The layer gets no media of its own, so its source comes from the live-source factory. layers
    // keeps it alive, which keeps the returned reference valid until layers is cleared.
    FrameSource& liveLayer(const std::string& identifier, LayerKind kind = LayerKind::videoNDI,
                           const std::string& media = "CAM") {
        auto layer = addOverlay(identifier, LayerState{.kind = kind, .media = media});
        layers.push_back(FrameSourceLayer::make(nullptr, layer));
        return *layers.back()->base();
    }
    // Each call sends a fresh 2 × 1 BGRX buffer; the caller's time code decides whether a refresh
    // sees a new frame.
    void send(std::int64_t timeCode) {
        sender->sendVideo(2, 1, ndi::fourCCBGRX, 8,
                          std::make_shared<const std::vector<std::uint8_t>>(8, 0x40), timeCode);
    }

    ndi::InProcessNdi network;
    // network is declared first, so the sender is added to it once it exists.
    std::shared_ptr<ndi::InProcessSender> sender = network.addSender("CAM");
    std::vector<std::shared_ptr<FrameSourceLayer>> layers;
};

TEST_F(LiveLayerTest, TwoLayersOnOneStreamOpenItOnceAndEachSeesEveryFrameOnce) {
    FrameSource& first = liveLayer("A");
    FrameSource& second = liveLayer("B");
    // The receiver name joins productName and computerName as "Tandrel: studio".
    EXPECT_EQ(network.receiversCreated(), 1);
    EXPECT_EQ(network.lastReceiverSettings().receiverName, "Tandrel: studio");

    for (double tick = 1; tick <= 3; ++tick) {
        SCOPED_TRACE(tick);
        // Time codes 400000, 800000, 1200000: each differs from the last, so each is new.
        send(std::int64_t(tick) * 400'000); // a new frame every tick
        EXPECT_TRUE(first.aquireFrame(tick));
        EXPECT_TRUE(second.aquireFrame(tick));
        // A second call on the same tick takes nothing.
        EXPECT_FALSE(first.aquireFrame(tick));
        EXPECT_EQ(first.currentFrame()->image, second.currentFrame()->image);
    }
    EXPECT_FALSE(second.aquireFrame(4)); // nothing new
    EXPECT_FALSE(first.aquireFrame(4));
    // Frames replaced at earlier ticks have been given back to the network.
    EXPECT_EQ(network.outstandingFrames(), 1); // only the picture shown is held
}

TEST_F(LiveLayerTest, TwoLayersOnOneCaptureDeviceShareItsSession) {
    TestDeviceList devices;
    devices.set({testCamera("usb-one")});
    // Capture-device layers look devices up in this list until it is reset below.
    setCaptureDevices(&devices);
    FrameSource& first = liveLayer("A", LayerKind::videoCapture, "X");
    FrameSource& second = liveLayer("B", LayerKind::videoCapture, "X");
    // A reference dynamic_cast throws std::bad_cast unless the source really is a shared wrapper;
    // both wrappers must point at one shared source.
    auto& shared = dynamic_cast<FrameSourceSharedWrapper&>(first);
    EXPECT_EQ(shared.shared(), dynamic_cast<FrameSourceSharedWrapper&>(second).shared());
    const auto& capture = dynamic_cast<FrameSourceVideoCapture&>(shared.shared()->base());
    EXPECT_EQ(capture.pipeline().videoDevice()->uniqueID, "usb-one");

    double tick = 0;
    // eventually runs the main queue until the session's first picture arrives; the second layer
    // then takes it on that same tick.
    EXPECT_TRUE(eventually(main.queue, [&] { return first.aquireFrame(++tick); }));
    EXPECT_TRUE(second.aquireFrame(tick));
    EXPECT_EQ(first.currentFrame()->image, second.currentFrame()->image);
    layers.clear(); // the session ends with its last user, before the device list goes
    setCaptureDevices(nullptr);
}

} // namespace
} // namespace tandrel::test

// Live inputs behind layers: two layers on one NDI stream open it once and both see each new
// frame once per refresh.

#include "../playback/PlaybackFixture.h"

#include "engine/capture/InProcessNdi.h"
#include "engine/capture/LiveSources.h"
#include "engine/playback/FrameSourceLayer.h"
#include "engine/playback/LayerMedia.h"
#include "engine/playback/SharedFrameSource.h"

namespace tandrel::test {
namespace {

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

    FrameSource& ndiLayer(const std::string& identifier) {
        auto layer = addOverlay(identifier, LayerState{.kind = LayerKind::videoNDI, .media = "CAM"});
        layers.push_back(FrameSourceLayer::make(nullptr, layer));
        return *layers.back()->base();
    }
    void send(std::int64_t timeCode) {
        sender->sendVideo(2, 1, ndi::fourCCBGRX, 8,
                          std::make_shared<const std::vector<std::uint8_t>>(8, 0x40), timeCode);
    }

    ndi::InProcessNdi network;
    std::shared_ptr<ndi::InProcessSender> sender = network.addSender("CAM");
    std::vector<std::shared_ptr<FrameSourceLayer>> layers;
};

TEST_F(LiveLayerTest, TwoLayersOnOneStreamOpenItOnceAndEachSeesEveryFrameOnce) {
    FrameSource& first = ndiLayer("A");
    FrameSource& second = ndiLayer("B");
    EXPECT_EQ(network.receiversCreated(), 1);
    EXPECT_EQ(network.lastReceiverSettings().receiverName, "Tandrel: studio");

    for (double tick = 1; tick <= 3; ++tick) {
        SCOPED_TRACE(tick);
        send(std::int64_t(tick) * 400'000); // a new frame every tick
        EXPECT_TRUE(first.aquireFrame(tick));
        EXPECT_TRUE(second.aquireFrame(tick));
        EXPECT_FALSE(first.aquireFrame(tick));
        EXPECT_EQ(first.currentFrame()->image, second.currentFrame()->image);
    }
    EXPECT_FALSE(second.aquireFrame(4)); // nothing new
    EXPECT_FALSE(first.aquireFrame(4));
    EXPECT_EQ(network.outstandingFrames(), 1); // only the picture shown is held
}

} // namespace
} // namespace tandrel::test

// Shared live inputs: one input per key and composition, each new frame once to every user, the
// input's volume that of its loudest living user, and an input that goes with its last user.

#include "PlaybackFixture.h"

#include "engine/playback/FrameSourceLayer.h"
#include "engine/playback/LayerMedia.h"
#include "engine/playback/SharedFrameSource.h"

namespace tandrel::test {
namespace {

class SharedFrameSourceTest : public PlaybackTest {
protected:
    // The factory keeps only a weak handle on each input it opens and counts the opens, so tests
    // can see both how many inputs were made and when one was freed.
    SharedFrameSourceTest() {
        LayerMedia::setLiveSourceFactory([this](const MediaKey&) {
            auto input = std::make_shared<TestSource>();
            inputs.push_back(input);
            ++opened;
            return input;
        });
    }
    // Clears the factory so no later test calls a lambda holding this fixture's pointer.
    ~SharedFrameSourceTest() override { LayerMedia::setLiveSourceFactory({}); }

    std::shared_ptr<FrameSourceLayer> ndiLayer(const std::string& identifier,
                                               const std::string& stream = "CAM") {
        auto layer = addOverlay(identifier, LayerState{.kind = LayerKind::videoNDI, .media = stream});
        return FrameSourceLayer::make(nullptr, layer);
    }
    static FrameSourceSharedWrapper& wrapper(const FrameSourceLayer& source) {
        // Throws std::bad_cast if the layer's base is not a shared wrapper.
        return dynamic_cast<FrameSourceSharedWrapper&>(*source.base());
    }

    std::vector<std::weak_ptr<TestSource>> inputs;
    int opened = 0;
};

TEST_F(SharedFrameSourceTest, OneInputPerKeyEachFrameOncePerUser) {
    auto first = ndiLayer("A");
    auto second = ndiLayer("B");
    auto otherStream = ndiLayer("C", "OTHER");
    // Three layers over two streams open two inputs: A and B share the "CAM" input.
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(wrapper(*first).shared(), wrapper(*second).shared());
    EXPECT_NE(wrapper(*first).shared(), wrapper(*otherStream).shared());

    auto input = inputs.front().lock();
    input->push(colourFrame({1, 0, 0, 1}));
    FrameSource& a = wrapper(*first);
    FrameSource& b = wrapper(*second);
    EXPECT_TRUE(a.aquireFrame(1));
    EXPECT_TRUE(b.aquireFrame(1));
    EXPECT_EQ(a.currentFrame()->image, b.currentFrame()->image);
    // Of the four calls, only the first at each refresh brings a frame, and only two of them reach
    // the input.
    EXPECT_FALSE(a.aquireFrame(1)); // asked twice at one refresh
    EXPECT_FALSE(b.aquireFrame(2)); // nothing new from the input
    EXPECT_EQ(input->pulls, 2);

    // A user added later joins the existing input instead of opening one.
    auto later = ndiLayer("D");
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(wrapper(*later).shared(), wrapper(*first).shared());
}

TEST_F(SharedFrameSourceTest, TheInputGoesWithItsLastUser) {
    auto first = ndiLayer("A");
    auto second = ndiLayer("B");
    first.reset();
    EXPECT_FALSE(inputs.front().expired());
    second.reset();
    EXPECT_TRUE(inputs.front().expired());
    auto again = ndiLayer("C");
    // C opens a new input, the count's second, since the first went with B.
    EXPECT_EQ(opened, 2);
}

TEST_F(SharedFrameSourceTest, TheInputPlaysAtItsLoudestLivingUser) {
    auto quiet = ndiLayer("A");
    auto loud = ndiLayer("B");
    auto input = inputs.front().lock();
    wrapper(*quiet).setVolume(0.3f);
    wrapper(*loud).setVolume(0.8f);
    // The input plays at the loudest user's volume: 0.3 and 0.8 give 0.8, and dropping the loud
    // one to 0 leaves 0.3.
    EXPECT_FLOAT_EQ(input->volume(), 0.8f);
    wrapper(*loud).setVolume(0);
    EXPECT_FLOAT_EQ(input->volume(), 0.3f);
    wrapper(*loud).setVolume(0.8f);
    loud.reset(); // a user that is gone no longer holds the volume up
    EXPECT_FLOAT_EQ(input->volume(), 0.3f);
    // A negative volume reads as 0 on the input.
    wrapper(*quiet).setVolume(-1);
    EXPECT_FLOAT_EQ(input->volume(), 0);
}

TEST_F(SharedFrameSourceTest, WithoutAnInputALiveLayerPlaysBlank) {
    LayerMedia::setLiveSourceFactory({});
    auto source = ndiLayer("A");
    // With no factory set, the layer's base is not a shared wrapper.
    EXPECT_FALSE(std::dynamic_pointer_cast<FrameSourceSharedWrapper>(source->base()));
}

} // namespace
} // namespace tandrel::test

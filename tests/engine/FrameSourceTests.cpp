// Frame sources hand out a changed picture once: an absent frame keeps the current one, a frame
// without an image replaces it; still-image and blank sources produce exactly one frame.
#include "engine/FrameSourceBlank.h"
#include "engine/FrameSourceImage.h"
#include "model/records/LayerEnumerations.h"

#include <gtest/gtest.h>

#include <deque>

namespace tandrel {
namespace {

class ScriptedSource final : public FrameSource {
public:
    std::deque<std::optional<Frame>> script;

protected:
    // Hands out one scripted entry per call and gives an absent frame once the script runs out.
    std::optional<Frame> aquireNextFrame(double) override {
        std::optional<Frame> next;
        if (!script.empty()) {
            // The front entry is swapped out before it is popped, so the returned value does not
            // refer to the removed element.
            next.swap(script.front());
            script.pop_front();
        }
        return next;
    }
};

ImageRecipe grey() {
    return ImageRecipe::constantColor({0.5, 0.5, 0.5, 1});
}

TEST(FrameSourceTest, AbsentFramesKeepTheCurrentOneAndImagelessFramesReplaceIt) {
    ScriptedSource source;
    // The script holds an imaged frame with multiply blending, then an absent frame, then a frame
    // without an image.
    source.script = {Frame{grey(), false, false, LayerBlending::multiply}, std::nullopt, Frame{}};
    // aquireFrame is true when the current frame changed.
    EXPECT_TRUE(source.aquireFrame(0));
    // The absent frame leaves the multiply frame in place and reports no change.
    EXPECT_FALSE(source.aquireFrame(1));
    ASSERT_TRUE(source.currentFrame());
    EXPECT_EQ(source.currentFrame()->blending, LayerBlending::multiply);
    EXPECT_TRUE(source.aquireFrame(2));
    ASSERT_TRUE(source.currentFrame());
    EXPECT_FALSE(source.currentFrame()->image);
}

TEST(FrameSourceTest, FreshBaseKnowsNothingAndCannotStep) {
    ScriptedSource source;
    EXPECT_FALSE(source.isReady());
    EXPECT_FALSE(source.currentTime());
    EXPECT_FALSE(source.duration());
    EXPECT_EQ(source.rate(), 0);
    EXPECT_EQ(source.volume(), 0);
    EXPECT_FALSE(source.currentFrame());
    bool called = false;
    // A fresh source never calls the step callback.
    source.step(1, [&](double) { called = true; });
    EXPECT_FALSE(called);
}

TEST(FrameSourceTest, ImageSourceWaitsForItsLoadThenGivesOneFrame) {
    FrameSourceImage source;
    // The source reports ready before its image has loaded, yet gives no frame until imageDidLoad
    // is called.
    EXPECT_TRUE(source.isReady());
    EXPECT_FALSE(source.aquireFrame(0));
    source.imageDidLoad(grey());
    EXPECT_TRUE(source.aquireFrame(1));
    // A second call after the single frame reports no change.
    EXPECT_FALSE(source.aquireFrame(2));
    ASSERT_TRUE(source.currentFrame());
    EXPECT_EQ(source.currentFrame()->image, grey());
    EXPECT_FALSE(source.currentFrame()->dimmed);
}

TEST(FrameSourceTest, FailedImageLoadGivesOneUndimmedFrameWithoutImage) {
    FrameSourceImage source;
    // A failed load still gives one frame, with no image and not dimmed.
    source.imageDidLoad(std::nullopt);
    EXPECT_TRUE(source.aquireFrame(0));
    EXPECT_FALSE(source.currentFrame()->image);
    EXPECT_FALSE(source.currentFrame()->dimmed);
}

TEST(FrameSourceTest, BlankSourceGivesOneDimmedBlackFrameAndTheSharedOneNone) {
    FrameSourceBlank blank;
    // The blank source's one frame is dimmed and shares Frame::black's image, which is unbounded.
    EXPECT_TRUE(blank.aquireFrame(0));
    EXPECT_FALSE(blank.aquireFrame(1));
    EXPECT_TRUE(blank.currentFrame()->dimmed);
    EXPECT_EQ(blank.currentFrame()->image, Frame::black().image);
    EXPECT_TRUE(blank.currentFrame()->image->extent().isInfinite());

    auto shared = FrameSourceBlank::shared();
    // The shared blank source gives no frame and has a stalling delay of zero.
    EXPECT_FALSE(shared->aquireFrame(0));
    EXPECT_EQ(shared->stallingDelay, 0.0);
    EXPECT_FALSE(Frame::empty().image);
    EXPECT_TRUE(Frame::empty().dimmed);
}

} // namespace
} // namespace tandrel

// The order in which a player needs its composition's media: the slide about to show, the one on
// screen, then the slides after the one about to show (wrapping around), with the overlays shown
// on each; overlays shown nowhere last. The first slides count as near, and are named in that order.
#include "engine/playback/MediaNeedOrder.h"

#include "PlaybackFixture.h"

#include <gtest/gtest.h>

namespace tandrel::test {
namespace {

class MediaNeedOrderTest : public PlaybackTest {
protected:
    MediaNeedOrderTest() {
        for (int index = 3; index <= 5; ++index)
            composition->insertSlide("S" + std::to_string(index), SlideState{}, std::size_t(index - 1),
                                     nullptr);
        for (int index = 1; index <= 5; ++index)
            addBase("S" + std::to_string(index), "B" + std::to_string(index),
                    LayerState{.kind = LayerKind::videoFile, .media = "s" + std::to_string(index) + ".mov"});
        // A stream needs no fetching; a still does.
        addBase("S2", "Live", LayerState{.kind = LayerKind::videoStream, .media = "rtsp://camera/1"});
        LayerState onThird{.kind = LayerKind::imageFile, .media = "logo.png"};
        onThird.visibleOn = IdentifierMap<bool>{{"S3", true}, {"S4", false}};
        addOverlay("Logo", onThird);
        addOverlay("Unshown", LayerState{.kind = LayerKind::videoFile, .media = "unshown.mov"});
    }
};

TEST_F(MediaNeedOrderTest, TheSlideAboutToShowComesFirstThenTheOneOnScreenThenTheOnesAfterIt) {
    struct Case {
        std::string target;
        std::string current;
        std::vector<std::string> media;
        std::size_t nearCount;
        std::vector<std::string> nearSlides;
    };
    const Case cases[] = {
        {"S1",
         "S1",
         {"s1.mov", "s2.mov", "s3.mov", "logo.png", "s4.mov", "s5.mov", "unshown.mov"},
         4,
         {"S1", "S2", "S3"}},
        {"S4",
         "S1",
         {"s4.mov", "s1.mov", "s5.mov", "s2.mov", "s3.mov", "logo.png", "unshown.mov"},
         3,
         {"S4", "S1", "S5"}},
        {"S5",
         "S5",
         {"s5.mov", "s1.mov", "s2.mov", "s3.mov", "logo.png", "s4.mov", "unshown.mov"},
         3,
         {"S5", "S1", "S2"}},
    };
    for (const Case& test : cases) {
        MediaNeedOrder order =
            MediaNeedOrder::of(*composition, slide(test.target), slide(test.current), std::nullopt);
        EXPECT_EQ(order.media, test.media) << test.target << " from " << test.current;
        EXPECT_EQ(order.nearCount, test.nearCount) << test.target << " from " << test.current;
        std::vector<std::string> nearSlides;
        for (const auto& near : order.nearSlides)
            nearSlides.push_back(near->identifier());
        EXPECT_EQ(nearSlides, test.nearSlides) << test.target << " from " << test.current;
    }
}

} // namespace
} // namespace tandrel::test

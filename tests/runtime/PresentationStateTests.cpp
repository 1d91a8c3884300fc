// What the player's view makes of the frames that reach it: the playback state with its title,
// the picture hidden by track and stall, and stalls that wait for the media's delay but never
// come while the manager is frozen.
#include "runtime/PresentationState.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

TEST(PresentationStateTest, TitlesFollowLoadingSlidesAndTheTrack) {
    PresentationState view;
    view.loading();
    EXPECT_EQ(view.state(), ViewPlaybackState::stalled);
    EXPECT_EQ(view.title(), "Loading\u2026");

    view.noSlide(SpecialTrack::playback);
    EXPECT_EQ(view.title(), "No Content");
    view.noSlide(SpecialTrack::id);
    EXPECT_EQ(view.title(), "");
    view.noSlide(SpecialTrack::blank);
    EXPECT_EQ(view.title(), "");
    EXPECT_EQ(playbackStateName(view.state()), "stalled");

    view.slideChanged("Opening", 0, std::nullopt);
    EXPECT_EQ(view.state(), ViewPlaybackState::expecting);
    EXPECT_EQ(view.title(), "Opening");
    view.newFrame(0.1, std::nullopt);
    EXPECT_EQ(playbackStateName(view.state()), "playing");
}

TEST(PresentationStateTest, PictureHiddenAndOverlayShownByTrackAndStall) {
    struct Case {
        SpecialTrack track;
        bool stalled;
        bool hidden;
        bool overlay;
    };
    const Case cases[] = {
        {SpecialTrack::id, false, true, true},         {SpecialTrack::id, true, true, true},
        {SpecialTrack::blank, false, true, false},     {SpecialTrack::blank, true, true, false},
        {SpecialTrack::playback, false, false, false}, {SpecialTrack::playback, true, true, true}};
    for (const auto& c : cases) {
        PresentationState view;
        if (c.stalled)
            view.noSlide(c.track);
        else
            view.newFrame(0, std::nullopt);
        EXPECT_EQ(view.pictureHidden(c.track), c.hidden) << int(c.track) << c.stalled;
        EXPECT_EQ(view.overlayShown(c.track), c.overlay) << int(c.track) << c.stalled;
    }
}

TEST(PresentationStateTest, StallsAfterTheDelayUnlessFrozen) {
    PresentationState view;
    view.slideChanged("S", 10, 2);
    EXPECT_FALSE(view.stalls(11.9, false, 2));
    view.newFrame(11.9, 2); // a new picture moves the deadline
    EXPECT_FALSE(view.stalls(13, false, 2));
    EXPECT_TRUE(view.stalls(13.9, false, 2));
    EXPECT_EQ(view.state(), ViewPlaybackState::stalled);

    PresentationState frozen;
    frozen.newFrame(0, 2);
    EXPECT_FALSE(frozen.stalls(5, true, 2)); // frozen: the deadline starts again at 5
    EXPECT_FALSE(frozen.stalls(6.5, false, 2));
    EXPECT_TRUE(frozen.stalls(7, false, 2));

    PresentationState noDelay; // media that cannot stall
    noDelay.slideChanged("S", 0, std::nullopt);
    EXPECT_FALSE(noDelay.stalls(1e9, false, std::nullopt));
    EXPECT_EQ(noDelay.state(), ViewPlaybackState::expecting);
}

} // namespace
} // namespace tandrel

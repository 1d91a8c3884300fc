// What the player's view makes of the frames that reach it: the playback state with its title,
// the picture hidden by track and stall, and stalls that wait for the media's delay but never
// come while the manager is frozen.
#include "model/Composition.h"
#include "model/Slide.h"
#include "runtime/PresentationState.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

TEST(PresentationStateTest, TitlesFollowLoadingSlidesAndTheTrack) {
    PresentationState view;
    // The title depends on the call and the track: loading gives "Loading…"; noSlide gives "No
    // Content" on the playback track and an empty title on id and blank; the state stays stalled
    // throughout.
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

    // A slide change gives expecting, and the first frame after it gives playing.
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
    // On id the picture is always hidden and the overlay shown; on blank the picture is hidden
    // with no overlay; on playback both happen only while stalled.
    const Case cases[] = {
        {SpecialTrack::id, false, true, true},         {SpecialTrack::id, true, true, true},
        {SpecialTrack::blank, false, true, false},     {SpecialTrack::blank, true, true, false},
        {SpecialTrack::playback, false, false, false}, {SpecialTrack::playback, true, true, true}};
    for (const auto& c : cases) {
        PresentationState view;
        // The stalled case is reached through noSlide, the other one through a frame at time 0.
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
    // The slide changes at 10 with a delay of 2, so the deadline is 12. The frame at 11.9 moves it
    // to 13.9, which still stalls at exactly 13.9. For the frozen view, the frame at 0 gives a
    // deadline of 2; the frozen call at 5 moves it to 7, so 6.5 passes and 7 stalls.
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
    // With no delay there is no deadline: even at 1e9 the view stays expecting.
    EXPECT_FALSE(noDelay.stalls(1e9, false, std::nullopt));
    EXPECT_EQ(noDelay.state(), ViewPlaybackState::expecting);
}

TEST(PresentationStateTest, OnlyLeavingNetworkVideoForAnotherKindClearsThePicture) {
    CompositionState state;
    state.items.emplace();
    state.slide.emplace();
    // Four slides are built in item order: two network videos, a file video, and one with no
    // layer. Each slide that has a kind gets a single base layer named "<id>-L". The test takes
    // the slides back in that order.
    const std::pair<const char*, std::optional<LayerKind>> slides[] = {{"ndi", LayerKind::videoNDI},
                                                                       {"ndi2", LayerKind::videoNDI},
                                                                       {"video", LayerKind::videoFile},
                                                                       {"none", {}}};
    for (const auto& [id, kind] : slides) {
        state.items->insert(ItemID{id, std::nullopt});
        SlideState slide;
        if (kind) {
            LayerState layer;
            layer.kind = kind;
            slide.bases = OrderedSet<std::string>{std::string(id) + "-L"};
            slide.base = IdentifierMap<LayerState>{{std::string(id) + "-L", layer}};
        }
        (*state.slide)[id] = std::move(slide);
    }
    auto composition = Composition::make(nullptr, {}, state);
    const auto& all = composition->slides();
    ASSERT_EQ(all.size(), 4u);
    const Slide &ndi = *all[0], &ndi2 = *all[1], &video = *all[2], &none = *all[3];
    const std::optional<std::string> player;
    // Only going from NDI to a kind other than NDI clears the picture. No previous slide, NDI to
    // NDI, and any change away from a file video keep it.
    EXPECT_FALSE(slideChangeClearsPicture(nullptr, ndi, player));
    EXPECT_FALSE(slideChangeClearsPicture(&ndi, ndi2, player)); // NDI to NDI keeps
    EXPECT_TRUE(slideChangeClearsPicture(&ndi, video, player));
    EXPECT_TRUE(slideChangeClearsPicture(&ndi, none, player));
    EXPECT_FALSE(slideChangeClearsPicture(&video, ndi, player));
    EXPECT_FALSE(slideChangeClearsPicture(&video, none, player));
}

} // namespace
} // namespace tandrel

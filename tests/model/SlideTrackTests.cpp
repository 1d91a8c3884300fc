// The version-1 track of a composition for one player: one legacy slide per slide, describing the
// base layer that player shows.

#include "ModelFakes.h"

#include "model/Slide.h"
#include "model/SlideTrack.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// The items are slide S, cue q and slide E, which has no base layers. No selection entry names P1,
// so it is given S's first base layer V; P2's entry picks I.
TEST(SlideTrackTest, EachPlayerGetsTheBaseLayerItShows) {
    auto scene = std::make_shared<FakeScene>();
    scene->displayName = "Show";
    CompositionState initial;
    initial.items = OrderedSet<ItemID>{ItemID{.slide = std::string("S")}, ItemID{.cue = std::string("q")},
                                       ItemID{.slide = std::string("E")}};
    initial.slide = IdentifierMap<SlideState>{
        {"S",
         SlideState{.name = std::string("Intro"),
                    .bases = OrderedSet<std::string>{"V", "I"},
                    .base = IdentifierMap<LayerState>{{"V", LayerState{.kind = LayerKind::videoFile,
                                                                       .media = std::string("a.mov"),
                                                                       .inTimeTrim = 1.5}},
                                                      {"I", LayerState{.kind = LayerKind::imageFile,
                                                                       .media = std::string("b.png"),
                                                                       .end = LayerEnding::goNextSlide,
                                                                       .proximityBlackout = true}}},
                    .baseSelection = SlideState::BaseSelection{{{std::string("P2"), std::string("I")}}}}}};
    auto composition = Composition::make(nullptr, scene, initial);

    // The track has an empty identifier and takes its name from the scene's display name.
    const SlideTrackData first = makeSlideTrack(*composition, "P1");
    EXPECT_EQ(first.identifier, "");
    EXPECT_EQ(first.name, "Show");
    ASSERT_EQ(first.slides.size(), 2u); // the cue mark is left out
    const SlideData_v1& video = first.slides[0];
    EXPECT_EQ(video.kind(), LayerKind::videoFile);
    EXPECT_EQ(video.identifier, "S");
    EXPECT_EQ(video.name, "Intro");
    EXPECT_EQ(video.mediaIdentifier, "a.mov");
    // These are not in V's record; the track gives them itself. A video with no ending of its own
    // loops and keeps its stream alive.
    EXPECT_EQ(video.scalingMode, "fit");
    EXPECT_TRUE(video.loop);
    EXPECT_EQ(video.inTimeTrim, 1.5);
    EXPECT_FALSE(video.outTimeTrim);
    EXPECT_EQ(video.keepStreamAlive, true);
    EXPECT_EQ(video.proximityBlackout, false);

    // A slide without base layers.
    EXPECT_EQ(first.slides[1], (SlideData_v1{.identifier = "E", .scalingMode = std::string("fit")}));

    // Another player gives a different legacy slide for the same slide S.
    const SlideTrackData second = makeSlideTrack(*composition, "P2");
    const SlideData_v1& image = second.slides[0];
    EXPECT_EQ(image.kind(), LayerKind::imageFile);
    EXPECT_FALSE(image.loop); // a base layer going to the next slide does not loop
    EXPECT_EQ(image.proximityBlackout, true);

    // A composition made without a scene gives a track with an empty name.
    EXPECT_EQ(makeSlideTrack(*Composition::make(nullptr, {}, initial), "P1").name, "");
}

} // namespace
} // namespace tandrel

// The transport bar's behaviour: which direction buttons light, how a direction reaches every base
// layer of a slide in one undo step, that moves go out as slide seeks (base layers) or layer seeks
// (overlays), the scrubber's ranges and labels, the scrub's pause and resume, the playback settings
// with their held ranges, and the in and out points with the seeks that keep the picture.

#include "ui/transport/TransportController.h"

#include "TransportFakes.h"
#include "model/SceneFixture.h"
#include "model/Slide.h"
#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"
#include "ui/controls/TimeLabel.h"

namespace tandrel {
namespace {

// A slide "S" of three video base layers B1 to B3 and one video overlay "O", with the controller
// wired to a recording player and a fake media source; timings are keyed by layer identifier, and
// each test picks the layers the controller works on.
class TransportControllerTest : public SceneFixture {
protected:
    TransportControllerTest() {
        composition = mainGroup()->composition();
        slide = composition->insertSlide("S", {}, 0, nullptr);
        // Each base layer is inserted at the current count, so B1, B2 and B3 land at 0, 1 and 2 in
        // order.
        for (const char* identifier : {"B1", "B2", "B3"})
            bases.push_back(slide->insertBaseLayer(std::string(identifier), video(), bases.size(), nullptr));
        composition->insertOverlayLayer("O", video(), 0, nullptr);
        overlay = composition->overlayLayers().at("O");
        settle();
        // The setup's edits are cleared from the undo history, so a test's undo reaches only what
        // the controller did.
        undo().removeAllActions();
        // Player and media are given before any test calls setLayers.
        controller.setPlayer(player);
        controller.setMedia(media);
    }

    // Only the kind is set; every other field keeps its default, so play directions start unset.
    static LayerState video() {
        LayerState state;
        state.kind = LayerKind::videoFile;
        return state;
    }

    // One user event: the undo manager closes its group at the end of the turn.
    void endTurn() { main.queue.drain(); }

    std::shared_ptr<Composition> composition;
    std::shared_ptr<Slide> slide;
    std::vector<std::shared_ptr<Layer>> bases;
    std::shared_ptr<Layer> overlay;
    // Declared before the controller, so it is built first and can be passed to the controller's
    // constructor.
    UserDefaults defaults;
    std::shared_ptr<RecordingTransportPlayer> player = std::make_shared<RecordingTransportPlayer>();
    std::shared_ptr<FakeTransportMedia> media = std::make_shared<FakeTransportMedia>();
    TransportController controller{defaults};
};

TEST_F(TransportControllerTest, DirectionButtonsLightOnlyForACommonDirection) {
    controller.setLayers({bases[0], overlay});
    auto state = controller.state();
    // With no direction on either layer, both count as forward, so the one common direction lights
    // Play.
    EXPECT_TRUE(state.playOn); // both unset: forward
    EXPECT_EQ(state.rewindSymbol, "backward.end.fill");

    // Now the base runs backward and the overlay forward, so no button lights, while the rewind
    // and at-end symbols change.
    bases[0]->modifyNew([](LayerState& s) { s.play = LayerPlaybackDirection::backward; });
    state = controller.state();
    EXPECT_FALSE(state.playOn || state.pauseOn || state.playBackwardOn);
    EXPECT_EQ(state.rewindSymbol, "forward.end.fill");
    EXPECT_EQ(state.atEndRewindSymbol, "forward.end");
    EXPECT_EQ(state.atEndKeepRunningSymbol, "arrowtriangle.backward");

    controller.setLayers({});
    state = controller.state();
    EXPECT_FALSE(state.playOn || state.pauseOn || state.playBackwardOn);
    // With no layers and a player that is not playing, the state reports that the player holds.
    player->playing = false;
    EXPECT_TRUE(controller.state().playerHolds);
}

TEST_F(TransportControllerTest, ADirectionReachesEveryBaseLayerOfTheSlideInOneUndoStep) {
    // B3 starts out backward, outside the undo history, so the undo below must restore different
    // directions per layer.
    bases[2]->modifyNew([](LayerState& s) { s.play = LayerPlaybackDirection::backward; });
    settle();
    undo().removeAllActions();
    controller.setLayers({bases[1]});
    // Only B2 is given, yet every base layer of its slide is paused.
    controller.setPlayDirection(LayerPlaybackDirection::paused);
    endTurn();
    for (const auto& base : bases)
        EXPECT_EQ(base->play(), LayerPlaybackDirection::paused) << base->identifier();
    EXPECT_TRUE(controller.state().pauseOn);
    undo().undo();
    EXPECT_EQ(bases[0]->play(), LayerPlaybackDirection::forward);
    EXPECT_EQ(bases[1]->play(), LayerPlaybackDirection::forward);
    EXPECT_EQ(bases[2]->play(), LayerPlaybackDirection::backward);
    // One undo restored all three, and nothing is left to undo, so the change was a single step.
    EXPECT_FALSE(undo().canUndo());

    // An overlay alone moves alone.
    controller.setLayers({overlay});
    controller.setPlayDirection(LayerPlaybackDirection::paused);
    EXPECT_EQ(overlay->play(), LayerPlaybackDirection::paused);
    EXPECT_EQ(bases[0]->play(), LayerPlaybackDirection::forward);
}

TEST_F(TransportControllerTest, MovesGoOutAsSlideSeeksForBaseLayersAndLayerSeeksForOverlays) {
    // In these timings the first value is the current time and the second the duration, as the
    // scrubber test reads them.
    media->timings["B1"] = {12.0, 100.0};
    controller.setLayers({bases[0], overlay});
    controller.seek(30);
    controller.rewind();
    // The frame step goes to the media, and its seeks wait until the completion gives the time
    // reached, here 12.04.
    controller.stepFrame(1);
    ASSERT_EQ(media->steps, std::vector<long>{1});
    media->stepCompletion(12.04);
    // Each move reaches the base layer as a slide seek and the overlay as a layer seek with the
    // same time.
    EXPECT_EQ(player->moves,
              (std::vector<std::string>{slideSeek(30), "layer O 30.000000", slideSeek(0), "layer O 0.000000",
                                        slideSeek(12.04), "layer O 12.040000"}));

    // Backward, the rewind goes to the end of the media.
    player->moves.clear();
    bases[0]->modifyNew([](LayerState& s) { s.play = LayerPlaybackDirection::backward; });
    controller.setLayers({bases[0]});
    // Running backward, the rewind goes to the duration, 100, not to 0.
    controller.rewind();
    EXPECT_EQ(player->moves, std::vector<std::string>{slideSeek(100)});

    // Without a player nothing is sent; a step of a layer the preview does not play asks nothing.
    controller.setPlayer(nullptr);
    controller.seek(5);
    // B2 has no timing, so its step asks the media for nothing and the step count stays at one.
    controller.setLayers({bases[1]});
    controller.stepFrame(-1);
    EXPECT_EQ(media->steps.size(), 1u);
}

TEST_F(TransportControllerTest, AStepCompletingAfterTheControllerWentDoesNothing) {
    media->timings["B1"] = {1.0, 10.0};
    std::function<void(double)> completion;
    {
        TransportController gone(defaults);
        gone.setMedia(media);
        gone.setPlayer(player);
        gone.setLayers({bases[0]});
        gone.stepFrame(1);
        // The completion is kept past the controller's life and is called only after it has been
        // destroyed.
        completion = media->stepCompletion;
    }
    completion(2.0);
    EXPECT_TRUE(player->moves.empty());
}

// The whole bar runs from 0 − 5 = −5 to 45 + 10 = 55, taking in the in trim of 5 and the out trim
// of −10, while the scrubber itself spans 0 to the duration, 45.
TEST_F(TransportControllerTest, ScrubberSpansTheTrimmedMediaAndTheBarTheWholeMedia) {
    bases[0]->modifyNew([](LayerState& s) {
        s.inTimeTrim = 5;
        s.outTimeTrim = -10;
    });
    media->timings["B1"] = {12.0, 45.0};
    controller.setLayers({bases[0]});
    auto state = controller.state();
    EXPECT_TRUE(state.hasSource);
    EXPECT_TRUE(state.volumeEnabled);
    EXPECT_EQ(state.scrubberMaximum, 45);
    EXPECT_EQ(state.scrubberValue, 12);
    EXPECT_EQ(state.visibleMinimum, -5);
    EXPECT_EQ(state.visibleMaximum, 55);
    EXPECT_EQ(state.currentTime, 12.0);
    EXPECT_EQ(state.totalTime, 45.0);
    EXPECT_EQ(state.playerName, "Stage");
}

TEST_F(TransportControllerTest, RemainingTimeIsTheStoredChoiceAndAClickTurnsItBack) {
    media->timings["B1"] = {12.0, 100.0};
    controller.setLayers({bases[0]});
    // The choice is written straight into the defaults, and the state follows it without a call on
    // the controller.
    defaults.set(std::string(TransportController::showRemainingTimeKey), Json(true));
    // Remaining time is current minus duration, 12 − 100 = −88, which the label shows as –01:28.
    EXPECT_EQ(controller.state().totalTime, -88.0);
    EXPECT_EQ(timeText(controller.state().totalTime), QStringLiteral("–01:28"));
    controller.toggleRemainingTime();
    EXPECT_EQ(controller.state().totalTime, 100.0);
    // The toggle is stored under the literal name that the test reads back.
    EXPECT_EQ(defaults.object("ShowRemainingTime"), Json(false));
}

TEST_F(TransportControllerTest, WithoutAFiniteDurationTheTransportIsOffButAVideoKeepsItsVolume) {
    struct Case {
        const char* name;
        std::optional<MediaTiming> timing;
        LayerKind kind;
        bool volumeEnabled;
    };
    const double infinite = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"still", MediaTiming{0.0, std::nullopt}, LayerKind::imageFile, false},
        {"not in the preview", std::nullopt, LayerKind::videoFile, true},
        {"live stream", MediaTiming{3.0, infinite}, LayerKind::videoStream, true},
        {"no current time", MediaTiming{std::nullopt, 10.0}, LayerKind::videoFile, true},
    };
    controller.setLayers({bases[0]});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bases[0]->modifyNew([&](LayerState& s) { s.kind = c.kind; });
        // Each case's timing is erased first, so that none is left over from the case before it.
        media->timings.erase("B1");
        if (c.timing)
            media->timings["B1"] = *c.timing;
        const auto state = controller.state();
        EXPECT_FALSE(state.hasSource);
        EXPECT_EQ(state.scrubberMaximum, 0);
        EXPECT_EQ(state.scrubberValue, 0);
        EXPECT_FALSE(state.currentTime);
        EXPECT_FALSE(state.totalTime);
        // Every case turns the transport off; only the video kinds keep the volume, and the still
        // does not.
        EXPECT_EQ(state.volumeEnabled, c.volumeEnabled);
    }
}

TEST_F(TransportControllerTest, AScrubPausesOnlyWhatWasPlayingAndResumesIt) {
    controller.setLayers({bases[0]});
    controller.beginScrubbing();
    EXPECT_TRUE(controller.isScrubbing());
    // The player was playing, so the scrub pauses it and freezes the preview, and ending the scrub
    // undoes both.
    EXPECT_EQ(player->moves, std::vector<std::string>{"pause"});
    EXPECT_EQ(media->frozen, true);
    controller.endScrubbing();
    EXPECT_FALSE(controller.isScrubbing());
    EXPECT_EQ(player->moves, (std::vector<std::string>{"pause", "play"}));
    EXPECT_EQ(media->frozen, false);

    // Paused player, frozen preview: the scrub leaves both as they are.
    player->moves.clear();
    // A paused player and an already frozen preview are left alone: no move is sent, and the
    // preview stays frozen after the scrub.
    player->playing = false;
    media->frozen = true;
    controller.beginScrubbing();
    controller.endScrubbing();
    EXPECT_TRUE(player->moves.empty());
    EXPECT_EQ(media->frozen, true);
}

TEST_F(TransportControllerTest, SettingsGoIntoEveryLayerHeldInTheirRanges) {
    controller.setLayers({bases[0], overlay});
    controller.applyAtEnd(3);
    EXPECT_EQ(bases[0]->end(), LayerEnding::goNextSlide);
    EXPECT_EQ(overlay->state().end, LayerEnding::goNextSlide);
    // A tag of 7 lies beyond the endings and gives loop.
    controller.applyAtEnd(7);
    EXPECT_EQ(bases[0]->end(), LayerEnding::loop);
    controller.applyWhenHidden(3);
    EXPECT_EQ(bases[0]->state().hide, LayerHiding::rewind);
    controller.applyWhenHidden(2);
    EXPECT_EQ(overlay->hide(), LayerHiding::keepRunning);

    controller.applySpeed(0);
    EXPECT_EQ(bases[0]->state().rate, 0.5f);
    controller.applySpeed(50);
    EXPECT_EQ(overlay->state().rate, 2.0f);
    // A NaN speed leaves the rate of 2.0 that the 50 before it set; 0 and 50 map to 0.5 and 2.0.
    controller.applySpeed(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(bases[0]->state().rate, 2.0f);
    controller.applyVolume(-1);
    EXPECT_EQ(bases[0]->state().volume, 0.0f);
    // An infinite volume leaves the 0.0 that −1 set.
    controller.applyVolume(std::numeric_limits<double>::infinity());
    EXPECT_EQ(bases[0]->state().volume, 0.0f);

    // The first layer shows: a slide layer hides the when-hidden pop-up, an overlay the next-slide item.
    auto state = controller.state();
    EXPECT_EQ(state.speed, 2.0);
    EXPECT_EQ(state.whenHiddenTag, int(LayerHiding::keepRunning));
    EXPECT_TRUE(state.goNextSlideShown);
    EXPECT_FALSE(state.whenHiddenShown);
    controller.setLayers({overlay});
    overlay->modifyNew([](LayerState& s) { s.end = LayerEnding::goNextSlide; });
    state = controller.state();
    // The overlay's end is goNextSlide, yet the tag reads loop, and that item is not shown for an
    // overlay.
    EXPECT_EQ(state.atEndTag, int(LayerEnding::loop));
    EXPECT_FALSE(state.goNextSlideShown);
    EXPECT_TRUE(state.whenHiddenShown);
}

TEST_F(TransportControllerTest, InAndOutPointsAreStoredAndSeekToKeepThePicture) {
    controller.setLayers({bases[0]});
    media->timings["B1"] = {12.5, 60.0};
    // The in point takes the current time, 12.5, and the slide seek to 0 keeps the same picture at
    // the trimmed start.
    controller.toggleInPoint();
    EXPECT_EQ(bases[0]->state().inTimeTrim, 12.5);
    EXPECT_TRUE(controller.state().inPointSet);
    media->timings["B1"] = {3.0, 47.5};
    // Clearing it at a current time of 3 seeks to 3 + 12.5 = 15.5, the same frame in untrimmed
    // time.
    controller.toggleInPoint();
    EXPECT_EQ(bases[0]->state().inTimeTrim, 0.0);
    EXPECT_FALSE(controller.state().inPointSet);
    EXPECT_EQ(player->moves, (std::vector<std::string>{slideSeek(0), slideSeek(15.5)}));

    player->moves.clear();
    media->timings["B1"] = {40.0, 60.0};
    // The out point is current minus duration, 40 − 60 = −20; with no in trim, both toggles seek
    // to 40.
    controller.toggleOutPoint();
    EXPECT_EQ(bases[0]->state().outTimeTrim, -20.0);
    controller.toggleOutPoint();
    EXPECT_EQ(bases[0]->state().outTimeTrim, 0.0);
    EXPECT_EQ(player->moves, (std::vector<std::string>{slideSeek(40), slideSeek(40)}));
    endTurn();
    undo().undo();
    // The in and out toggles all came before a single endTurn, so one undo takes them all back.
    EXPECT_EQ(bases[0]->outTimeTrim(), 0.0); // all four toggles were one turn
    EXPECT_EQ(bases[0]->inTimeTrim(), 0.0);
}

TEST_F(TransportControllerTest, AnOverlaysTrimSeeksTheOverlayNeverTheSlide) {
    controller.setLayers({overlay});
    media->timings["O"] = {8.0, 30.0};
    // The overlay seeks to 8 − 8 = 0.
    controller.changeInOut(0);
    EXPECT_EQ(overlay->state().inTimeTrim, 8.0);
    controller.changeInOut(1);
    // The out trim is 8 − 30 = −22 and sends no move; only the two in-point changes reach the
    // overlay, and the preview's slide never moves.
    controller.changeInOut(2);
    EXPECT_EQ(overlay->state().outTimeTrim, -22.0);
    EXPECT_EQ(player->moves, (std::vector<std::string>{"layer O 0.000000", "layer O 8.000000"}));
    EXPECT_TRUE(media->previewSeeks.empty());

    // Without a player the preview's slide moves for a base layer, never for an overlay.
    controller.setPlayer(nullptr);
    controller.toggleOutPoint();
    EXPECT_TRUE(media->previewSeeks.empty());
    controller.setLayers({bases[0]});
    media->timings["B1"] = {4.0, 10.0};
    controller.toggleInPoint();
    // With no player, the base layer's in point at 4 seeks the preview to 4 − 4 = 0.
    EXPECT_EQ(media->previewSeeks, std::vector<double>{0.0});
}

} // namespace
} // namespace tandrel

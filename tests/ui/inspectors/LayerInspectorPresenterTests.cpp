// The layer inspector without widgets: what it shows of the first selected layer (rows hidden by
// kind, layout and slide; section headers active while values differ from the defaults; box fields
// in canvas points inside the effective margins), and its edits: each on the first layer only,
// stored as present, one named undo step per action; trims on the layer's own source time.

#include "ui/inspectors/LayerInspectorPresenter.h"

#include "model/Layer.h"
#include "model/SceneFixture.h"
#include "model/Slide.h"
#include "ui/editing/LayerSettingSetters.h"
#include "ui/inspectors/LayerPlaybackPosition.h"

#include <cmath>
#include <limits>
#include <map>

namespace tandrel {
namespace {

// The preview's clock per layer, and where it was sent.
class FakePlaybackPosition final : public LayerPlaybackPosition {
public:
    // std::map::at throws when an identifier is missing. A test must therefore fill times and
    // durations for every layer whose playback it reads.
    double currentTime(const Layer& layer) const override { return times.at(layer.identifier()); }
    double duration(const Layer& layer) const override { return durations.at(layer.identifier()); }
    // Each move is logged in call order, so a test can check where the preview was sent after each
    // trim.
    void moveTo(const Layer& layer, double seconds) override {
        moves.emplace_back(layer.identifier(), seconds);
    }

    std::map<std::string, double> times;
    std::map<std::string, double> durations;
    std::vector<std::pair<std::string, double>> moves;
};

// Fixture: base layer "B" on slide "S" and overlay "O". The selection holds only the overlay and
// the document's undo manager, so edits reach the overlay and are undoable.
class LayerInspectorPresenterTest : public SceneFixture {
protected:
    LayerInspectorPresenterTest() {
        composition = mainGroup()->composition();
        slide = composition->insertSlide("S", {}, 0, nullptr);
        base = slide->insertBaseLayer(std::string("B"), {}, 0, nullptr);
        composition->insertOverlayLayer("O", {}, 0, nullptr);
        overlay = composition->overlayLayers().at("O");
        selection.layers = {overlay};
        selection.undoManager = document->undo;
        settle();
        undo().removeAllActions();
    }

    // The presenter builds the state on each call, so a check always sees the records and the
    // selection as they are now.
    LayerInspectorState state() const { return presenter.state(); }
    // Written as a stored document would hold it, without undo.
    static void setState(Layer& layer, const LayerState& change) {
        // coalesce merges only the fields given in change into the record, and modifyNew writes it
        // with no undo step.
        layer.modifyNew([&](LayerState& s) { s.coalesce(change); });
    }

    std::shared_ptr<Composition> composition;
    std::shared_ptr<Slide> slide;
    std::shared_ptr<Layer> base;
    std::shared_ptr<Layer> overlay;
    LayerInspectorSelection selection;
    FakePlaybackPosition position;
    // The presenter gets a getter, not a copy of the selection, so a test that reassigns
    // selection.layers or selection.player is seen by the next call.
    LayerInspectorPresenter presenter{[this] { return selection; }, &position};
};

TEST_F(LayerInspectorPresenterTest, WithoutLayerTheControlsShowTheirEmptyValues) {
    selection.layers.clear();
    const LayerInspectorState s = state();
    EXPECT_FALSE(s.showsLayer);
    EXPECT_EQ(s.name, "--");
    EXPECT_FALSE(s.nameEnabled);
    // With no layer the tags read inherit and the blur border reads -1. Every box, blur and
    // playback control is hidden, but the fill mode row stays shown.
    EXPECT_EQ(s.fillModeTag, inheritTag);
    EXPECT_EQ(s.orientationTag, inheritTag);
    EXPECT_EQ(s.blurTypeTag, inheritTag);
    EXPECT_EQ(s.blurBorderIndex, -1);
    EXPECT_FALSE(s.rectBoxShown || s.skewBoxShown || s.blurControlsShown || s.playbackShown);
    EXPECT_TRUE(s.fillModeRowShown);
    EXPECT_FALSE(s.gammaEnabled);
    EXPECT_FALSE(s.gamma.has_value());

    presenter.changeOpacity(0.5);
    presenter.toggleRotateRight();
    EXPECT_EQ(presenter.rename(""), "--");
    // Opacity, rotate and rename do nothing without a layer, and no step is recorded.
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(LayerInspectorPresenterTest, TheLayoutDecidesWhichBoxEditorAndWhetherTheFillModeRowShow) {
    struct Case {
        LayerLayout layout;
        bool rect, skew, fillRow;
    };
    // fillSpace shows no box editor. rectBox shows the rectangle editor. skewBox shows the corner
    // editor and hides the fill mode row. The content header is active for every layout except
    // fillSpace.
    for (const Case& c :
         {Case{LayerLayout::fillSpace, false, false, true}, Case{LayerLayout::rectBox, true, false, true},
          Case{LayerLayout::skewBox, false, true, false}}) {
        setState(*overlay, {.layout = c.layout});
        const LayerInspectorState s = state();
        SCOPED_TRACE(int(c.layout));
        EXPECT_EQ(s.layoutTag, int(c.layout));
        EXPECT_EQ(s.rectBoxShown, c.rect);
        EXPECT_EQ(s.skewBoxShown, c.skew);
        EXPECT_EQ(s.fillModeRowShown, c.fillRow);
        EXPECT_EQ(s.contentActive, c.layout != LayerLayout::fillSpace);
    }
}

TEST_F(LayerInspectorPresenterTest, ACaptureLayerSelectsItsInputAndChoosingOneStoresItsLetter) {
    struct Case {
        std::string media;
        int index;
    };
    // The input index comes from the letter before any "/": "B/usb-0001" gives 1, "F" gives 0 and
    // "X/cam%2F2" gives 2. An unknown "Z" and the empty media give -1.
    for (const Case& c :
         {Case{"B/usb-0001", 1}, Case{"F", 0}, Case{"X/cam%2F2", 2}, Case{"Z", -1}, Case{"", -1}}) {
        setState(*overlay, {.kind = LayerKind::videoCapture, .media = c.media});
        EXPECT_EQ(state().inputIndex, c.index) << c.media;
        EXPECT_TRUE(state().inputRowShown);
    }
    presenter.changeInput(0);
    EXPECT_EQ(overlay->media(), "F");
    EXPECT_EQ(undo().undoActionName(), "Change Input");
    // Index 4 has no known letter and is stored as "?".
    presenter.changeInput(4);
    EXPECT_EQ(overlay->media(), "?");

    // An NDI layer hides the input row and reports -1.
    setState(*overlay, {.kind = LayerKind::videoNDI, .media = "B"});
    EXPECT_FALSE(state().inputRowShown);
    EXPECT_EQ(state().inputIndex, -1);
}

TEST_F(LayerInspectorPresenterTest, RowsAndBehaviourHeaderFollowTheKindAndTheSlide) {
    setState(*overlay, {.kind = LayerKind::videoFile});
    LayerInspectorState s = state();
    EXPECT_TRUE(s.playbackShown);
    EXPECT_FALSE(s.proximityBlackoutRowShown);
    EXPECT_FALSE(s.keepStreamAliveRowShown);
    // For a video file the keep-alive and blackout rows are hidden. The behaviour header is still
    // active because unset keep-alive reads on. resetBehaviors stores both as explicit false.
    EXPECT_TRUE(s.behaviorsActive); // keep-stream-alive unset reads on
    presenter.resetBehaviors();
    EXPECT_FALSE(state().behaviorsActive);
    EXPECT_EQ(overlay->state().keepStreamAlive, false);
    EXPECT_EQ(overlay->state().proximityBlackout, false);

    selection.layers = {base};
    // For an NDI layer both rows show. Keep-alive reads on, yet the behaviour header is inactive,
    // so this kind does not count that value as changed. Playback is hidden.
    setState(*base, {.kind = LayerKind::videoNDI});
    s = state();
    EXPECT_TRUE(s.keepStreamAliveRowShown);
    EXPECT_TRUE(s.keepStreamAliveOn);
    EXPECT_TRUE(s.proximityBlackoutRowShown);
    EXPECT_FALSE(s.proximityBlackoutOn);
    EXPECT_FALSE(s.behaviorsActive);
    EXPECT_FALSE(s.playbackShown);

    // Blur type and radius decide different things. Lens blur with radius 0 shows the controls
    // while the blur header stays inactive. No blur with radius 0.01 hides the controls while the
    // header is active. The border defaults to stretch.
    setState(*base, {.blurType = BlurType::lens, .blurRadius = 0.0});
    s = state();
    EXPECT_TRUE(s.blurControlsShown);
    EXPECT_FALSE(s.blurActive);
    EXPECT_EQ(s.blurBorderIndex, int(BlurBorder::stretch));
    setState(*base, {.blurType = BlurType::no, .blurRadius = 0.01});
    EXPECT_FALSE(state().blurControlsShown);
    EXPECT_TRUE(state().blurActive);
}

TEST_F(LayerInspectorPresenterTest, BoxFieldsMeasureTheCanvasInsideTheEffectiveMargins) {
    // Without a player the canvas is 1 by 1, so the default box is the whole unit square.
    EXPECT_EQ(state().rectBox, (std::array<double, 4>{0, 0, 1, 1})); // no player: 1 x 1
    auto player = addPlayer("P");
    player->modifyData([](PlayerData& d) {
        d.measuredScreenSize = std::vector<std::int64_t>{1000, 500};
        d.margins = PlayerMargin{.top = 0, .left = 0.2, .bottom = 0, .right = 0.2};
    });
    selection.player = player;
    // Margins stored while the layout is not the margin box are not applied, as in the preview.
    EXPECT_EQ(layerInspectorCanvasSize(player.get()), (CanvasSize{1000, 500}));
    player->modifyData([](PlayerData& d) { d.layout = CanvasLayout::marginBox; });
    // With the margin box layout, margins of 0.2 on the left and right leave 1000 × (1 − 0.2 −
    // 0.2) = 600 points of width, and the height stays 500.
    EXPECT_EQ(layerInspectorCanvasSize(player.get()), (CanvasSize{600, 500}));
    // The default box: a centred square of half the shorter side.
    EXPECT_EQ(state().rectBox, (std::array<double, 4>{175, 125, 250, 250}));

    const std::array<double, 4> frame{0, 0, 300, 250};
    presenter.editRectBox(frame);
    EXPECT_EQ(undo().undoActionName(), "Change Layer Box");
    EXPECT_EQ(state().rectBox, frame);
    const std::array<double, 8> corners{0, 0, 600, 0, 0, 500, 300, 250};
    // Corners are given in canvas points. The bottom-right corner (300, 250) on a 600 by 500
    // canvas is stored as the fraction (0.5, 0.5), and the state converts it back.
    presenter.editSkewBox(corners);
    EXPECT_EQ(overlay->skewBox().bottomRight, (LayerPlane::Point{0.5, 0.5}));
    EXPECT_EQ(state().skewBox, corners);
}

TEST_F(LayerInspectorPresenterTest, AnInheritingFillModeShowsThePlayersByName) {
    // The player's aspectFill is what the inheriting layer would use, so the inherit menu item is
    // titled with it.
    auto player = addPlayer("P", nullptr, PlayerData{.fillMode = FillMode::aspectFill});
    selection.player = player;
    const LayerInspectorState s = state();
    EXPECT_EQ(s.fillModeTag, inheritTag);
    EXPECT_EQ(s.inheritedFillModeItem.title, "Inherited (Aspect Fill)");

    presenter.changeFillMode(int(FillMode::aspectFill));
    EXPECT_EQ(overlay->fillMode(), Inheritable<FillMode>{FillMode::aspectFill});
    EXPECT_EQ(undo().undoActionName(), "Change Fill Mode");
    // Choosing inherit stores an empty Inheritable. The field stays present instead of being
    // cleared.
    presenter.changeFillMode(inheritTag);
    ASSERT_TRUE(overlay->state().fillMode.has_value()); // inherit is stored, not cleared
    EXPECT_EQ(*overlay->state().fillMode, Inheritable<FillMode>{});
}

TEST_F(LayerInspectorPresenterTest, ResetBlendingStoresTheDefaultsAsPresentInOneStep) {
    // Even from an unset record, the reset stores alpha 1, normal blending and normal transparency
    // as present values under one named step.
    presenter.resetBlending();
    EXPECT_EQ(overlay->state().alpha, 1.0);
    EXPECT_EQ(overlay->state().blend, LayerBlending::normal);
    EXPECT_EQ(overlay->state().transparent, LayerTransparency::normal);
    EXPECT_EQ(undo().undoActionName(), "Reset Blending");
    main.queue.drain();
    // Draining and clearing leave only the second reset to undo.
    undo().removeAllActions();

    setState(
        *overlay,
        {.blend = LayerBlending::screen, .alpha = 0.4, .transparent = LayerTransparency::chromaKeyGreen});
    EXPECT_TRUE(state().blendingActive);
    presenter.resetBlending();
    EXPECT_FALSE(state().blendingActive);
    // One undo restores all three changed fields at once and leaves no further step.
    undo().undo();
    EXPECT_EQ(overlay->alpha(), 0.4);
    EXPECT_EQ(overlay->blend(), LayerBlending::screen);
    EXPECT_EQ(overlay->transparent(), LayerTransparency::chromaKeyGreen);
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(LayerInspectorPresenterTest, OrientationButtonsTransformAndOutOfRangeTagsStoreNothing) {
    // From the unset orientation, rotate right stores options 8. The mirror then reads 7, stored
    // as 10. Each button records its own named step.
    presenter.toggleRotateRight();
    EXPECT_EQ(overlay->state().orient, OrientationOptions(8));
    EXPECT_EQ(undo().undoActionName(), "Rotate Right");
    main.queue.drain();
    presenter.toggleHorizontalMirror();
    EXPECT_EQ(overlay->orientation(), 7);
    EXPECT_EQ(overlay->state().orient, OrientationOptions(10));
    EXPECT_EQ(undo().undoActionName(), "Horizontal Mirror");
    main.queue.drain();
    undo().removeAllActions();

    // Tags 0, 9 and -1 lie outside the 1 to 8 orientations. None is stored and no step is
    // recorded. Tag 3 is taken.
    for (int tag : {0, 9, -1}) {
        presenter.changeOrientation(tag);
        EXPECT_EQ(overlay->orientation(), 7);
    }
    EXPECT_FALSE(undo().canUndo());
    presenter.changeOrientation(3);
    EXPECT_EQ(overlay->orientation(), 3);
    EXPECT_EQ(undo().undoActionName(), "Change Orientation");
}

TEST_F(LayerInspectorPresenterTest, EditsChangeOnlyTheFirstSelectedLayer) {
    // Only the first selected layer is shown and edited. The state reads the overlay's opacity
    // 1.0, and the base layer keeps its 0.3.
    selection.layers = {overlay, base};
    setState(*base, {.alpha = 0.3});
    EXPECT_EQ(state().opacity, 1.0);
    presenter.changeOpacity(0.5);
    EXPECT_EQ(overlay->alpha(), 0.5);
    EXPECT_EQ(base->alpha(), 0.3);
    EXPECT_EQ(undo().undoActionName(), "Change Opacity");
    undo().undo();
    EXPECT_EQ(overlay->alpha(), 1.0);
}

TEST_F(LayerInspectorPresenterTest, TrimsUseTheTimeOfTheSourceThatPlaysTheLayer) {
    setState(*overlay, {.kind = LayerKind::videoFile});
    position.times = {{"O", 12.5}, {"B", 3}};
    position.durations = {{"O", 30}, {"B", 60}};
    // Trim in takes the preview time of 12.5. Trimming in again at time 0 stores 0, and the field
    // stays present.
    presenter.trimTimeIn();
    EXPECT_EQ(overlay->inTimeTrim(), 12.5);
    EXPECT_TRUE(state().trimTimeInOn);
    position.times["O"] = 0;
    presenter.trimTimeIn();
    EXPECT_EQ(overlay->inTimeTrim(), 0);
    ASSERT_TRUE(overlay->state().inTimeTrim.has_value());

    position.times["O"] = 20;
    // At time 20 of a 30-second source, trim out stores 20 − 30 = -10. A second trim out clears it
    // back to 0.
    presenter.trimTimeOut();
    EXPECT_EQ(overlay->outTimeTrim(), -10);
    EXPECT_TRUE(state().playbackActive);
    presenter.trimTimeOut();
    EXPECT_EQ(overlay->outTimeTrim(), 0);

    setState(*overlay, {.inTimeTrim = 4.0});
    position.times["O"] = 2;
    // Each trim keeps the preview on the same source frame in the new time base. Resetting an in
    // trim of 4 while the preview reads 2 sends it to 2 + 4 = 6, the last entry below.
    presenter.resetTrim();
    EXPECT_EQ(overlay->inTimeTrim(), 0);
    EXPECT_EQ(position.moves, (std::vector<std::pair<std::string, double>>{
                                  {"O", 0}, {"O", 12.5}, {"O", 20}, {"O", 20}, {"O", 6}}));

    // A source of unknown length leaves the end untrimmed.
    for (double unknown : {0.0, std::numeric_limits<double>::infinity()}) {
        // A duration of 0 or infinity gives no end to measure from, so trim out stores nothing.
        // setState puts the out trim back before the next length is tried.
        position.durations["O"] = unknown;
        presenter.trimTimeOut();
        EXPECT_EQ(overlay->outTimeTrim(), 0) << "length " << unknown;
        setState(*overlay, {.outTimeTrim = 0.0});
    }
}

TEST_F(LayerInspectorPresenterTest, TogglesAndResetsStoreWhatTheyRead) {
    // Each toggle stores the opposite of what it reads. Unset keep-alive reads on, so false is
    // stored. Blackout reads off, so true is stored. The loop toggle stores showLastFrame.
    presenter.toggleKeepStreamAlive();
    EXPECT_EQ(overlay->state().keepStreamAlive, false);
    presenter.toggleProximityBlackout();
    EXPECT_EQ(overlay->state().proximityBlackout, true);
    presenter.toggleLoop();
    EXPECT_EQ(overlay->end(), LayerEnding::showLastFrame);
    presenter.changeColorIntensity(ColorSetting::contrast, 1.5);
    EXPECT_TRUE(state().colorIntensityActive);
    presenter.resetColorIntensity();
    EXPECT_FALSE(state().colorIntensityActive);
    EXPECT_EQ(overlay->state().saturation, 1.0);
    // The delay is truncated to whole milliseconds: 250.9 becomes 250. 1e20, NaN and negative
    // infinity are refused, so 250 remains.
    presenter.changeVideoDelay(250.9);
    EXPECT_EQ(overlay->videoDelay(), 250);
    for (double refused : {1e20, std::nan(""), -HUGE_VAL})
        presenter.changeVideoDelay(refused);
    EXPECT_EQ(overlay->videoDelay(), 250);
    presenter.changeBlurType(0);
    presenter.changeBlurBorder(0);
    EXPECT_EQ(overlay->blurBorder(), BlurBorder::transparent);
    presenter.changeBlurBorder(2);
    EXPECT_EQ(overlay->blurBorder(), BlurBorder::transparent);
    // resetBlur stores the defaults as present values: no blur and a stretch border.
    presenter.resetBlur();
    EXPECT_EQ(overlay->blurType(), BlurType::no);
    EXPECT_EQ(overlay->state().blurBorder, BlurBorder::stretch);
    // Layout tag 5 is not a layout, so nothing is stored and the field stays absent.
    presenter.changeLayout(5);
    EXPECT_FALSE(overlay->state().layout.has_value());
}

TEST_F(LayerInspectorPresenterTest, RenamingAndGammaStoreOnlyChanges) {
    setLayerValue(*overlay, layerProperties::name, std::string("Logo"), {});
    main.queue.drain();
    undo().removeAllActions();
    // An emptied field or an unchanged name returns "Logo". A gamma equal to the identity curve
    // also changes nothing, so no step is recorded.
    EXPECT_EQ(presenter.rename(""), "Logo");
    EXPECT_EQ(presenter.rename("Logo"), "Logo");
    presenter.gammaEdited(GammaCurve::identity());
    EXPECT_FALSE(undo().canUndo());

    GammaCurve curve;
    curve.red.white = 0.9f;
    presenter.gammaEdited(curve);
    EXPECT_TRUE(state().gammaActive);
    EXPECT_EQ(state().gamma, curve);
    // There is no drain between the gamma edit and the reset, so one undo reverts both and leaves
    // the identity curve.
    presenter.resetCurve();
    EXPECT_FALSE(state().gammaActive);
    undo().undo();
    EXPECT_EQ(overlay->gamma(), GammaCurve::identity());
}

} // namespace
} // namespace tandrel

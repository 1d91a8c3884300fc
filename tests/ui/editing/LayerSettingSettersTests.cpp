// The setters of layer settings: the undo restores what the property read (the unset default
// included, stored as present), finds the layer by identifier in the group's composition, and does
// nothing while no layer has it; per-player visibility, media and orientation conversions; the
// trimmed flag.

#include "ui/editing/LayerSettingSetters.h"

#include "model/SceneFixture.h"
#include "model/Slide.h"

#include <functional>

namespace tandrel {
namespace {

// Fixture for every test below: the main group's composition holds slide "S" with base layer "B"
// and overlay layer "O", so each setter can be tried on a layer stored in a slide and on one
// stored in the composition.
class LayerSettingSettersTest : public SceneFixture {
protected:
    LayerSettingSettersTest() {
        composition = mainGroup()->composition();
        slide = composition->insertSlide("S", {}, 0, nullptr);
        base = slide->insertBaseLayer(std::string("B"), {}, 0, nullptr);
        composition->insertOverlayLayer("O", {}, 0, nullptr);
        overlay = composition->overlayLayers().at("O");
        settle();
        // The history is cleared only after settle(), so no step left by the setup can be reached
        // by a test's undo().
        undo().removeAllActions();
    }

    std::shared_ptr<Composition> composition;
    std::shared_ptr<Slide> slide;
    std::shared_ptr<Layer> base;
    std::shared_ptr<Layer> overlay;
};

// Each case sets a property that the fresh record never held. The check then looks for the default
// that the unset field reads: alpha 1.0, keepStreamAlive true, the empty name, normal blending.
TEST_F(LayerSettingSettersTest, UndoingTheFirstChangeStoresTheValueTheUnsetFieldRead) {
    struct Case {
        std::string name;
        std::function<void(Layer&)> set;
        std::function<bool(const LayerState&)> restored;
    };
    const Case cases[] = {
        {"alpha", [](Layer& l) { setLayerValue(l, layerProperties::alpha, 0.25, "Change Opacity"); },
         [](auto& s) { return s.alpha == 1.0; }},
        {"keepStreamAlive",
         [](Layer& l) { setLayerValue(l, layerProperties::keepStreamAlive, false, "Change Behavior"); },
         [](auto& s) { return s.keepStreamAlive == true; }},
        {"name", [](Layer& l) { setLayerValue(l, layerProperties::name, std::string("Intro"), "Rename"); },
         [](auto& s) { return s.name == std::string(); }},
        {"blend",
         [](Layer& l) {
             setLayerValue(l, layerProperties::blend, LayerBlending::multiply, "Change Blending Mode");
         },
         [](auto& s) { return s.blend == LayerBlending::normal; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both kinds of layer run the same set, undo, redo cycle, because the undo must reach the
        // record wherever the layer lives.
        for (Layer* layer : {base.get(), overlay.get()}) {
            c.set(*layer);
            EXPECT_FALSE(c.restored(layer->state()));
            // A change must leave a named step behind; an empty name would mean nothing was
            // recorded.
            EXPECT_FALSE(undo().undoActionName().empty());
            undo().undo();
            EXPECT_TRUE(c.restored(layer->state()));
            undo().redo();
            EXPECT_FALSE(c.restored(layer->state()));
        }
    }
}

// A record that holds out-of-range numbers reads as mended (rate -2 and volume 1.5 both read 1).
// The undo must put back the raw stored number, not the mended reading.
TEST_F(LayerSettingSettersTest, UndoingPutsBackAStoredValueThatReadsMended) {
    LayerState record;
    record.rate = -2;     // reads 1
    record.volume = 1.5f; // reads 1
    auto odd = slide->insertBaseLayer(std::string("Odd"), record, 1, nullptr);
    setLayerValue(*odd, layerProperties::rate, 0.5f, "Change Speed");
    setLayerValue(*odd, layerProperties::volume, 0.25f, "Change Volume");
    // There is no queue drain between the two setters. One undo therefore reverts both, which the
    // rate and volume checks require.
    undo().undo();
    EXPECT_EQ(odd->state().rate, -2.0f);
    EXPECT_EQ(odd->state().volume, 1.5f);
}

// Turning visibility on for player "P" and undoing it leaves an explicit false in the map, not an
// absent map. This holds for the layer's state and for the composition's saved overlay record
// alike.
TEST_F(LayerSettingSettersTest, OverlayVisibilityToggledAndUndoneIsStoredAsAnExplicitFalse) {
    const auto visibleOnP = visibilityOn("P");
    setLayerValue(*overlay, visibleOnP, true, "Change Visibility");
    EXPECT_TRUE(overlay->isVisible("P"));
    undo().undo();
    EXPECT_FALSE(overlay->isVisible("P"));
    ASSERT_TRUE(overlay->state().visibleOn.has_value());
    EXPECT_EQ(overlay->state().visibleOn->at("P"), false);
    // The composition's own state is read as well, so the undo is shown to reach what the document
    // stores for overlay "O".
    const auto& saved = composition->state().overlay->at("O").visibleOn;
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->at("P"), false);
}

// Writing 1.0 to a rate that already reads 1.0 still records an undoable step. Undoing it leaves
// 1.0.
TEST_F(LayerSettingSettersTest, TheSameValueStillRecordsAStep) {
    setLayerValue(*base, layerProperties::rate, 1.0f, {});
    EXPECT_TRUE(undo().canUndo());
    undo().undo();
    EXPECT_EQ(base->rate(), 1.0f);
}

TEST_F(LayerSettingSettersTest, TheUndoFindsTheLayerByIdentifierAndWaitsWhileItIsGone) {
    setLayerValue(*overlay, layerProperties::temp, 3.0, {});
    // Draining makes the temp change a finished step before the layer is taken away.
    main.queue.drain();
    composition->removeOverlayLayer(0, nullptr);
    // The undo looks for overlay "O" by identifier, finds none, and does nothing. The step is
    // therefore neither applied nor moved to the redo side.
    undo().undo(); // no layer "O": nothing happens
    EXPECT_FALSE(undo().canRedo());

    setLayerValue(*base, layerProperties::temp, 3.0, {});
    main.queue.drain();
    LayerState record = base->state();
    slide->removeBaseLayer(0, nullptr);
    // A new object gets the same identifier "B" and the same record. The undo must reach this
    // replacement rather than the removed object, putting temp back to 0 and offering a redo.
    auto replaced = slide->insertBaseLayer(std::string("B"), record, 0, nullptr);
    ASSERT_NE(replaced.get(), base.get());
    undo().undo();
    EXPECT_EQ(replaced->temp(), 0.0);
    EXPECT_TRUE(undo().canRedo());
}

TEST_F(LayerSettingSettersTest, MediaNoneIsStoredAsTheEmptyTextAndOrientationAsOptions) {
    // Setting the media to none is stored as the empty text. Since the media was absent before,
    // undoing also yields the empty text.
    setLayerValue(*base, layerProperties::media, std::optional<std::string>(), {});
    EXPECT_EQ(base->media(), std::string());
    undo().undo();
    EXPECT_EQ(base->media(), std::string()); // absent before: the empty text

    // Orientation 7 is stored in its options form, OrientationOptions(10), and reads back as 7. A
    // following 9 is not taken, so the orientation still reads 7.
    setLayerValue(*base, layerProperties::orientation, 7, {});
    EXPECT_EQ(base->state().orient, OrientationOptions(10));
    EXPECT_EQ(base->orientation(), 7);
    setLayerValue(*base, layerProperties::orientation, 9, {});
    EXPECT_EQ(base->orientation(), 7);
}

TEST_F(LayerSettingSettersTest, WithoutDocumentTheValueIsWrittenWithoutUndo) {
    // With the document cleared there is no undo manager path: the setter writes the record
    // directly and records no step.
    scene->setDocument({});
    setLayerValue(*base, layerProperties::volume, 0.5f, {});
    EXPECT_EQ(base->volume(), 0.5f);
    EXPECT_FALSE(undo().canUndo());
}

// isTrimmed gives nullopt with no layer. It is true once the out point is 2.5, and false again
// once both in and out are 0.
TEST_F(LayerSettingSettersTest, ALayerIsTrimmedByANonZeroInOrOutPoint) {
    EXPECT_EQ(isTrimmed(nullptr), std::nullopt);
    EXPECT_EQ(isTrimmed(base.get()), false);
    setLayerValue(*base, layerProperties::outTimeTrim, 2.5, {});
    EXPECT_EQ(isTrimmed(base.get()), true);
    setLayerValue(*base, layerProperties::outTimeTrim, 0.0, {});
    setLayerValue(*base, layerProperties::inTimeTrim, 0.0, {});
    EXPECT_EQ(isTrimmed(base.get()), false);
}

} // namespace
} // namespace tandrel

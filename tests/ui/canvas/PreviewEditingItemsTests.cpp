// The boxes a player's preview offers the canvas, over a real compositor: the visible overlays, the
// base source and the canvas, in that order; choosing the canvas selects the slide's base layer and
// reads back as the base source; a drag of an overlay's edge writes the layer's box once, with one
// undo step on the document back to the box it had.
#include "engine/playback/Compositor.h"
#include "model/Composition.h"
#include "model/Layer.h"
#include "model/SceneFixture.h"
#include "model/Slide.h"
#include "ui/canvas/CanvasEditor.h"
#include "ui/canvas/PreviewEditingItems.h"

namespace tandrel::test {
namespace {

// The window's delegate, over the compositor alone.
class CompositorDelegate final : public CanvasEditingDelegate {
public:
    CompositorDelegate(std::shared_ptr<Compositor> compositor, std::shared_ptr<UndoManager> undo)
        : compositor_(std::move(compositor)), undo_(std::move(undo)) {}
    EditingItems editableItems() override { return previewEditingItems(compositor_); }
    EditingItems selectedItems() override { return selectedEditingItems(*compositor_, editableItems()); }
    void setSelectedItems(const EditingItems& items) override {
        compositor_->setSelectedLayers(layersOfItems(items));
    }
    bool showsPlayerView() const override { return true; }
    std::shared_ptr<UndoManager> undoManager() override { return undo_; }
    void showLayerInspector() override {}

private:
    std::shared_ptr<Compositor> compositor_;
    std::shared_ptr<UndoManager> undo_;
};

class PreviewEditingItemsTest : public SceneFixture {
protected:
    PreviewEditingItemsTest() {
        auto screen = addPlayer("Screen");
        auto composition = mainGroup()->composition();
        auto slide = composition->insertSlide("S1", SlideState{}, 0, nullptr);
        slide->insertBaseLayer(std::string("Ground"), LayerState{.kind = LayerKind::blank}, 0, nullptr);
        const IdentifierMap<bool> shown{{"S1", true}};
        composition->insertOverlayLayer("A", box(shown, LayerLayout::rectBox), 0, nullptr);
        composition->insertOverlayLayer("Hidden", box({}, LayerLayout::rectBox), 1, nullptr);
        composition->insertOverlayLayer("Skew", box(shown, LayerLayout::skewBox), 2, nullptr);
        compositor = Compositor::make(screen, nullptr);
        compositor->setSceneRect({0, 0, 1600, 900});
        settle();
    }
    ~PreviewEditingItemsTest() override { main.queue.drain(); }

    static LayerState box(IdentifierMap<bool> shown, LayerLayout layout) {
        return LayerState{.visibleOn = std::move(shown),
                          .layout = layout,
                          .rectBox = LayerRect{-0.5, -1.0, 0.5, 0.0},
                          .kind = LayerKind::blank};
    }
    std::shared_ptr<Layer> overlay(const std::string& identifier) const {
        return mainGroup()->composition()->overlayLayers().at(identifier);
    }

    std::shared_ptr<Compositor> compositor;
};

TEST_F(PreviewEditingItemsTest, VisibleOverlaysThenTheBaseThenTheCanvasWhichStandsForTheBase) {
    const EditingItems items = previewEditingItems(compositor);
    ASSERT_EQ(items.size(), 4u);
    std::shared_ptr<Layer> base = compositor->currentSlide()->baseLayer("Ground");
    EXPECT_EQ(layersOfItems(items),
              (std::vector<std::shared_ptr<Layer>>{overlay("A"), overlay("Skew"), base, base}));
    EXPECT_EQ(items.back(), compositor) << "the canvas comes last";

    compositor->setSelectedLayers(layersOfItems({items.back()}));
    EXPECT_EQ(compositor->selectedLayers(), (std::vector<std::shared_ptr<Layer>>{base}));
    EXPECT_EQ(selectedEditingItems(*compositor, items), (EditingItems{items[2]}))
        << "read back as the base source";
}

TEST_F(PreviewEditingItemsTest, ADraggedEdgeIsWrittenToTheLayerOnceWithOneUndoStep) {
    // A box on whole pixels of the preview, and one between them (drawn rounded).
    for (const LayerRect start :
         {LayerRect{-0.5, -1.0, 0.5, 0.0}, LayerRect{-0.90625, -0.40625, 0.09375, 0.28125}}) {
        SCOPED_TRACE(start.left);
        overlay("A")->setRectBox(start);
        settle();
        CompositorDelegate delegate(compositor, document->undo);
        CanvasEditor editor(delegate);
        const LayerRect before = *overlay("A")->state().rectBox;
        const Rect box = previewEditingItems(compositor).front()->layoutRect();
        const Point leftEdge{box.minX() - 5, box.midY()};
        editor.pointerEntered(leftEdge);
        editor.pressed({box.midX(), box.midY()}, {});
        editor.pressed(leftEdge, {}); // within reach of the box now selected
        ASSERT_EQ(compositor->selectedLayers(), (std::vector<std::shared_ptr<Layer>>{overlay("A")}));
        EXPECT_EQ(editor.pointerMoved(leftEdge, false), CanvasCursor::resizeEW);
        editor.dragBegan();
        editor.dragChanged(-100, 40);
        editor.dragEnded();
        main.queue.drain();

        const LayerRect after = *overlay("A")->state().rectBox;
        EXPECT_LT(after.left, before.left);
        EXPECT_EQ(after.right, before.right);
        EXPECT_EQ(after.top, before.top);
        EXPECT_EQ(after.bottom, before.bottom);
        undo().undo();
        EXPECT_EQ(*overlay("A")->state().rectBox, before) << "the box is put back exactly where it was";
        undo().undo(); // the start box set above
        EXPECT_FALSE(undo().canUndo());
    }
}

} // namespace
} // namespace tandrel::test

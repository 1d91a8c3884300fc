#pragma once
// Boxes and a preview for the canvas editor's tests: boxes that register their undo as a layer's
// box setter does, and a delegate that keeps the selection as given.
#include "model/Layer.h"
#include "model/foundation/UndoManager.h"
#include "model/records/LayerState.h"
#include "ui/canvas/CanvasEditor.h"

namespace tandrel::test {

// A box whose edits register their undo as a layer's box setter does.
class FakeBox final : public LayoutEditing {
public:
    FakeBox(std::string identifier, Rect rect, EditingMode mode = EditingMode::rectangle, bool isLayer = true)
        : rect_(rect), mode_(mode), isLayer_(isLayer),
          layer_(std::make_shared<Layer>(std::move(identifier), std::weak_ptr<Composition>(),
                                         std::weak_ptr<Slide>(), LayerState{}, nullptr)) {}

    bool isLayer() const override { return isLayer_; }
    EditingMode editingMode() const override { return mode_; }
    bool isPrimary() const override { return true; }
    Rect layoutRect() const override { return rect_; }
    void setLayoutRect(const Rect& rect) override {
        if (undoManager)
            undoManager->registerUndo(this, [this, old = rect_](UndoManager&) { setLayoutRect(old); });
        rect_ = rect;
    }
    std::shared_ptr<Layer> editedLayer() const override { return layer_; }

    std::shared_ptr<UndoManager> undoManager;

private:
    Rect rect_;
    EditingMode mode_;
    bool isLayer_;
    std::shared_ptr<Layer> layer_;
};

class FakeDelegate final : public CanvasEditingDelegate {
public:
    EditingItems editableItems() override { return items; }
    EditingItems selectedItems() override { return selection; }
    void setSelectedItems(const EditingItems& items) override { selection = items; }
    bool showsPlayerView() const override { return playerView; }
    std::shared_ptr<UndoManager> undoManager() override { return undo; }
    void showLayerInspector() override { ++inspectorShown; }

    EditingItems items;
    EditingItems selection;
    bool playerView = true;
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    int inspectorShown = 0;
};

} // namespace tandrel::test

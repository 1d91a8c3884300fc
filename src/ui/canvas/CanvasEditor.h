#pragma once
// The canvas's editing on the preview, without widgets: the pointer highlights the box under it, a
// click selects boxes (Shift adds, Ctrl toggles), the cursor shows which edges a drag would move,
// and a drag moves or resizes every selected box from where it started. A drag changes the boxes
// live without undo; its end writes each final box once with undo registration on, so one drag is
// one undo step back to every start box; cancelling puts the start boxes back and leaves nothing to
// undo. Points and translations are in drawable pixels, y up. What the view draws over the picture
// is the editing info. Main thread only.
#include "engine/SceneRenderer.h"
#include "ui/canvas/CanvasGeometry.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tandrel {

class UndoManager;

// What the canvas edits and where the selection lives: the preview that shows it.
class CanvasEditingDelegate {
public:
    virtual ~CanvasEditingDelegate() = default;
    // The editable items: the visible overlays (in their order), then the base source, then the
    // canvas.
    virtual EditingItems editableItems() = 0;
    virtual EditingItems selectedItems() = 0;
    virtual void setSelectedItems(const EditingItems& items) = 0;
    virtual bool showsPlayerView() const = 0;
    // None: edits register no undo.
    virtual std::shared_ptr<UndoManager> undoManager() = 0;
    // Called on every change of the layer selection.
    virtual void showLayerInspector() = 0;
};

struct ClickModifiers {
    bool shift = false;
    bool toggle = false; // Ctrl
};

class CanvasEditor {
public:
    explicit CanvasEditor(CanvasEditingDelegate& delegate) : delegate_(delegate) {}
    ~CanvasEditor();
    CanvasEditor(const CanvasEditor&) = delete;
    CanvasEditor& operator=(const CanvasEditor&) = delete;

    // Told after every change of the editing info.
    std::function<void(const SceneRenderer::EditingInfo&)> editingInfoDidChange;
    const SceneRenderer::EditingInfo& editingInfo() const { return info_; }

    void pointerEntered(Point point);
    void pointerExited();
    // The cursor to show; `buttonDown` keeps the highlight where it is.
    CanvasCursor pointerMoved(Point point, bool buttonDown);
    // Selects by what lies under the press point.
    CanvasCursor pressed(Point point, ClickModifiers modifiers);
    void released();
    // A drag from the last press: (dx, dy) is the translation since the press.
    void dragBegan();
    void dragChanged(double dx, double dy);
    void dragEnded();
    void dragCancelled();
    bool isDragging() const { return dragging_; }
    // A selected layer that fills its space or is skewed: the mouse cannot move it here, and the
    // operator is told how to give it a box.
    bool selectionHoldsLayerWithoutBox() const;
    // The selection changed elsewhere (the layer list, the inspectors).
    void selectionDidChange();
    // The preview shows another player: a drag under way is cancelled, and the boxes and selection
    // are taken afresh (nothing of the old player's output is kept).
    void itemsDidChange();

private:
    // The selected items the drag may change.
    EditingItems editableSelection();
    // Layers by identifier, the canvas by a key of its own (it stands for the base layer too); empty
    // for a layer source without a layer, which is never dragged.
    static std::string dragKey(const LayoutEditing& item);
    void resumeUndoRegistration();
    CanvasCursor updateCursor(Point point);
    void setBoxes(const std::map<std::string, Rect>& boxes, const EditingItems& items);
    void finishDrag();
    void publish();

    CanvasEditingDelegate& delegate_;
    SceneRenderer::EditingInfo info_;
    CanvasCursor cursor_ = CanvasCursor::arrow;
    ResizeEdges hoverEdges_ = 0;
    ResizeEdges dragEdges_ = 0;
    std::map<std::string, Rect> dragStartRects_;
    // The boxes the drag began with: they are put back or given their undo at its end.
    EditingItems draggedItems_;
    bool dragging_ = false;
    // Suspended once per drag, resumed once at its end or cancellation, whatever the selection did.
    std::weak_ptr<UndoManager> suspendedUndo_;
};

} // namespace tandrel

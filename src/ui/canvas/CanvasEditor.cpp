/*
 * Turns the view's pointer and key calls into selection and box changes on the delegate's items,
 * keeping a copy of what to draw in `info_` and handing it to `editingInfoDidChange` after each
 * change. A press picks the item under the point and edits the selection. `dragBegan` records each
 * editable selected item's exact box under its drag key and suspends undo registration. Each
 * `dragChanged` recomputes every box from that start box and the total translation, never from the
 * previous step. `dragEnded` or `dragCancelled` puts the start boxes back and resumes
 * registration, and `dragEnded` then writes the final boxes so they register undo.
 */
#include "ui/canvas/CanvasEditor.h"

#include "engine/playback/PlaybackManager.h"
#include "model/Layer.h"
#include "model/foundation/CoalescingTask.h"
#include "model/foundation/UndoManager.h"

#include <algorithm>

namespace tandrel {

namespace {

// The box the canvas item may take: inside the canvas, so its margins stay between 0 and 1.
std::optional<Rect> boundsOf(const LayoutEditing& item) {
    // Layers and every other kind of item get no bounds, so `draggedRect` moves them freely; only
    // a non-layer `PlaybackManager` is held inside its `canvasRect`.
    if (auto* manager = dynamic_cast<const PlaybackManager*>(&item); manager && !item.isLayer())
        return manager->canvasRect();
    return std::nullopt;
}

bool holds(const EditingItems& items, const std::shared_ptr<LayoutEditing>& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

} // namespace

// An editor destroyed in mid-drag would otherwise leave undo registration off; if the undo manager
// is already gone, the lock fails and nothing is done.
CanvasEditor::~CanvasEditor() {
    if (auto undoManager = suspendedUndo_.lock())
        undoManager->enableUndoRegistration();
}

void CanvasEditor::pointerEntered(Point point) {
    info_.showCanvasFrame = info_.showLayerFrames = delegate_.showsPlayerView();
    info_.layers = delegate_.editableItems();
    // The hover uses the fresh item list and the current selection, so a selected layer still wins
    // within the tolerance band.
    info_.highlightedLayer = itemAtPoint(info_.layers, info_.selectedLayers, point);
    publish();
}

void CanvasEditor::pointerExited() {
    info_.showCanvasFrame = info_.showLayerFrames = false;
    info_.highlightedLayer = nullptr;
    publish();
}

// While a button is down the highlight stays on what was pressed; otherwise it publishes only when
// the item under the pointer really changed.
CanvasCursor CanvasEditor::pointerMoved(Point point, bool buttonDown) {
    if (!buttonDown) {
        auto hit = itemAtPoint(info_.layers, info_.selectedLayers, point);
        if (hit != info_.highlightedLayer) {
            info_.highlightedLayer = std::move(hit);
            publish();
        }
    }
    return updateCursor(point);
}

CanvasCursor CanvasEditor::pressed(Point point, ClickModifiers modifiers) {
    // The press point decides, not the last hover: the items may have changed since (another slide).
    info_.layers = delegate_.editableItems();
    auto item = itemAtPoint(info_.layers, info_.selectedLayers, point);
    info_.highlightedLayer = item;
    EditingItems selection = delegate_.selectedItems();
    const EditingItems before = selection;
    // Plain click on a selected item keeps the whole selection so a drag moves all of it; on an
    // unselected one it selects just that; Shift only adds; Ctrl toggles. `item` is null only when
    // the items hold no non-layer, since `itemAtPoint` falls back to the canvas.
    const bool selected = item && holds(selection, item);
    if (modifiers.toggle) {
        if (selected)
            std::erase(selection, item);
        else if (item)
            selection.push_back(item);
    } else if (modifiers.shift) {
        if (item && !selected)
            selection.push_back(item);
    } else if (!item) {
        selection.clear();
    } else if (!selected) {
        selection = {item};
    }
    // The selection is compared pointer by pointer; `selectionDidChange` still runs so `info_` and
    // the inspector follow even without a change.
    if (selection != before)
        delegate_.setSelectedItems(selection);
    selectionDidChange();
    // The edges a drag from here takes are those of the selection just made.
    return updateCursor(point);
}

// Such layers (skewed or without a box) are never hit by `containsPoint`, so a press cannot take
// hold of them.
bool CanvasEditor::selectionHoldsLayerWithoutBox() const {
    return std::any_of(info_.selectedLayers.begin(), info_.selectedLayers.end(), [](const auto& item) {
        return item->isLayer() && item->editingMode() != LayoutEditing::EditingMode::rectangle;
    });
}

// `selectionDidChange` turned the canvas frame on for the press in the player view; it shows only
// while the button is held.
void CanvasEditor::released() {
    info_.selectedCanvasFrame = false;
    publish();
}

void CanvasEditor::selectionDidChange() {
    info_.selectedLayers = delegate_.selectedItems();
    info_.selectedCanvasFrame = delegate_.showsPlayerView();
    publish();
    delegate_.showLayerInspector();
}

// The drag is cancelled first, while `draggedItems_` still holds the old items, so their start
// boxes return and undo is resumed.
void CanvasEditor::itemsDidChange() {
    if (dragging_)
        dragCancelled();
    info_.layers = delegate_.editableItems();
    info_.selectedLayers = delegate_.selectedItems();
    info_.highlightedLayer = nullptr;
    publish();
}

// The last item also sets `hoverEdges_`, which the next drag uses for every item. For example,
// with A editable and then B not, the result is the arrow cursor with edges 0, and `draggedRect`
// with edges 0 leaves every box unchanged.
CanvasCursor CanvasEditor::updateCursor(Point point) {
    const bool playerView = delegate_.showsPlayerView();
    // Each selected item decides in turn: the last one wins.
    for (const auto& item : delegate_.selectedItems()) {
        if (!isEditable(*item, playerView)) {
            hoverEdges_ = 0;
            cursor_ = CanvasCursor::arrow;
            continue;
        }
        hoverEdges_ = edgesAt(item->layoutRect(), point);
        cursor_ = cursorFor(hoverEdges_);
    }
    return cursor_;
}

EditingItems CanvasEditor::editableSelection() {
    EditingItems items = delegate_.selectedItems();
    const bool playerView = delegate_.showsPlayerView();
    std::erase_if(items, [playerView](const auto& item) { return !isEditable(*item, playerView); });
    return items;
}

// Every non-layer item shares the key "canvas".
std::string CanvasEditor::dragKey(const LayoutEditing& item) {
    if (!item.isLayer())
        return "canvas";
    auto layer = item.editedLayer();
    return layer ? "layer " + layer->identifier() : std::string();
}

// The expired check keeps a second `dragBegan` from disabling registration twice; the weak pointer
// keeps the undo manager from being held alive by the editor. Items whose key is empty are neither
// recorded nor moved.
void CanvasEditor::dragBegan() {
    dragStartRects_.clear();
    draggedItems_.clear();
    const EditingItems items = editableSelection();
    for (const auto& item : items)
        if (std::string key = dragKey(*item); !key.empty()) {
            dragStartRects_.emplace(std::move(key), item->exactLayoutRect());
            draggedItems_.push_back(item);
        }
    if (!items.empty() && suspendedUndo_.expired())
        if (auto undoManager = delegate_.undoManager()) {
            undoManager->disableUndoRegistration();
            suspendedUndo_ = undoManager;
        }
    // The edges are frozen at the drag's start, so later hovering cannot change what the drag
    // grabs.
    dragEdges_ = hoverEdges_;
    dragging_ = true;
    info_.selectedCanvasFrame = true;
    publish();
}

// Items whose key is missing from `boxes` are left untouched.
void CanvasEditor::setBoxes(const std::map<std::string, Rect>& boxes, const EditingItems& items) {
    // Each item's change runs the model's deferred updates once.
    for (const auto& item : items)
        if (auto box = boxes.find(dragKey(*item)); box != boxes.end()) {
            beginCoalescing();
            item->setLayoutRect(box->second);
            endCoalescing();
        }
}

// For example, a start box (100,100)-(300,200) dragged whole by (50,-20) becomes
// (150,80)-(350,180) whatever the earlier steps were.
void CanvasEditor::dragChanged(double dx, double dy) {
    if (!dragging_)
        return;
    const EditingItems items = editableSelection();
    std::map<std::string, Rect> boxes;
    // Items selected after the drag began have no start box and stay where they are.
    for (const auto& item : items)
        if (auto start = dragStartRects_.find(dragKey(*item)); start != dragStartRects_.end())
            boxes[start->first] = draggedRect(start->second, dragEdges_, dx, dy, boundsOf(*item));
    setBoxes(boxes, items);
    info_.layers = delegate_.editableItems();
    publish();
}

void CanvasEditor::dragEnded() {
    if (!dragging_)
        return;
    // The final boxes must be read before the start boxes are restored, or they would be the start
    // boxes.
    std::map<std::string, Rect> finals;
    for (const auto& item : draggedItems_)
        finals[dragKey(*item)] = item->exactLayoutRect();
    // Back to the start without undo, then to the end with it: one step leads back to every start.
    // Every box the drag began with gets its undo, even one deselected meanwhile.
    setBoxes(dragStartRects_, draggedItems_);
    resumeUndoRegistration();
    setBoxes(finals, draggedItems_);
    finishDrag();
}

void CanvasEditor::dragCancelled() {
    if (!dragging_)
        return;
    // The restore runs while registration is still off, so the cancelled drag leaves nothing to
    // undo.
    setBoxes(dragStartRects_, draggedItems_);
    resumeUndoRegistration();
    finishDrag();
}

void CanvasEditor::resumeUndoRegistration() {
    // Clearing the weak pointer first makes a later call or the destructor enable registration no
    // second time.
    if (auto undoManager = std::exchange(suspendedUndo_, {}).lock())
        undoManager->enableUndoRegistration();
}

// `dragStartRects_` stays until the next `dragBegan`; `dragging_` being false keeps `dragChanged`
// from using it.
void CanvasEditor::finishDrag() {
    dragging_ = false;
    draggedItems_.clear();
    info_.selectedCanvasFrame = false;
    info_.layers = delegate_.editableItems();
    publish();
}

// Without a callback, changes stay in `info_` and are read only through `editingInfo()`.
void CanvasEditor::publish() {
    if (editingInfoDidChange)
        editingInfoDidChange(info_);
}

} // namespace tandrel

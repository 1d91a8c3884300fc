// The canvas editor without widgets: which box a point hits and which edges it grabs, the box a drag
// makes, the click selection with Shift and Ctrl, and drags that change every selected box live and
// leave exactly one undo step (or none when cancelled) with undo registration back on afterwards.
#include "FakeCanvas.h"
#include "support/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace tandrel::test {
namespace {

// A point grabs an edge when it lies in a band around that edge, and a corner when it lies in the
// bands of two edges. Any other point gives wholeBox and the arrow. The cases pin the band: 5 px
// outside the left edge grabs it, but 10 px outside does not. y grows upward, so 205 lies above
// the top edge at 200.
TEST(CanvasGeometry, EdgesAndCursorsAroundABox) {
    const Rect box{100, 100, 200, 100}; // x 100–300, y 100–200 (y up)
    struct Case {
        Point point;
        ResizeEdges edges;
        CanvasCursor cursor;
    } cases[] = {
        {{95, 150}, left, CanvasCursor::resizeEW},             // 5 px outside the left edge
        {{304, 150}, right, CanvasCursor::resizeEW},           // inside the band at the right
        {{200, 205}, top, CanvasCursor::resizeNS},             // above the top edge (y up)
        {{200, 96}, bottom, CanvasCursor::resizeNS},           // below the bottom edge
        {{302, 203}, top | right, CanvasCursor::resizeNESW},   // the top-right corner band
        {{98, 98}, bottom | left, CanvasCursor::resizeNESW},   // bottom left
        {{98, 202}, top | left, CanvasCursor::resizeNWSE},     // top left
        {{301, 99}, bottom | right, CanvasCursor::resizeNWSE}, // bottom right
        {{200, 150}, wholeBox, CanvasCursor::arrow},           // more than 8 px inside every edge
        {{90, 150}, wholeBox, CanvasCursor::arrow},            // beyond the band
    };
    for (const auto& c : cases) {
        // Names the point in any failure, since the cases share one loop.
        SCOPED_TRACE(::testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(edgesAt(box, c.point), c.edges);
        EXPECT_EQ(cursorFor(c.edges), c.cursor);
    }
}

// The skew box comes first and covers every point, yet is never hit. The canvas comes last and is
// the fallback.
TEST(CanvasGeometry, HitTestPrefersSelectedBoxesThenOrderThenTheCanvas) {
    auto first = std::make_shared<FakeBox>("A", Rect{100, 100, 100, 100});
    auto second = std::make_shared<FakeBox>("B", Rect{150, 150, 100, 100});
    auto skew = std::make_shared<FakeBox>("S", Rect{0, 0, 400, 400}, LayoutEditing::EditingMode::corners);
    auto canvas =
        std::make_shared<FakeBox>("C", Rect{0, 0, 400, 300}, LayoutEditing::EditingMode::rectangle, false);
    const EditingItems items{skew, first, second, canvas};

    // (175,175) lies in both A (100–200) and B (150–250). With nothing selected, A wins as the
    // earlier item.
    EXPECT_EQ(itemAtPoint(items, {}, {175, 175}), first) << "the earlier of two overlapping boxes";
    EXPECT_EQ(itemAtPoint(items, {second}, {175, 175}), second) << "a selected box wins";
    // (145,120) is 5 px left of B but 30 px below it, so it is outside B's 8 px margin. A, which
    // contains it, is hit.
    EXPECT_EQ(itemAtPoint(items, {second}, {145, 120}), first) << "8 px around a selected box only";
    // (255,255) is 5 px beyond B's top-right corner, inside the margin a selected box gets.
    EXPECT_EQ(itemAtPoint(items, {second}, {255, 255}), second) << "within 8 px of a selected box";
    // No unselected box contains (255,255), and the skew box is skipped, so the canvas is hit.
    EXPECT_EQ(itemAtPoint(items, {}, {255, 255}), canvas) << "a skew box is never hit";
    EXPECT_EQ(itemAtPoint(items, {}, {900, 900}), canvas) << "the canvas, even outside it";
    // With no canvas among the items and no box hit, the result is null.
    EXPECT_EQ(itemAtPoint({first}, {}, {10, 10}), nullptr);
}

TEST(CanvasGeometry, DraggedBoxesNeverTurnInsideOutAndTheCanvasStaysOnItsCanvas) {
    const Rect start{100, 100, 200, 100};
    // Only the left edge moves: x 100-30 = 70 and width 200+30 = 230. dy is ignored because no
    // horizontal edge is grabbed.
    EXPECT_EQ(draggedRect(start, left, -30, 40), (Rect{70, 100, 230, 100})) << "the left edge alone";
    // With y up, moving the top by 20 grows the height to 120 and the origin stays. The right edge
    // adds 10 to the width.
    EXPECT_EQ(draggedRect(start, top | right, 10, 20), (Rect{100, 100, 210, 120}));
    EXPECT_EQ(draggedRect(start, wholeBox, 10, -20), (Rect{110, 80, 200, 100}));
    // The left edge cannot pass the right edge at 300. It stops with width 1 at x 299.
    EXPECT_EQ(draggedRect(start, left, 500, 0), (Rect{299, 100, 1, 100})) << "stops before the right edge";
    EXPECT_EQ(draggedRect(start, bottom, 0, 500), (Rect{100, 199, 200, 1}));

    const Rect canvas{0, 0, 400, 300};
    // With a canvas, the left margin cannot go below 0. x clamps to 0, and width 300 keeps the
    // right edge at 300.
    EXPECT_EQ(draggedRect(start, left, -500, 0, canvas), (Rect{0, 100, 300, 100})) << "margin 0, not below";
    // A whole-box move is clamped inside the canvas: x at most 400-200 = 200, y at most 300-100 =
    // 200.
    EXPECT_EQ(draggedRect(start, wholeBox, 500, 500, canvas), (Rect{200, 200, 200, 100}));
    EXPECT_EQ(draggedRect(start, right, -900, 0, canvas), (Rect{100, 100, 1, 100}))
        << "left and right margins add up to less than 1";
}

class CanvasEditorTest : public ::testing::Test {
protected:
    // All three boxes share the delegate's undo manager, so one undo can cover every box a drag
    // changed.
    CanvasEditorTest() {
        for (const auto& box : {first, second, canvas})
            box->undoManager = delegate.undo;
        delegate.items = {first, second, canvas};
        editor.pointerEntered({0, 0});
    }

    // Press at `from`, drag by (dx, dy) in two steps, and release (or cancel).
    void drag(Point from, double dx, double dy, bool cancel = false) {
        editor.pointerMoved(from, false);
        editor.pressed(from, {});
        editor.dragBegan();
        editor.dragChanged(dx / 2, dy / 2);
        editor.dragChanged(dx, dy);
        if (cancel)
            editor.dragCancelled();
        else
            editor.dragEnded();
        editor.released();
        mainThread.queue.drain(); // the end of the event closes its undo group
    }

    FakeMainThread mainThread;
    std::shared_ptr<FakeBox> first = std::make_shared<FakeBox>("A", Rect{100, 100, 200, 100});
    std::shared_ptr<FakeBox> second = std::make_shared<FakeBox>("B", Rect{400, 100, 100, 100});
    std::shared_ptr<FakeBox> canvas =
        std::make_shared<FakeBox>("C", Rect{0, 0, 800, 450}, LayoutEditing::EditingMode::rectangle, false);
    FakeDelegate delegate;
    CanvasEditor editor{delegate};
};

// (95,150) is 5 px left of A's left edge at 100. Dragging -40 moves that edge to 60 and widens A
// to 240, and dy 25 is ignored.
TEST_F(CanvasEditorTest, DraggingTheBandOutsideTheLeftEdgeMovesThatEdgeInOneUndoStep) {
    delegate.selection = {first};
    editor.selectionDidChange();
    EXPECT_EQ(editor.pointerMoved({95, 150}, false), CanvasCursor::resizeEW);
    drag({95, 150}, -40, 25);
    EXPECT_EQ(first->layoutRect(), (Rect{60, 100, 240, 100}));
    EXPECT_TRUE(delegate.undo->isUndoRegistrationEnabled());

    delegate.undo->undo();
    EXPECT_EQ(first->layoutRect(), (Rect{100, 100, 200, 100}));
    // One undo restores A and leaves nothing more. So the two dragChanged steps were folded into a
    // single step.
    EXPECT_FALSE(delegate.undo->canUndo()) << "the drag's steps left no undo of their own";
}

TEST_F(CanvasEditorTest, TwoSelectedBoxesMoveTogetherAndOneUndoPutsBothBack) {
    delegate.selection = {first, second};
    editor.selectionDidChange();
    drag({200, 150}, 30, -10);
    // Both boxes move by the same (30,-10): 100+30 = 130 and 100-10 = 90.
    EXPECT_EQ(first->layoutRect(), (Rect{130, 90, 200, 100}));
    EXPECT_EQ(second->layoutRect(), (Rect{430, 90, 100, 100}));
    delegate.undo->undo();
    EXPECT_EQ(first->layoutRect(), (Rect{100, 100, 200, 100}));
    EXPECT_EQ(second->layoutRect(), (Rect{400, 100, 100, 100}));
    EXPECT_FALSE(delegate.undo->canUndo());
}

// The editor is not told of the selection change. The boxes the drag moves come from
// delegate.selection read at the press.
TEST_F(CanvasEditorTest, CancellingPutsEveryBoxBackAndLeavesNothingToUndo) {
    delegate.selection = {first, second};
    drag({200, 150}, 30, -10, true);
    EXPECT_EQ(first->layoutRect(), (Rect{100, 100, 200, 100}));
    EXPECT_EQ(second->layoutRect(), (Rect{400, 100, 100, 100}));
    EXPECT_FALSE(delegate.undo->canUndo());
    EXPECT_TRUE(delegate.undo->isUndoRegistrationEnabled());
    EXPECT_FALSE(editor.isDragging());
}

// Only boxes selected when the drag began get a start rectangle. So the box added during the drag
// stays put, and registration is turned back on only once.
TEST_F(CanvasEditorTest, ASelectionChangedDuringADragResumesRegistrationOnceAndMovesOnlyTheDraggedBoxes) {
    delegate.selection = {first};
    editor.pressed({200, 150}, {});
    editor.dragBegan();
    delegate.selection = {first, second}; // the layer list added one meanwhile
    editor.dragChanged(10, 0);
    editor.dragEnded();
    mainThread.queue.drain();
    EXPECT_TRUE(delegate.undo->isUndoRegistrationEnabled());
    EXPECT_EQ(first->layoutRect(), (Rect{110, 100, 200, 100}));
    EXPECT_EQ(second->layoutRect(), (Rect{400, 100, 100, 100})) << "it had no start box";

    // The next drag starts afresh: the first box's old start is gone.
    delegate.selection = {second};
    drag({450, 150}, 0, 5);
    EXPECT_EQ(first->layoutRect(), (Rect{110, 100, 200, 100}));
    EXPECT_EQ(second->layoutRect(), (Rect{400, 105, 100, 100}));
}

// Replacing the items mid-drag ends the drag. A is put back where it was and registration comes
// back on, and the editor keeps only the new items.
TEST_F(CanvasEditorTest, AnotherPlayersOutputCancelsTheDragAndReplacesTheBoxes) {
    delegate.selection = {first};
    editor.pressed({200, 150}, {});
    editor.dragBegan();
    editor.dragChanged(30, 0);
    auto other = std::make_shared<FakeBox>("D", Rect{0, 0, 50, 50});
    delegate.items = {other};
    delegate.selection = {};
    editor.itemsDidChange();
    EXPECT_FALSE(editor.isDragging());
    EXPECT_TRUE(delegate.undo->isUndoRegistrationEnabled());
    EXPECT_EQ(first->layoutRect(), (Rect{100, 100, 200, 100}));
    EXPECT_EQ(editor.editingInfo().layers, (EditingItems{other})) << "the old output's boxes are let go";
    EXPECT_TRUE(editor.editingInfo().selectedLayers.empty());
}

// A plain click replaces the selection. Shift adds and never removes. Ctrl toggles a selected box
// off. A plain click on an already selected box leaves the selection alone.
TEST_F(CanvasEditorTest, ClicksSelectWithShiftAndCtrlAndAnEmptySpotSelectsTheCanvas) {
    editor.pressed({200, 150}, {});
    EXPECT_EQ(delegate.selection, (EditingItems{first}));
    editor.pressed({450, 150}, {.shift = true});
    EXPECT_EQ(delegate.selection, (EditingItems{first, second})) << "Shift adds";
    editor.pressed({200, 150}, {.shift = true});
    EXPECT_EQ(delegate.selection, (EditingItems{first, second})) << "Shift keeps a selected box";
    editor.pressed({200, 150}, {.toggle = true});
    EXPECT_EQ(delegate.selection, (EditingItems{second})) << "Ctrl removes a selected box";
    editor.pressed({450, 150}, {});
    EXPECT_EQ(delegate.selection, (EditingItems{second})) << "a plain click on a selected box keeps it";

    const int shown = delegate.inspectorShown;
    // (700,400) lies inside the canvas (800×450) but in no box, so the canvas becomes the
    // selection.
    editor.pressed({700, 400}, {});
    EXPECT_EQ(delegate.selection, (EditingItems{canvas}));
    EXPECT_GT(delegate.inspectorShown, shown) << "the layer inspector is asked for";
    EXPECT_EQ(editor.editingInfo().selectedLayers, (EditingItems{canvas}));
}

// The hover highlighted A, yet the press at (450,150) hits B. Selection follows the press point.
TEST_F(CanvasEditorTest, AClickSelectsWhatLiesUnderThePressNotUnderTheLastHover) {
    editor.pointerMoved({200, 150}, false);
    EXPECT_EQ(editor.editingInfo().highlightedLayer, first);
    editor.pressed({450, 150}, {});
    EXPECT_EQ(delegate.selection, (EditingItems{second}));
}

// Outside the player view, the canvas edge at x 3 shows the arrow, and a drag there changes
// nothing and records no undo.
TEST_F(CanvasEditorTest, TheSlideViewShowsNoFramesAndItsCanvasCannotBeDragged) {
    delegate.playerView = false;
    editor.pointerEntered({10, 10});
    EXPECT_FALSE(editor.editingInfo().showCanvasFrame);
    EXPECT_FALSE(editor.editingInfo().showLayerFrames);
    delegate.selection = {canvas};
    EXPECT_EQ(editor.pointerMoved({3, 200}, false), CanvasCursor::arrow);
    drag({3, 200}, 50, 0);
    EXPECT_EQ(canvas->layoutRect(), (Rect{0, 0, 800, 450}));
    EXPECT_FALSE(delegate.undo->canUndo());

    // In the player view, the same press grabs the canvas's left edge. 0+50 = 50 and 800-50 = 750.
    delegate.playerView = true;
    drag({3, 200}, 50, 0);
    EXPECT_EQ(canvas->layoutRect(), (Rect{50, 0, 750, 450})) << "the player view's canvas edits its margins";
}

} // namespace
} // namespace tandrel::test

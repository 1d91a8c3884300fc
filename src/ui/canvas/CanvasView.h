#pragma once
// The canvas editor's view: a transparent layer over the preview that takes the mouse (a drag
// starts once the pointer is the platform's drag distance away from the press) and the editing
// keys (Delete removes the selected layers, Escape cancels a drag), tells how to give a box to a
// selected layer that has none (on hover and on a press), offers the editing menu on a
// secondary click, and hands the editor's editing info to the preview to draw. Qt's points
// (y down, in logical pixels) become the canvas's drawable pixels (y up) here and nowhere else.
// Main thread only.
#include "model/foundation/ScopedObserver.h"
#include "ui/canvas/CanvasEditor.h"

#include <QPoint>
#include <QWidget>

#include <functional>

namespace tandrel {

class PreviewView;

class CanvasView final : public QWidget {
public:
    // Lies over `preview` and follows its size; `delegate` outlives the view.
    CanvasView(PreviewView& preview, CanvasEditingDelegate& delegate);

    CanvasEditor& editor() { return editor_; }
    // Deletes the selected layers.
    std::function<void()> deleteSelection;
    // A point of this view in the canvas's drawable pixels.
    Point canvasPoint(QPointF point) const;
    // Tells the editor that the selection changed elsewhere, when `sender` is what the view edits.
    std::function<bool(ObjectIdentity sender)> editsFor;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The press before it selected what lies under the pointer; the menu acts on that selection.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showCursor(CanvasCursor cursor);
    static QString layerWithoutBoxHint();

    PreviewView& preview_;
    CanvasEditor editor_;
    // Where the left button went down; none when no drag may start from it.
    std::optional<QPointF> pressedAt_;
    ScopedObserver selectionObserver_;
};

} // namespace tandrel

/*
 * A child widget of the preview that follows its size through an event filter and stays raised
 * above it. Qt mouse events are converted by `canvasPoint` and passed to the editor, and the
 * cursor it returns is shown. A left press records `pressedAt_`; moves past the drag distance
 * start a drag, a release ends it, and Escape cancels it. Each change of editing info goes to the
 * preview and refreshes the tooltip. Compositor selection notifications refresh the editor when
 * `editsFor` accepts the sender.
 */
#include "ui/canvas/CanvasView.h"

#include "engine/playback/Compositor.h"
#include "ui/controls/ContextMenus.h"
#include "ui/preview/PreviewView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>

namespace tandrel {

CanvasView::CanvasView(PreviewView& preview, CanvasEditingDelegate& delegate)
    : QWidget(&preview), preview_(preview), editor_(delegate) {
    setObjectName(QStringLiteral("canvasView"));
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setGeometry(preview.rect());
    preview.installEventFilter(this);
    editor_.editingInfoDidChange = [this](const SceneRenderer::EditingInfo& info) {
        preview_.setEditingInfo(info);
        // An empty string clears the tooltip once the selection no longer holds such a layer.
        setToolTip(editor_.selectionHoldsLayerWithoutBox() ? layerWithoutBoxHint() : QString());
    };
    // Whoever changed the selection (the layer list, the inspectors), the overlay follows it.
    selectionObserver_ = ScopedObserver(std::string(Compositor::currentLayerDidChangeNotification), nullptr,
                                        [this](const Notification& notification) {
                                            // While `editsFor` is unset, no notification reaches
                                            // the editor.
                                            if (editsFor && editsFor(notification.object))
                                                editor_.selectionDidChange();
                                        });
    raise();
}

QString CanvasView::layerWithoutBoxHint() {
    return tr("Only a layer with the \u201CBox\u201D layout moves here: choose it in the layer inspector's "
              "Layout pop-up.");
}

Point CanvasView::canvasPoint(QPointF point) const {
    const QRect picture = preview_.pictureRect();
    const double scale = devicePixelRatioF();
    // With the picture at (10,20) sized 640 by 360 and a scale of 2, the point (110,80) becomes
    // (200,600). Points outside the picture are not clamped.
    return {(point.x() - picture.x()) * scale, (picture.y() + picture.height() - point.y()) * scale};
}

bool CanvasView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &preview_ && event->type() == QEvent::Resize) {
        setGeometry(preview_.rect());
        raise();
    }
    // The base result is returned, so the preview still gets its own resize event.
    return QWidget::eventFilter(watched, event);
}

void CanvasView::enterEvent(QEnterEvent* event) {
    editor_.pointerEntered(canvasPoint(event->position()));
}

void CanvasView::leaveEvent(QEvent*) {
    editor_.pointerExited();
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (pressedAt_ && (event->buttons() & Qt::LeftButton)) {
        // A hand that shakes during a click moves nothing: the drag starts past the platform's
        // distance, and then counts from the press.
        if (!editor_.isDragging()) {
            // The translation is measured from the press, so the distance crossed before the drag
            // began is not lost.
            if ((event->position() - *pressedAt_).manhattanLength() < QApplication::startDragDistance())
                return;
            editor_.dragBegan();
        }
        const Point from = canvasPoint(*pressedAt_), to = canvasPoint(event->position());
        editor_.dragChanged(to.x - from.x, to.y - from.y);
        return;
    }
    // Any button held keeps the highlight.
    showCursor(editor_.pointerMoved(canvasPoint(event->position()), event->buttons() != Qt::NoButton));
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const auto modifiers = event->modifiers();
    // Read before `pressed`, which changes the selection: the hint concerns what was selected when
    // the click came.
    const bool layerWithoutBox = editor_.selectionHoldsLayerWithoutBox();
    showCursor(
        editor_.pressed(canvasPoint(event->position()), {.shift = bool(modifiers & Qt::ShiftModifier),
                                                         .toggle = bool(modifiers & Qt::ControlModifier)}));
    // Other buttons still select, so the context menu acts on what lies under the pointer, but
    // they never start a drag.
    if (event->button() != Qt::LeftButton)
        return;
    pressedAt_ = event->position();
    // A press that meant to take hold of such a layer (it hit no other layer's box) is told why not.
    const auto& hit = editor_.editingInfo().highlightedLayer;
    if (layerWithoutBox && !(hit && hit->isLayer()))
        QToolTip::showText(event->globalPosition().toPoint(), layerWithoutBoxHint(), this);
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The drag ends before `released`, so the released publish shows the boxes after the drag.
    if (editor_.isDragging())
        editor_.dragEnded();
    pressedAt_.reset();
    editor_.released();
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && editor_.isDragging()) {
        editor_.dragCancelled();
        // The rest of this press moves nothing.
        pressedAt_.reset();
        return;
    }
    if ((event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) && deleteSelection) {
        deleteSelection();
        return;
    }
    // Unhandled keys go to the base class, which passes them on.
    QWidget::keyPressEvent(event);
}

void CanvasView::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("canvasMenu"));
    QAction* remove = menu->addAction(tr("Delete"));
    remove->setObjectName(QStringLiteral("canvasDelete"));
    // Enabled from the editor's last known selection, which is only as fresh as its last publish.
    remove->setEnabled(bool(deleteSelection) && !editor_.editingInfo().selectedLayers.empty());
    connect(remove, &QAction::triggered, this, [this] {
        // Checked again because the callback may be cleared while the menu is open.
        if (deleteSelection)
            deleteSelection();
    });
    popUpContextMenu(*menu, event->globalPos(), *this);
}

void CanvasView::showCursor(CanvasCursor cursor) {
    switch (cursor) {
    case CanvasCursor::arrow:
        // Unsetting the cursor lets the view take its parent's cursor instead of forcing the
        // arrow.
        unsetCursor();
        return;
    case CanvasCursor::resizeNS:
        setCursor(Qt::SizeVerCursor);
        return;
    case CanvasCursor::resizeEW:
        setCursor(Qt::SizeHorCursor);
        return;
    case CanvasCursor::resizeNWSE:
        setCursor(Qt::SizeFDiagCursor);
        return;
    case CanvasCursor::resizeNESW:
        setCursor(Qt::SizeBDiagCursor);
        return;
    }
}

} // namespace tandrel

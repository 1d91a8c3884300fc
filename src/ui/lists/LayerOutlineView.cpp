/*
 * Turns pointer positions over the outline into a drop target given as a parent index and a row.
 * It asks the dropOperation callback whether and how to accept, and hands the accepted drop to
 * performDrop. Drags are built from dragData, and the view never removes rows itself. Because the
 * base class's dropEvent is not called, this class resets the auto-scroll and the view state on
 * its own.
 */
#include "ui/lists/LayerOutlineView.h"

#include <QDrag>
#include <QDropEvent>

namespace tandrel {

namespace {

// How close to a row's edge a drop counts as one in the gap beside it.
constexpr int gapMargin = 6;

} // namespace

LayerOutlineView::LayerOutlineView(QWidget* parent) : ListOutlineView(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

// Example with a 6-pixel margin: a pointer within 6 px of a layer row's top edge gives (section,
// row), meaning insert before it. Within 6 px of its bottom edge it gives (section, row + 1).
// Elsewhere on the row it gives (row, -1), meaning a drop onto it. A section row has only the top
// gap, which returns a top-level position. The empty area returns the end of the top level.
std::pair<QModelIndex, int> LayerOutlineView::proposedDrop(const QPoint& position) const {
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return {QModelIndex(), model() ? model()->rowCount() : 0};
    const QRect rect = visualRect(index);
    const bool isSection = !index.parent().isValid();
    if (position.y() < rect.top() + gapMargin)
        return {index.parent(), index.row()};
    if (!isSection && position.y() > rect.bottom() - gapMargin)
        return {index.parent(), index.row() + 1};
    return {index, -1};
}

DragSource LayerOutlineView::sourceOf(const QDropEvent& event) const {
    // A drag from another widget in this application counts as coming from another document, while
    // one with no source widget comes from outside the application.
    if (event.source() == this)
        return DragSource::thisList;
    return event.source() ? DragSource::otherDocument : DragSource::outside;
}

bool LayerOutlineView::answer(QDropEvent& event) {
    const auto [parent, row] = proposedDrop(event.position().toPoint());
    // Without a callback or MIME data, the drop is refused.
    const DropOperation operation =
        dropOperation && event.mimeData()
            ? dropOperation(*event.mimeData(), parent, row, sourceOf(event), event.modifiers())
            : DropOperation::none;
    if (operation == DropOperation::none) {
        event.ignore();
        return false;
    }
    // Only move maps to MoveAction, and every other accepted operation is a copy.
    event.setDropAction(operation == DropOperation::move ? Qt::MoveAction : Qt::CopyAction);
    event.accept();
    return true;
}

void LayerOutlineView::startDrag(Qt::DropActions) {
    // A missing callback or empty data starts no drag.
    auto data = dragData ? dragData() : nullptr;
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    // The list moves its rows itself: whatever the drop answers, nothing is removed here.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

void LayerOutlineView::dragEnterEvent(QDragEnterEvent* event) {
    ListOutlineView::dragEnterEvent(event);
    answer(*event);
}

void LayerOutlineView::dragMoveEvent(QDragMoveEvent* event) {
    // The base class draws the drop indicator and scrolls near the edges.
    ListOutlineView::dragMoveEvent(event);
    answer(*event);
}

void LayerOutlineView::dropEvent(QDropEvent* event) {
    // Recomputes the target from the final position, so it matches what answer just accepted.
    if (!answer(*event) || !performDrop)
        return;
    const auto [parent, row] = proposedDrop(event->position().toPoint());
    performDrop(*event->mimeData(), parent, row, sourceOf(*event), event->modifiers());
    // These steps replace the cleanup that the base class's dropEvent would do: stopping
    // auto-scroll, leaving the drag state and repainting the drop indicator away.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

} // namespace tandrel

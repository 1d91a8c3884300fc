/*
 * Turns Qt's tree view into a flat list whose dragging and dropping are decided by callbacks its
 * owner sets. startDrag replaces Qt's own drag with dragLoop::run on what dragData returns. On
 * each drag enter, move and drop, answer works out the proposed place and the drag source, asks
 * dropOperation, and accepts with a move or copy action or refuses. An accepted drop then goes to
 * performDrop.
 */
#include "ui/lists/DragDropOutlineView.h"

#include "ui/controls/DragLoop.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>

namespace tandrel {

namespace {

// How close to a row's edge a drop counts as one in the gap beside it.
constexpr int gapMargin = 6;

} // namespace

DragDropOutlineView::DragDropOutlineView(QWidget* parent) : ListOutlineView(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    header()->hide();
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setIndentation(0);
}

bool DragDropOutlineView::selectExactly(const std::vector<QModelIndex>& rows) {
    QItemSelection wanted;
    bool overlapsCurrent = false;
    for (const QModelIndex& row : rows) {
        wanted.select(row, row);
        // Overlap is checked against the selection before it is replaced.
        overlapsCurrent = overlapsCurrent || selectionModel()->isSelected(row);
    }
    const QModelIndexList current = selectionModel()->selectedRows();
    // Same count and every row already selected means no change, whatever the order of `rows`.
    if (std::size_t(current.size()) == rows.size() &&
        std::all_of(rows.begin(), rows.end(), [&](const QModelIndex& row) { return current.contains(row); }))
        return false;
    // Scrolling happens only for a selection sharing no row with the old one, so extending a
    // selection does not jump.
    if (!rows.empty() && !overlapsCurrent)
        scrollTo(*std::max_element(rows.begin(), rows.end(),
                                   [this](const QModelIndex& a, const QModelIndex& b) {
                                       // The lowest row is the one whose rectangle starts furthest
                                       // down.
                                       return visualRect(a).top() < visualRect(b).top();
                                   }),
                 QAbstractItemView::EnsureVisible);
    selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!rows.empty())
        selectionModel()->setCurrentIndex(rows.back(), QItemSelectionModel::NoUpdate);
    return true;
}

std::pair<QModelIndex, int> DragDropOutlineView::proposedDrop(const QPoint& position) const {
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return {QModelIndex(), model() ? model()->rowCount() : 0};
    const QRect rect = visualRect(index);
    // Top-level rows get no gap below them, so their lower edge counts as on the row. For a child
    // row with top 100 and bottom 128, y 103 proposes the gap above it, y 125 the gap below, and y
    // 110 the row itself.
    const bool isSection = !index.parent().isValid();
    if (position.y() < rect.top() + gapMargin)
        return {index.parent(), index.row()};
    if (!isSection && position.y() > rect.bottom() - gapMargin)
        return {index.parent(), index.row() + 1};
    return {index, -1};
}

DragSource DragDropOutlineView::sourceOf(const QDropEvent& event) const {
    if (event.source() == this)
        return DragSource::thisList;
    // A drag from another widget of this program counts as another document's; one without a
    // source widget came from outside.
    return event.source() ? DragSource::otherDocument : DragSource::outside;
}

bool DragDropOutlineView::answer(QDropEvent& event) {
    const auto [parent, row] = proposedDrop(event.position().toPoint());
    const DropOperation operation =
        dropOperation && event.mimeData()
            ? dropOperation(*event.mimeData(), parent, row, sourceOf(event), event.modifiers())
            : DropOperation::none;
    if (operation == DropOperation::none) {
        event.ignore();
        return false;
    }
    // Any accepted operation other than move is answered as a copy.
    event.setDropAction(operation == DropOperation::move ? Qt::MoveAction : Qt::CopyAction);
    event.accept();
    return true;
}

void DragDropOutlineView::startDrag(Qt::DropActions) {
    if (auto data = dragData ? dragData() : nullptr)
        dragLoop::run(*this, std::move(data));
}

void DragDropOutlineView::dragEnterEvent(QDragEnterEvent* event) {
    // The base class runs first, and answer then settles whether the drag is accepted.
    ListOutlineView::dragEnterEvent(event);
    answer(*event);
}

void DragDropOutlineView::dragMoveEvent(QDragMoveEvent* event) {
    // The base class draws the drop indicator and scrolls near the edges.
    ListOutlineView::dragMoveEvent(event);
    answer(*event);
}

void DragDropOutlineView::dropEvent(QDropEvent* event) {
    // The drop is asked again, and a refused drop ends here.
    if (!answer(*event) || !performDrop)
        return;
    const auto [parent, row] = proposedDrop(event->position().toPoint());
    performDrop(*event->mimeData(), parent, row, sourceOf(*event), event->modifiers());
    // The base dropEvent is not called, so the view stops its auto scroll, leaves the drag state
    // and repaints to clear the drop indicator here.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

} // namespace tandrel

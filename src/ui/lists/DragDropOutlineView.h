#pragma once
// The outline of the layer, slide and cue lists: it drags the selected rows out as pasteboard
// records and hands drops to its list's drop rules with the place they were proposed at (a row, the gap above
// or below it, or the empty area) and where the drag came from.
#include "ui/controls/ListOutlineView.h"
#include "ui/lists/DropPlanner.h"

#include <QMimeData>

#include <functional>
#include <memory>
#include <vector>

namespace tandrel {

class DragDropOutlineView final : public ListOutlineView {
public:
    // A list without header, disclosure, indentation or in-place editing, with extended selection
    // and a context menu of its owner's.
    explicit DragDropOutlineView(QWidget* parent = nullptr);

    // Selects exactly `rows` (the last one current) unless they are the selection already; a
    // selection sharing no row with the previous one scrolls its lowest row into view. False when
    // nothing changed.
    bool selectExactly(const std::vector<QModelIndex>& rows);

    // The dragged rows' data; none: nothing to drag.
    std::function<std::unique_ptr<QMimeData>()> dragData;
    // What a drop at (parent, row) would do, and doing it (true when something changed).
    std::function<DropOperation(const QMimeData&, const QModelIndex& parent, int row, DragSource,
                                Qt::KeyboardModifiers)>
        dropOperation;
    std::function<bool(const QMimeData&, const QModelIndex& parent, int row, DragSource,
                       Qt::KeyboardModifiers)>
        performDrop;

    // Where a drop at `position` (viewport coordinates) is proposed: on a row (row -1), in the gap
    // above or below it (its parent and a child index), or on the empty area (the root, after the
    // sections).
    std::pair<QModelIndex, int> proposedDrop(const QPoint& position) const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    DragSource sourceOf(const QDropEvent& event) const;
    // Accepts the drag with the operation a drop here would have, or refuses it.
    bool answer(QDropEvent& event);
};

} // namespace tandrel

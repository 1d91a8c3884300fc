#include "ui/controls/ListOutlineView.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace tandrel {

std::optional<bool> expandedStateUsingArrow(int key, Qt::LayoutDirection direction) {
    bool leftToRight = direction != Qt::RightToLeft;
    if (key == Qt::Key_Left)
        return leftToRight;
    if (key == Qt::Key_Right)
        return !leftToRight;
    return std::nullopt;
}

ListOutlineView::ListOutlineView(QWidget* parent) : QTreeView(parent) {}

bool ListOutlineView::selectionContainsExpandableItem(bool expanded) const {
    if (!selectionModel() || !model())
        return false;
    const auto rows = selectionModel()->selectedRows();
    return std::any_of(rows.begin(), rows.end(), [&](const QModelIndex& row) {
        return model()->hasChildren(row) && isExpanded(row) == expanded;
    });
}

bool isCueKey(const QKeyEvent& event) {
    const bool commandModifier =
        event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return !commandModifier && event.text().size() == 1 && event.text().front().isDigit();
}

void ListOutlineView::keyPressEvent(QKeyEvent* event) {
    auto expanded = expandedStateUsingArrow(event->key(), layoutDirection());
    if (isCueKey(*event)) {
        // Type-to-select would swallow it: the window performs a cue with it.
        event->ignore();
        return;
    }
    if (!expanded || selectionContainsExpandableItem(*expanded)) {
        QTreeView::keyPressEvent(event);
        return;
    }
    // Not ours: the parent widget (the list's pane, then its window) gets the key.
    event->ignore();
}

// The tree would select the clicked row (and so perform it) on a right press; the context menu
// event that follows is all a right click does here.
bool ListOutlineView::viewportEvent(QEvent* event) {
    const bool mouseButton = event->type() == QEvent::MouseButtonPress ||
                             event->type() == QEvent::MouseButtonRelease ||
                             event->type() == QEvent::MouseButtonDblClick;
    if (mouseButton && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        event->accept();
        return true;
    }
    return QTreeView::viewportEvent(event);
}

} // namespace tandrel

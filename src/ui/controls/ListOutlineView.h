#pragma once
// The tree view of the document window's lists. It keeps the left and right arrow keys only when
// they would collapse or expand a selected row; otherwise it hands them on to its parent, so the
// window can move between the lists. In a right-to-left layout the two arrows swap. The digit keys
// go on to the window too, which performs cues with them. A right click selects nothing: the context
// menu it opens acts on the clicked row, and a selection change would perform that row.
#include <QKeyEvent>
#include <QTreeView>

#include <optional>

namespace tandrel {

// For the left and right arrows: the expanded state a selected row must have for the tree to use the
// key (true: the key collapses; false: it expands); none for other keys.
std::optional<bool> expandedStateUsingArrow(int key, Qt::LayoutDirection direction);

// A digit typed without Ctrl, Alt or Meta: the key that performs the cue at that position.
bool isCueKey(const QKeyEvent& event);

class ListOutlineView : public QTreeView {
public:
    explicit ListOutlineView(QWidget* parent = nullptr);

    // Whether some selected row has children and is expanded exactly when `expanded` says.
    bool selectionContainsExpandableItem(bool expanded) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
};

} // namespace tandrel

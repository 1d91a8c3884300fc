#pragma once
// A button that opens a menu of items and shows the chosen one: each item carries a tag (the value
// it stands for) and may be hidden. Choosing an item from the menu selects it and reports its tag;
// the owner's selectTag never reports.
#include <QToolButton>

class QAction;
class QMenu;

namespace tandrel {

class PopUpButton final : public QToolButton {
    Q_OBJECT

public:
    explicit PopUpButton(QWidget* parent = nullptr);

    QAction* addItem(const QString& title, int tag);
    // The first item with that tag; none when no item has it.
    QAction* item(int tag) const;
    // -1 while no item is selected.
    int selectedTag() const { return selected_; }
    // Nothing is selected when no item has the tag.
    void selectTag(int tag);
    void setItemHidden(int tag, bool hidden);
    QMenu* itemMenu() const { return menu_; }

signals:
    void tagChosen(int tag);

private:
    QMenu* menu_;
    int selected_ = -1;
};

} // namespace tandrel

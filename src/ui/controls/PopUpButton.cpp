/*
 * Keeps the items as checkable actions of its own menu, with each tag stored in the action's data.
 * Selecting checks only the item found for the tag and copies its text and icon onto the button.
 */
#include "ui/controls/PopUpButton.h"

#include <QAction>
#include <QMenu>

namespace tandrel {

PopUpButton::PopUpButton(QWidget* parent) : QToolButton(parent), menu_(new QMenu(this)) {
    setMenu(menu_);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(menu_, &QMenu::triggered, this, [this](QAction* action) {
        const int tag = action->data().toInt();
        // The item is selected before tagChosen goes out, so a receiver already reads the chosen
        // tag from selectedTag().
        selectTag(tag);
        emit tagChosen(tag);
    });
}

QAction* PopUpButton::addItem(const QString& title, int tag) {
    QAction* action = menu_->addAction(title);
    action->setData(tag);
    action->setCheckable(true);
    return action;
}

QAction* PopUpButton::item(int tag) const {
    for (QAction* action : menu_->actions())
        if (action->data().toInt() == tag)
            return action;
    return nullptr;
}

void PopUpButton::selectTag(int tag) {
    QAction* chosen = item(tag);
    for (QAction* action : menu_->actions())
        action->setChecked(action == chosen);
    // A tag no item carries unchecks every item, clears the text and icon, and leaves -1.
    selected_ = chosen ? tag : -1;
    setText(chosen ? chosen->text() : QString());
    setIcon(chosen ? chosen->icon() : QIcon());
}

void PopUpButton::setItemHidden(int tag, bool hidden) {
    if (QAction* action = item(tag))
        action->setVisible(!hidden);
}

} // namespace tandrel

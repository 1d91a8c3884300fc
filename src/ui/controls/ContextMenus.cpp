#include "ui/controls/ContextMenus.h"

#include <QMenu>
#include <QVariant>

namespace tandrel {

namespace {

// Which of the owner's context menus opened last.
constexpr const char* latestMenuProperty = "latestContextMenu";

} // namespace

void popUpContextMenu(QMenu& menu, const QPoint& at, QObject& owner, std::function<void()> closed) {
    const qulonglong turn = owner.property(latestMenuProperty).toULongLong() + 1;
    owner.setProperty(latestMenuProperty, turn);
    // The menu hides before the action chosen is triggered: what follows is queued behind it.
    QObject::connect(
        &menu, &QMenu::aboutToHide, &owner,
        [menu = &menu, owner = &owner, turn, closed = std::move(closed)] {
            menu->deleteLater();
            if (!closed)
                return;
            QMetaObject::invokeMethod(
                owner,
                [owner, turn, closed] {
                    // A click that closed this menu may have opened the next one, whose state stays.
                    if (owner->property(latestMenuProperty).toULongLong() == turn)
                        closed();
                },
                Qt::QueuedConnection);
        },
        Qt::SingleShotConnection);
    menu.popup(at);
}

} // namespace tandrel

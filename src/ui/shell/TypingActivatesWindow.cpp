#include "ui/shell/TypingActivatesWindow.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace tandrel {

bool TypingActivatesWindow::eventFilter(QObject* watched, QEvent* event) {
    // A shortcut is offered to the typed-in window's focus first, before the commands are matched.
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* window = widget ? widget->window() : nullptr;
    // Menus and tool tips belong to the window they came from.
    if (!window || !window->isVisible() || window == QApplication::activeWindow() ||
        window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip ||
        QApplication::activePopupWidget())
        return false;
    QApplication::setActiveWindow(window);
    return false;
}

} // namespace tandrel

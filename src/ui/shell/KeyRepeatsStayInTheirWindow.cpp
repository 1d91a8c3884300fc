#include "ui/shell/KeyRepeatsStayInTheirWindow.h"

#include <QApplication>
#include <QKeyEvent>

namespace tandrel {

bool KeyRepeatsStayInTheirWindow::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::ApplicationDeactivate) {
        // Releases made while another program had the keyboard never come here.
        keys_.clear();
        return false;
    }
    // A press is offered as a shortcut first, then delivered, each to the widget and its parents:
    // every sighting of one press is classed as its first was.
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const quint32 code =
        key->nativeScanCode() != 0 ? key->nativeScanCode() : static_cast<quint32>(key->key());
    HeldKey& held = keys_[code];
    const unsigned long at = key->timestamp();
    if (type == QEvent::KeyRelease) {
        held.down = false;
        held.releasedAt = at;
        return false;
    }
    const bool samePress = held.down && at == held.pressedAt;
    if (!samePress) {
        held.repeating = key->isAutoRepeat() || (at != 0 && at == held.releasedAt);
        if (!held.repeating)
            held.window = widget->window();
        held.down = true;
        held.pressedAt = at;
    }
    if (!held.repeating || held.window == widget->window())
        return false;
    event->accept();
    return true;
}

} // namespace tandrel

/*
 * Tracks each key application-wide by scan code, or by key code when there is none, so that a
 * repeat of a key pressed in one window does not act in another. A press counts as a repeat when
 * Qt marks it auto-repeated, or when it has the same non-zero timestamp as that key's last
 * release. Such a press aimed at a window other than the one where the key went down is eaten. The
 * static repeats gives other code the same answer through the most recently constructed watcher.
 */
#include "ui/controls/KeyRepeatsStayInTheirWindow.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>

namespace tandrel {

namespace {

KeyRepeatsStayInTheirWindow* liveWatch = nullptr;

quint32 heldKeyCode(const QKeyEvent& key) {
    // A scan code of 0 means none was given, and the Qt key value is used instead.
    return key.nativeScanCode() != 0 ? key.nativeScanCode() : static_cast<quint32>(key.key());
}

} // namespace

KeyRepeatsStayInTheirWindow::KeyRepeatsStayInTheirWindow(QObject* parent) : ApplicationEventFilter(parent) {
    liveWatch = this;
}

KeyRepeatsStayInTheirWindow::~KeyRepeatsStayInTheirWindow() {
    // Cleared only when no later instance has taken the place.
    if (liveWatch == this)
        liveWatch = nullptr;
}

bool KeyRepeatsStayInTheirWindow::repeats(const QKeyEvent& press) {
    if (press.isAutoRepeat())
        return true;
    if (!liveWatch)
        return false;
    // True only for the press being tracked now: the key is down, the timestamps match, and the
    // press was classed as repeating.
    const auto held = liveWatch->keys_.find(heldKeyCode(press));
    return held != liveWatch->keys_.end() && held->second.down &&
           held->second.pressedAt == press.timestamp() && held->second.repeating;
}

bool KeyRepeatsStayInTheirWindow::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::ApplicationDeactivate) {
        // Releases made while another program had the keyboard never come here.
        keys_.clear();
        pressRepeats_ = false;
        return false;
    }
    if (type == QEvent::Shortcut) {
        auto* action = qobject_cast<QAction*>(watched);
        // While the current press is a repeat, actions that don't auto-repeat are kept from
        // firing; returning true eats the shortcut.
        return action && !action->autoRepeat() && pressRepeats_;
    }
    // A press is offered as a shortcut first, then delivered, each to the widget and its parents:
    // every sighting of one press is classed as its first was.
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    HeldKey& held = keys_[heldKeyCode(*key)];
    const unsigned long at = key->timestamp();
    if (type == QEvent::KeyRelease) {
        held.down = false;
        held.releasedAt = at;
        pressRepeats_ = false;
        return false;
    }
    const bool samePress = held.down && at == held.pressedAt;
    if (!samePress) {
        // A zero timestamp never matches a release, so an event without one is a repeat only when
        // Qt marks it so.
        held.repeating = key->isAutoRepeat() || (at != 0 && at == held.releasedAt);
        // The window is recorded only on a first press, so later repeats stay tied to the window
        // where the key went down.
        if (!held.repeating)
            held.window = widget->window();
        held.down = true;
        held.pressedAt = at;
    }
    pressRepeats_ = held.repeating;
    if (!held.repeating || held.window == widget->window())
        return false;
    event->accept();
    return true;
}

} // namespace tandrel

#pragma once
// A held key acts only on the window its first press went to. The X server repeats a held key into
// whichever window has the focus, and a command the first press gave may have brought another
// window forward (Ctrl+W closing the last show brings the welcome window, Ctrl+N opens a show, Ctrl+O
// a dialog): the repeats that arrive there are dropped before any shortcut, menu command or window
// sees them. Repeats into the first press's own window go on as typed (a held arrow or Backspace).
// A repeat is known by the flag Qt sets, or by a press stamped with the same server time as the
// release before it: the server sends each repeat as a release and a press, which Qt does not
// always see as a repeat (its repeats closed the welcome window too).
// A command marked not to repeat (QAction::autoRepeat() false) is given by a held key's first press
// alone, in its own window too: Qt drops only the repeats it flagged, and its shortcut is dropped
// here for the others. A command a key gives itself, not through a shortcut (a cue's digit), asks
// repeats() and acts on the first press alone.
// Main thread only.
#include "ui/controls/ApplicationEventFilter.h"

#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <map>

namespace tandrel {

class KeyRepeatsStayInTheirWindow final : public ApplicationEventFilter {
public:
    // Watches every key of the application while it lives; one at a time.
    explicit KeyRepeatsStayInTheirWindow(QObject* parent = nullptr);
    ~KeyRepeatsStayInTheirWindow() override;

    // Whether `press`, being delivered, repeats a held key: Qt's flag, or the class the watch gave
    // it (none watching: Qt's flag alone).
    static bool repeats(const QKeyEvent& press);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeldKey {
        // The window of the press that began the hold; gone once that window is.
        QPointer<QWidget> window;
        bool down = false;
        bool repeating = false;
        unsigned long pressedAt = 0;
        unsigned long releasedAt = 0;
    };
    std::map<quint32, HeldKey> keys_;
    // Whether the press being delivered repeats a held key: the shortcut it gives comes inside it.
    bool pressRepeats_ = false;
};

} // namespace tandrel

#pragma once
// A held key acts only on the window its first press went to. The X server repeats a held key into
// whichever window has the focus, and a command the first press gave may have brought another
// window forward (Ctrl+W closing the last show brings the welcome window, Ctrl+N opens a show, Ctrl+O
// a dialog): the repeats that arrive there are dropped before any shortcut, menu command or window
// sees them. Repeats into the first press's own window go on as typed (a held arrow or Backspace).
// A repeat is known by the flag Qt sets, or by a press stamped with the same server time as the
// release before it: the server sends each repeat as a release and a press, which Qt does not
// always see as a repeat (its repeats closed the welcome window too).
// Main thread only.
#include "ui/shell/ApplicationEventFilter.h"

#include <QPointer>
#include <QWidget>

#include <map>

namespace tandrel {

class KeyRepeatsStayInTheirWindow final : public ApplicationEventFilter {
public:
    // Watches every key of the application while it lives.
    using ApplicationEventFilter::ApplicationEventFilter;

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
};

} // namespace tandrel

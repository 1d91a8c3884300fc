#pragma once
// Makes the window the operator types into the active one before its key is matched to a command.
// Without a window manager nothing activates a window that was shown later or that the pointer
// moved onto: the keys arrive there while Qt still takes the first window as active, and a shortcut
// (close, save, undo) would act on that window instead. Main thread only.
#include "ui/controls/ApplicationEventFilter.h"

namespace tandrel {

class TypingActivatesWindow final : public ApplicationEventFilter {
public:
    // Watches every key of the application while it lives.
    using ApplicationEventFilter::ApplicationEventFilter;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tandrel

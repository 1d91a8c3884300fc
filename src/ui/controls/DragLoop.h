#pragma once
// A drag of rows runs Qt's own event loop until its drop or its Escape (QDrag::exec has no other
// form), and whatever comes meanwhile runs inside it: a save's end, cues, timers, network events, a
// signal. Beneath that loop lie the mouse handling of the view that began the drag, which Qt's own
// code goes on with once the loop returns, and the window that holds the view.
//
// The rule: nothing that runs inside a drag's loop deletes a window beneath it, or what follows a
// window's end (the welcome window, the quit). A window that closes while a drag runs cancels the
// drag (its rows may come from that window, or be about to drop there) and is hidden, as every
// closed window is; its deletion and what follows are put off with afterDrag, and run from the event
// loop once the drag's loop and the handling it lies in have returned.
#include <QMimeData>
#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>

namespace tandrel::dragLoop {

// Drags `rows` out of `source` until their drop or the drag's cancel, offering to move or copy them
// (a move by default); the list dropped on moves or copies them, the source removes nothing. What was
// put off meanwhile runs once the event handling that called this has returned.
void run(QWidget& source, std::unique_ptr<QMimeData> rows);
// Runs `then` at once when no drag runs and nothing waits. Else cancels the drag under way, and runs
// `then` from the event loop once no drag's loop runs, if `context` still lives then; what was put
// off runs in the order it was.
void afterDrag(QObject& context, std::function<void()> then);

} // namespace tandrel::dragLoop

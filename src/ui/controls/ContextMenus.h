#pragma once
// A context menu that opens without a loop of its own: while it is up, saves end, timers and the
// network run and windows close as at any other time. The menu goes once it is hidden; `closed` runs
// after that, from the event loop, once the action chosen (if any) ran, and never when `owner` went
// first or opened another context menu meanwhile (that one's state is the one that holds).
#include <QPoint>

#include <functional>

class QMenu;
class QObject;

namespace tandrel {

void popUpContextMenu(QMenu& menu, const QPoint& at, QObject& owner, std::function<void()> closed = {});

} // namespace tandrel

#pragma once
// The display link of a window: refreshes paced by the window's update requests (one per frame
// the window system is ready for) while the window is exposed, by a timer at the screen's period
// while it is not, and always for a window of widgets (which repaints every widget at each update
// request). The period is the screen's, followed when the window moves to another screen.
// Each window has at most one, made on first use and gone with the window. Main thread only.

#include "engine/DisplayLink.h"

class QWindow;

namespace tandrel {

DisplayLink& windowDisplayLink(QWindow& window);

} // namespace tandrel

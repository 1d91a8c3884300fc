#pragma once
// Windows that fit the screen they open on: no larger than its free area (without the desktop's
// panels), and wholly inside it.
#include <QRect>
#include <QSize>

class QWidget;

namespace tandrel {

// Where a window whose contents would like `preferred` goes in the free area `available` of its
// screen, when its frame adds `decoration`: its contents shrink to fit (never below nothing), and
// it is centred, never beginning above or left of the area. The answer holds the frame's top-left
// corner (a window's position) and the contents' size.
QRect fittedWindowGeometry(QSize preferred, QSize decoration, const QRect& available);

// The free area of the screen `window` shows on (the primary screen before it shows).
QRect availableScreenArea(const QWidget& window);
// The frame the window system adds around `window`: its own once shown, else a title bar's height.
QSize windowDecoration(const QWidget& window);

// Sizes `window` to `preferred`, fitted to its screen, and centres it there.
void fitToScreen(QWidget& window, QSize preferred);
// Moves `window` the least that brings it wholly into its screen's free area (its top-left corner
// first, where it is larger).
void keepOnScreen(QWidget& window);

} // namespace tandrel

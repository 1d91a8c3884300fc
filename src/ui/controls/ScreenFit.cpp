/*
 * Fits windows to the free area of their screen: fittedWindowGeometry does the pure geometry, the
 * screen and frame sizes are read from Qt, and the resize and move are applied on top.
 */
#include "ui/controls/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace tandrel {

QRect fittedWindowGeometry(QSize preferred, QSize decoration, const QRect& available) {
    // Worked: a 1000x800 preference with a 0x30 frame, in a 1920x1040 area at (0,40), keeps
    // 1000x800 with an outer size of 1000x830, and sits at (460,145).
    const QSize room = (available.size() - decoration).expandedTo(QSize(0, 0));
    const QSize size = preferred.boundedTo(room);
    const QSize outer = size + decoration;
    const int left = available.left() + std::max(0, (available.width() - outer.width()) / 2);
    const int top = available.top() + std::max(0, (available.height() - outer.height()) / 2);
    return {QPoint(left, top), size};
}

QRect availableScreenArea(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize windowDecoration(const QWidget& window) {
    if (window.isVisible())
        return window.frameGeometry().size() - window.geometry().size();
    // Before the window shows there is no frame to measure, so the style's title bar height is
    // taken as the frame's height, with no width.
    return {0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window)};
}

void fitToScreen(QWidget& window, QSize preferred) {
    const QRect available = availableScreenArea(window);
    // With no screen the window only takes the preferred size and is not moved.
    if (available.isEmpty()) {
        window.resize(preferred);
        return;
    }
    const QRect fitted = fittedWindowGeometry(preferred, windowDecoration(window), available);
    window.resize(fitted.size());
    window.move(fitted.topLeft());
}

void keepOnScreen(QWidget& window) {
    const QRect available = availableScreenArea(window);
    if (available.isEmpty())
        return;
    const QSize outer = window.size() + windowDecoration(window);
    const QPoint at = window.pos();
    // QRect's right and bottom are inclusive, hence the +1. For a window larger than the area the
    // outer max wins, so its top-left corner lands on the area's corner.
    const int left = std::max(available.left(), std::min(at.x(), available.right() + 1 - outer.width()));
    const int top = std::max(available.top(), std::min(at.y(), available.bottom() + 1 - outer.height()));
    if (QPoint(left, top) != at)
        window.move(left, top);
}

} // namespace tandrel

#include "ui/controls/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace tandrel {

QRect fittedWindowGeometry(QSize preferred, QSize decoration, const QRect& available) {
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
    return {0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window)};
}

void fitToScreen(QWidget& window, QSize preferred) {
    const QRect available = availableScreenArea(window);
    if (available.isEmpty()) {
        window.resize(preferred);
        return;
    }
    const QRect fitted = fittedWindowGeometry(preferred, windowDecoration(window), available);
    window.resize(fitted.size());
    window.move(fitted.topLeft());
}

} // namespace tandrel

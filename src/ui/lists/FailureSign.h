#pragma once
// The warning sign a list row draws over its picture box when that row's media cannot be shown,
// the same sign the player rows use for a load failure; hovering it tells why.
#include <QColor>
#include <QRect>

class QPainter;

namespace tandrel {

inline constexpr const char* failureSignSymbol = "exclamationmark.triangle.fill";
inline QColor failureSignColour() {
    return QColor(255, 159, 10);
}

// Where the sign goes: the top right corner of the picture box.
QRect failureSignRect(const QRect& pictureBox);
void drawFailureSign(QPainter& painter, const QRect& pictureBox);

} // namespace tandrel

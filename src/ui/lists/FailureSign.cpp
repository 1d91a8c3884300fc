/*
 * Places the warning sign in the picture box's top right corner and draws it as a symbol pixmap
 * sized for the painter's device pixel ratio.
 */
#include "ui/lists/FailureSign.h"

#include "ui/controls/SymbolIcons.h"

#include <QPainter>

namespace tandrel {

QRect failureSignRect(const QRect& pictureBox) {
    constexpr int side = 14;
    constexpr int inset = 2;
    // For a box spanning x 0 to 99, the sign spans x 84 to 97, leaving the 2-pixel inset on the
    // right.
    return {pictureBox.right() - inset - side + 1, pictureBox.top() + inset, side, side};
}

void drawFailureSign(QPainter& painter, const QRect& pictureBox) {
    const QRect sign = failureSignRect(pictureBox);
    // A painter without a device draws at ratio 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawPixmap(sign, symbolPixmap(failureSignSymbol, sign.size(), failureSignColour(), ratio));
}

} // namespace tandrel

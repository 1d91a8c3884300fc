/*
 * Draws the parts shared by list cells that have a picture box, and turns hovering over a failure
 * sign into a tooltip. The drawing helpers paint onto a painter the caller already set up.
 * drawFrame leaves its pen and brush set on that painter. helpEvent reads the failure text from
 * the role given at construction. It checks the pointer against the rectangle the subclass reports
 * through failureSignAt, and otherwise falls back to the base delegate's tooltip handling.
 */
#include "ui/lists/PictureCellDelegate.h"

#include "ui/controls/QtText.h"
#include "ui/controls/SymbolIcons.h"
#include "ui/lists/FailureSign.h"
#include "ui/lists/PlayerRowDelegate.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>

namespace tandrel {

namespace {

// The painter may have no device, for example when it is not active. The fallback of 1.0 renders
// symbol pixmaps at their logical size.
qreal pixelRatio(const QPainter& painter) {
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

} // namespace

PictureCellDelegate::PictureCellDelegate(int loadFailureRole, QObject* parent)
    : QStyledItemDelegate(parent), loadFailureRole_(loadFailureRole) {}

bool PictureCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    const QString failure = index.data(loadFailureRole_).toString();
    // An empty text means the row has no failure. A row without a picture box reports an empty
    // rectangle, which contains no point, so both cases fall through to the base behaviour.
    if (!failure.isEmpty() && failureSignAt(option, index).contains(event->pos()))
        return showRowToolTip(*event, view, failure.toStdString());
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void PictureCellDelegate::drawBackground(QPainter& painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    // initStyleOption brings in the row's state, such as selection, from the model. The text is
    // cleared so the primitive paints only the panel, and drawName paints the elided name
    // separately.
    initStyleOption(&background, index);
    background.text.clear();
    // Falls back to the application style when the option carries no widget.
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, &painter, option.widget);
}

void PictureCellDelegate::drawKindSymbol(QPainter& painter, const QRect& box, const std::string& symbol,
                                         int margin) {
    if (symbol.empty())
        return;
    // The symbol is square, sized from the box height. For example, a box 40 high with margin 8
    // gives a 32 by 32 square centred on the box's centre, whatever the box's width.
    const int side = box.height() - margin;
    const QRect place(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.drawPixmap(place, symbolPixmap(symbol, place.size(), Qt::darkGray, pixelRatio(painter)));
}

void PictureCellDelegate::drawFrame(QPainter& painter, const QRect& box, const QColor& colour, double width,
                                    double inset, const QModelIndex& index) const {
    QPen frame(colour, width);
    frame.setJoinStyle(Qt::MiterJoin);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    // The pen straddles the path, so an inset of half the pen width keeps the stroke inside the
    // box. For example, width 2 with inset 1.
    painter.drawRoundedRect(QRectF(box).adjusted(inset, inset, -inset, -inset), 2, 2);
    // Any valid value in the role draws the sign, while helpEvent shows a tooltip only for
    // non-empty text.
    if (index.data(loadFailureRole_).isValid())
        drawFailureSign(painter, box);
}

void PictureCellDelegate::drawPlaying(QPainter& painter, const QRect& indicator, const std::string& symbol,
                                      const QColor& colour) {
    painter.drawPixmap(indicator, symbolPixmap(symbol, indicator.size(), colour, pixelRatio(painter)));
}

void PictureCellDelegate::drawName(QPainter& painter, const QStyleOptionViewItem& option, const QRect& rect,
                                   const std::string& name, const QColor& colour) {
    painter.setPen(colour);
    painter.setFont(option.font);
    // Text wider than the rectangle is cut at the right with an ellipsis, measured with the
    // option's font metrics.
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                     option.fontMetrics.elidedText(qt(name), Qt::ElideRight, rect.width()));
}

QColor PictureCellDelegate::textColour(const QStyleOptionViewItem& option) {
    const bool selected = option.state & QStyle::State_Selected;
    return option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
}

} // namespace tandrel

/*
 * Paints, sizes and gives tool tips to server rows. serverRowParts lays a row out from its
 * server's cell, and paint and helpEvent both call it with the option rectangle, so the tip areas
 * match what was drawn. The model is held by reference and must outlive the delegate.
 */
#include "ui/playermanager/ServerRowDelegate.h"

#include "ui/controls/QtText.h"
#include "ui/controls/SymbolIcons.h"
#include "ui/lists/PlayerRowDelegate.h"
#include "ui/lists/PlayerRowState.h"
#include "ui/playermanager/ServerListModel.h"
#include "ui/playermanager/ServerRows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>

namespace tandrel {

namespace {

constexpr int serverRowHeight = 34;
constexpr int serverIconSide = 24;
constexpr int serverIndicatorSide = 16;
constexpr int serverRowSpacing = 6;

struct ServerRowParts {
    ServerRowCell cell;
    RowIndicator battery, thermal;
    QRect icon, name, batteryRect, thermalRect;
};

ServerRowParts serverRowParts(const PlayerServerInfo& server, const QRect& row) {
    ServerRowParts parts{ServerRowCell::of(server), {}, {}, {}, {}, {}, {}};
    parts.battery = batteryIndicator(parts.cell.battery);
    // The thermal value is narrowed to int, then widened to the int64 the indicator takes; without
    // one it stays none.
    parts.thermal = thermalIndicator(
        parts.cell.thermal ? std::optional<std::int64_t>(int(*parts.cell.thermal)) : std::nullopt);
    const int middle = row.center().y();
    parts.icon =
        QRect(row.left() + serverRowSpacing, middle - serverIconSide / 2, serverIconSide, serverIconSide);
    int right = row.right() - serverRowSpacing;
    // Each shown indicator takes a 16-pixel square at the current right edge and moves that edge
    // 22 pixels left, so battery sits rightmost with thermal beside it; a hidden one gets an empty
    // rect and takes no space. For a row from x 0 to 299: battery covers 278 to 293, thermal 256
    // to 271, and the name 36 to 248.
    auto takeRight = [&](bool shown) {
        if (!shown)
            return QRect();
        QRect rect(right - serverIndicatorSide + 1, middle - serverIndicatorSide / 2, serverIndicatorSide,
                   serverIndicatorSide);
        right -= serverIndicatorSide + serverRowSpacing;
        return rect;
    };
    parts.batteryRect = takeRight(parts.battery.visible);
    parts.thermalRect = takeRight(parts.thermal.visible);
    const int left = parts.icon.right() + serverRowSpacing + 1;
    // Clamped at zero so a very narrow row gives the name an empty rect instead of a negative
    // width.
    parts.name = QRect(left, row.top(), std::max(0, right - left), row.height());
    return parts;
}

} // namespace

ServerRowDelegate::ServerRowDelegate(const ServerListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

void ServerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const auto* server = model_.server(index);
    if (!server)
        return;
    // The style draws only the row's ground (selection, hover, focus) from a copy whose text is
    // cleared; the name and indicators are then drawn by hand.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    const auto parts = serverRowParts(*server, option.rect);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // save and restore keep the pen and font set here from reaching the next row painted.
    painter->save();
    if (parts.cell.icon)
        drawRowSymbol(*painter, parts.icon, parts.cell.icon->name,
                      selected ? text : option.palette.color(QPalette::Highlight));
    // A peer's name is drawn as plain text, never as markup.
    painter->setPen(text);
    painter->setFont(option.font);
    painter->drawText(
        parts.name, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(qt(parts.cell.name), Qt::ElideRight, parts.name.width()));
    QColor secondary = text;
    // Indicators are drawn at 60% opacity, or at full opacity on a selected row.
    secondary.setAlphaF(selected ? 1.0f : 0.6f);
    drawRowSymbol(*painter, parts.batteryRect, parts.battery.image, secondary);
    drawRowSymbol(*painter, parts.thermalRect, parts.thermal.image,
                  thermalIndicatorColour(parts.thermal.image));
    painter->restore();
}

QSize ServerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The height is fixed at 34 pixels; only the width comes from the base delegate.
    return {QStyledItemDelegate::sizeHint(option, index).width(), serverRowHeight};
}

bool ServerRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* server = model_.server(index);
    if (!server || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto parts = serverRowParts(*server, option.rect);
    std::string tip;
    // Only the indicator squares have tips; anywhere else on the row the tip stays empty.
    if (parts.batteryRect.contains(event->pos()))
        tip = parts.battery.toolTip;
    else if (parts.thermalRect.contains(event->pos()))
        tip = parts.thermal.toolTip;
    return showRowToolTip(*event, view, tip);
}

} // namespace tandrel

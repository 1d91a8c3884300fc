/*
 * Lays out and paints a player-list row and routes clicks and tool-tip requests on it. Every
 * paint, click and help event recomputes the row's state from its item, then its layout from the
 * row rectangle. This way a click is tested against the buttons drawn from the same state and
 * width. The layout packs the optional buttons and indicators from the right edge inward, and
 * whatever remains between the icon and them goes to the name and detail lines.
 */
#include "ui/lists/PlayerRowDelegate.h"

#include "model/PlayerItem.h"
#include "ui/controls/QtText.h"
#include "ui/controls/SymbolIcons.h"
#include "ui/lists/FailureSign.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <chrono>

namespace tandrel {

namespace {

// Sizes in pixels; rowHeight is the fixed height sizeHint reports for every row.
constexpr int rowHeight = 40;
constexpr int iconSide = 24;
constexpr int smallSide = 16;
constexpr int spacing = 4;

QColor secondaryColour(const QPalette& palette) {
    QColor colour = palette.color(QPalette::Text);
    // Secondary text and indicators use the palette's text colour at 60 percent opacity, so they
    // follow the palette.
    colour.setAlphaF(0.6f);
    return colour;
}

void drawLoading(QPainter& painter, const QRect& rect, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2));
    // An open ring turning an eighth every tenth of a second; the list redraws while rows load.
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count() /
                        100;
    // Qt angles are in sixteenths of a degree: the ring starts at 90 degrees less 45 per step and
    // spans 270 degrees clockwise, so at step 2 it starts at 0 degrees. The step comes from the
    // clock, not a counter, and only advances on screen when the view repaints.
    painter.drawArc(rect.adjusted(2, 2, -2, -2), int(90 - 45 * (tenths % 8)) * 16, -270 * 16);
    painter.restore();
}

} // namespace

QString plainToolTip(const std::string& text) {
    // Wrapping the escaped text in a paragraph makes the tool tip rich text every time, so markup
    // in the text shows literally, and white-space:pre keeps its spaces and line breaks.
    return QStringLiteral("<p style='white-space:pre'>") + qt(text).toHtmlEscaped() + QStringLiteral("</p>");
}

bool showRowToolTip(const QHelpEvent& event, QAbstractItemView* view, const std::string& tip) {
    if (tip.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(event.globalPos(), plainToolTip(tip), view);
    // Returns true even when hiding, so the base delegate never adds its own tool tip for the row.
    return true;
}

QColor thermalIndicatorColour(const std::string& image) {
    if (image == "thermometer.low")
        return QColor(50, 173, 230);
    if (image == "thermometer.medium")
        return QColor(255, 149, 0);
    // Any other name, "thermometer.high" among them, gets this last colour.
    return QColor(255, 59, 48);
}

void drawRowSymbol(QPainter& painter, const QRect& rect, const std::string& name, const QColor& tint) {
    if (rect.isEmpty() || name.empty())
        return;
    // The device pixel ratio sizes the pixmap for the painting device, so symbols stay sharp on
    // high-density screens.
    painter.drawPixmap(rect, symbolPixmap(name, rect.size(), tint, painter.device()->devicePixelRatioF()));
}

PlayerRowLayout playerRowLayout(const QRect& row, const PlayerRowState& state) {
    PlayerRowLayout layout;
    const int middle = row.center().y();
    layout.icon = QRect(row.left() + spacing, middle - iconSide / 2, iconSide, iconSide);
    int right = row.right() - spacing;
    // Each shown part takes a 16-pixel square at the current right edge and moves the edge left by
    // 20; a hidden part returns an empty rectangle and takes no room, so the others close up.
    auto takeRight = [&](bool shown) {
        if (!shown)
            return QRect();
        QRect rect(right - smallSide + 1, middle - smallSide / 2, smallSide, smallSide);
        right -= smallSide + spacing;
        return rect;
    };
    const RowButtons buttons = rowButtons(row.width());
    layout.playPause = takeRight(buttons.playPause);
    layout.track = takeRight(buttons.track);
    layout.rewind = takeRight(buttons.rewind);
    // From the right edge the order is play/pause, track, rewind, failure, loading, battery,
    // thermal.
    layout.failure = takeRight(state.failure.has_value());
    layout.loading = takeRight(state.loading);
    layout.battery = takeRight(state.battery.visible);
    layout.thermal = takeRight(state.thermal.visible);
    // Text starts one pixel past the icon plus spacing: in a row at x 0, 400 wide, the icon spans
    // 4 to 27 and text starts at 32. With all seven parts shown the right edge ends at 395 - 7 *
    // 20 = 255, leaving 223 pixels of text.
    int left = layout.icon.right() + spacing + 1;
    if (!state.contentImage.empty()) {
        layout.contentImage = QRect(left, middle - smallSide / 2, smallSide, smallSide);
        left += smallSide + spacing;
    }
    // Clamped at zero so a narrow row gets empty text rectangles rather than negative widths.
    const int textWidth = std::max(0, right - left);
    layout.name = QRect(left, row.top() + 3, textWidth, row.height() / 2 - 3);
    layout.detail = QRect(left, middle, textWidth, row.height() / 2 - 3);
    return layout;
}

PlayerRowDelegate::PlayerRowDelegate(ItemAt itemAt, QObject* parent)
    : QStyledItemDelegate(parent), itemAt_(std::move(itemAt)) {}

void PlayerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    auto item = itemAt_(index);
    if (!item)
        return;
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Text and icon are cleared so the style paints only the row's background and selection state,
    // not the model's own text.
    background.text.clear();
    background.icon = {};
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    const PlayerRowState state = playerRowState(*item);
    const PlayerRowLayout layout = playerRowLayout(option.rect, state);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = selected ? text : secondaryColour(palette);

    painter->save();
    // Only the kind icon is dimmed for an unattached item; opacity returns to full before anything
    // else is drawn.
    painter->setOpacity(state.attached ? 1.0 : 0.4);
    // An attached item's icon takes the highlight colour, except in a selected row, whose
    // background is the highlight, where the text colour is used.
    drawRowSymbol(*painter, layout.icon, state.kindIcon,
                  state.attached && !selected ? palette.color(QPalette::Highlight) : text);
    painter->setOpacity(1.0);
    drawRowSymbol(*painter, layout.contentImage, state.contentImage, text);

    // Peers' texts are drawn as plain text, never as markup.
    painter->setPen(text);
    painter->setFont(option.font);
    painter->drawText(layout.name, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(qt(state.name), Qt::ElideRight, layout.name.width()));
    QFont small = option.font;
    // The detail line uses a font 85 percent of the row's.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    painter->setFont(small);
    painter->setPen(secondary);
    painter->drawText(
        layout.detail, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(qt(state.detail), Qt::ElideRight, layout.detail.width()));

    drawRowSymbol(*painter, layout.playPause, state.playPauseIcon, text);
    drawRowSymbol(*painter, layout.track, state.trackIcon, text);
    drawRowSymbol(*painter, layout.rewind, "backward.end.fill", text);
    drawRowSymbol(*painter, layout.failure, failureSignSymbol, failureSignColour());
    // The spinner is drawn by hand rather than from a symbol.
    if (!layout.loading.isEmpty())
        drawLoading(*painter, layout.loading, secondary);
    drawRowSymbol(*painter, layout.battery, state.battery.image, secondary);
    drawRowSymbol(*painter, layout.thermal, state.thermal.image, thermalIndicatorColour(state.thermal.image));
    painter->restore();
}

QSize PlayerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return {QStyledItemDelegate::sizeHint(option, index).width(), rowHeight};
}

bool PlayerRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Only mouse releases act on the row's buttons; every other event goes to the base delegate.
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto item = itemAt_(index);
    // An index with no item leaves the release unhandled.
    if (!item)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const PlayerRowState state = playerRowState(*item);
    const PlayerRowLayout layout = playerRowLayout(option.rect, state);
    const QPoint at = mouse->position().toPoint();
    // Buttons are tested in a fixed order; a hidden button has an empty rectangle and never
    // contains the point. Returning true marks the click as handled.
    if (layout.playPause.contains(at)) {
        item->setIsPlaying(!item->isPlaying());
        return true;
    }
    if (layout.rewind.contains(at)) {
        item->setSlide(0, 0.0);
        return true;
    }
    // The failure sign acts only while the item has a failure. The details callback wins; without
    // it the failure text shows as a tool tip at the click.
    if (layout.failure.contains(at) && state.failure && showFailure_) {
        showFailure_(item, mouse->globalPosition().toPoint());
        return true;
    }
    if (layout.failure.contains(at) && state.failure) {
        QToolTip::showText(mouse->globalPosition().toPoint(), plainToolTip(*state.failure),
                           const_cast<QWidget*>(option.widget));
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool PlayerRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    auto item = itemAt_(index);
    // Only tool-tip events on rows with an item are answered here.
    if (!item || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const PlayerRowState state = playerRowState(*item);
    const PlayerRowLayout layout = playerRowLayout(option.rect, state);
    std::string tip;
    // Failure outranks battery and thermal. A point over no indicator, or over the failure area
    // without a failure, leaves the tip empty, which hides any tool tip shown.
    if (layout.failure.contains(event->pos()) && state.failure)
        tip = *state.failure;
    else if (layout.battery.contains(event->pos()))
        tip = state.battery.toolTip;
    else if (layout.thermal.contains(event->pos()))
        tip = state.thermal.toolTip;
    return showRowToolTip(*event, view, tip);
}

} // namespace tandrel

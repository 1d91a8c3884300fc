/*
 * Lays out and paints each layer list row from fixed geometry: a 16:9 thumbnail box at the left,
 * the visibility checkbox at the right, an optional playing indicator left of it, and the name in
 * the space between. paint asks layerCellState what the row shows and RowThumbnails for the
 * picture; section rows get only a bold, smaller title. nameRect and failureSignAt reuse the same
 * box functions, so hit areas match what is drawn. editorEvent takes left clicks on the checkbox
 * and switches the layer's visibility through the controller on release.
 */
#include "ui/lists/LayerCellDelegate.h"

#include "model/Layer.h"
#include "ui/controls/QtText.h"
#include "ui/lists/FailureSign.h"
#include "ui/lists/LayerCellState.h"
#include "ui/lists/LayerListController.h"
#include "ui/lists/LayerListModel.h"
#include "ui/lists/RowThumbnails.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace tandrel {

namespace {

constexpr int cellMargin = 4;
constexpr int toggleSide = 18;
constexpr int indicatorSide = 14;

// The box's height is the row's less both margins, and its width is 16:9 of that: a 44-pixel row
// gives a box 36 high and 64 wide.
QRect thumbnailBox(const QRect& row) {
    const int height = row.height() - 2 * cellMargin;
    return {row.left() + cellMargin, row.top() + cellMargin, height * 16 / 9, height};
}

// A layer that is active and selected gets the yellow frame, and one that is only active gets the
// highlight colour; inactive falls through to the placeholder colour.
QColor frameColor(LayerCellState::Frame frame, const QPalette& palette) {
    switch (frame) {
    case LayerCellState::Frame::activeSelected:
        return QColor(255, 204, 0); // yellow
    case LayerCellState::Frame::active:
        return palette.color(QPalette::Highlight);
    case LayerCellState::Frame::inactive:
        break;
    }
    return palette.color(QPalette::PlaceholderText);
}

QRect toggleBox(const QRect& row) {
    // Right-aligned a margin in from the row's right edge and centred vertically on the row.
    return {row.right() - cellMargin - toggleSide, row.center().y() - toggleSide / 2, toggleSide, toggleSide};
}

// The picture drawn whole inside the box, keeping its aspect ratio.
QRect fitted(QSize picture, const QRect& box) {
    // An empty picture size has nothing to scale, so the whole box is used.
    if (picture.isEmpty())
        return box;
    // For example, a 100x100 picture in a 64x36 box scales to 36x36 and sits 14 pixels in from the
    // box's left.
    const QSize size = picture.scaled(box.size(), Qt::KeepAspectRatio);
    return {box.left() + (box.width() - size.width()) / 2, box.top() + (box.height() - size.height()) / 2,
            size.width(), size.height()};
}

// The name takes what the thumbnail, the toggle and the playing indicator leave of the row.
QRect nameBetween(const QRect& row, bool playing) {
    // For a row spanning x 0 to 199, the toggle starts at 177, so the name ends at 173, or at 155
    // with the indicator; the thumbnail ends at 67, so the name starts at 75 and is 98 wide, or 80
    // while playing.
    int right = toggleBox(row).left() - cellMargin;
    if (playing)
        right -= indicatorSide + cellMargin;
    const int left = thumbnailBox(row).right() + 2 * cellMargin;
    return {left, row.top(), right - left, row.height()};
}

} // namespace

LayerCellDelegate::LayerCellDelegate(const LayerListModel& model, LayerListController& controller,
                                     RowThumbnails& thumbnails, QObject* parent)
    : PictureCellDelegate(LayerListModel::loadFailureRole, parent), model_(model), controller_(controller),
      thumbnails_(thumbnails) {}

QRect LayerCellDelegate::toggleRect(const QRect& row) {
    return toggleBox(row);
}

QRect LayerCellDelegate::nameRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Section rows carry no layer, so they get an empty rect, as does an index the model has no
    // layer for.
    auto layer = model_.isSectionRow(index) ? nullptr : model_.layer(index);
    if (!layer)
        return {};
    // The name narrows when the layer shows a playing indicator, matching what paint draws.
    return nameBetween(option.rect, !layerCellState(*layer, controller_).playingSymbol.empty());
}

QRect LayerCellDelegate::failureRect(const QRect& row) {
    // Anchored to the thumbnail box rather than to the whole row.
    return failureSignRect(thumbnailBox(row));
}

QRect LayerCellDelegate::failureSignAt(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return failureRect(option.rect);
}

QSize LayerCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The width comes from the option; only the height depends on whether the index is a section
    // row.
    return {option.rect.width(), model_.isSectionRow(index) ? sectionHeight : rowHeight};
}

void LayerCellDelegate::paintSection(QPainter& painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    QFont font = option.font;
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    painter.setFont(font);
    painter.setPen(option.palette.color(QPalette::PlaceholderText));
    painter.drawText(option.rect.adjusted(cellMargin, 0, -cellMargin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     index.data().toString());
}

void LayerCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // Every return path restores this save, so the font, pen and render hints set for one row
    // never carry over to the next.
    painter->save();
    if (model_.isSectionRow(index)) {
        paintSection(*painter, option, index);
        painter->restore();
        return;
    }
    auto layer = model_.layer(index);
    if (!layer) {
        painter->restore();
        return;
    }
    drawBackground(*painter, option, index);
    const LayerCellState state = layerCellState(*layer, controller_);

    // The thumbnail box: black, the picture (else the kind's symbol), the frame.
    const QRect box = thumbnailBox(option.rect);
    painter->fillRect(box, Qt::black);
    // Without a picture, the kind's symbol is drawn in the black box instead.
    const QImage picture = thumbnails_.image(*layer);
    if (!picture.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(fitted(picture.size(), box), picture);
    } else {
        drawKindSymbol(*painter, box, state.kindSymbol, 8);
    }
    // The frame is 2 pixels wide for an active layer and 1 otherwise, as
    // LayerCellState::frameWidth decides.
    drawFrame(*painter, box, frameColor(state.frame, option.palette), state.frameWidth(), 0.5, index);

    // The toggle, the playing indicator and the name.
    const QRect toggle = toggleRect(option.rect);
    QStyleOptionButton check;
    check.rect = toggle;
    check.state = QStyle::State_None;
    if (state.toggleEnabled)
        check.state |= QStyle::State_Enabled;
    // A mixed toggle with no value draws as the checkbox's partial state; the checkbox is enabled
    // only when the controller allows toggling.
    check.state |= !state.toggle   ? QStyle::State_NoChange
                   : *state.toggle ? QStyle::State_On
                                   : QStyle::State_Off;
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_CheckBox, &check, painter, option.widget);

    const QColor text = textColour(option);
    // The indicator sits just left of the toggle, in the space nameBetween leaves when playing.
    if (!state.playingSymbol.empty())
        drawPlaying(*painter,
                    QRect(toggle.left() - cellMargin - indicatorSide,
                          option.rect.center().y() - indicatorSide / 2, indicatorSide, indicatorSide),
                    state.playingSymbol, text);
    drawName(*painter, option, nameBetween(option.rect, !state.playingSymbol.empty()), state.name, text);
    painter->restore();
}

bool LayerCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Only presses, releases and double clicks are considered here; every other event gets the
    // base delegate's handling.
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonPress &&
        event->type() != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto layer = model_.layer(index);
    // Clicks elsewhere in the row, clicks with another button, or clicks on a row without a layer
    // keep the default handling, which includes selection.
    if (!layer || mouse->button() != Qt::LeftButton ||
        !toggleRect(option.rect).contains(mouse->position().toPoint()))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // The toggle takes the whole click, so the row's selection stays as it was.
    if (event->type() == QEvent::MouseButtonRelease && controller_.isToggleEnabled())
        controller_.setCellVisibility(layer, controller_.toggleState(*layer) != true);
    return true;
}

} // namespace tandrel

#include "ui/lists/SlideCellDelegate.h"

#include "model/Item.h"
#include "model/Slide.h"
#include "ui/controls/QtText.h"
#include "ui/controls/SymbolIcons.h"
#include "ui/lists/FailureSign.h"
#include "ui/lists/PlayerRowDelegate.h"
#include "ui/lists/RowThumbnails.h"
#include "ui/lists/SlideCellState.h"
#include "ui/lists/SlideListModel.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>

#include <algorithm>

namespace tandrel {

namespace {

constexpr int slideCellMargin = 4;
constexpr int playingSide = 14;

QRect slidePictureBox(const QRect& row, double aspect) {
    return {row.topLeft() + QPoint(slideCellMargin, slideCellMargin), SlideCellDelegate::pictureSize(aspect)};
}

// The name takes what the picture box and the playing indicator leave of the row.
QRect slideNameBetween(const QRect& row, double aspect, bool playing) {
    QRect name = row.adjusted(slideCellMargin, 0, -slideCellMargin, 0);
    name.setLeft(slidePictureBox(row, aspect).right() + 2 * slideCellMargin);
    if (playing)
        name.setRight(name.right() - playingSide - slideCellMargin);
    return name;
}

} // namespace

SlideCellDelegate::SlideCellDelegate(const SlideListModel& model, const SlideListController& controller,
                                     RowThumbnails& thumbnails, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), controller_(controller), thumbnails_(thumbnails) {}

QSize SlideCellDelegate::pictureSize(double aspect) {
    const int height = slideRowHeight - 2 * slideCellMargin;
    return {std::max(1, int(height * aspect)), height};
}

QRect SlideCellDelegate::failureRect(const QRect& row, double aspect) {
    return failureSignRect(slidePictureBox(row, aspect));
}

bool SlideCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    const QString failure = index.data(SlideListModel::loadFailureRole).toString();
    auto item = model_.item(index);
    if (item && !failure.isEmpty() &&
        failureRect(option.rect, slideCellState(*item, controller_).aspect).contains(event->pos()))
        return showRowToolTip(*event, view, failure.toStdString());
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QSize SlideCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    auto item = model_.item(index);
    const bool isSlide = item && !slideCellState(*item, controller_).isCueMark;
    return {option.rect.width(), isSlide ? slideRowHeight : cueRowHeight};
}

QRect SlideCellDelegate::nameRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    auto item = model_.item(index);
    if (!item)
        return {};
    const SlideCellState state = slideCellState(*item, controller_);
    return state.isCueMark ? QRect() : slideNameBetween(option.rect, state.aspect, state.playing);
}

void SlideCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    auto item = model_.item(index);
    if (!item)
        return;
    painter->save();
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, option.widget);

    const SlideCellState state = slideCellState(*item, controller_);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor accent = option.palette.color(QPalette::Highlight);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (state.isCueMark) {
        const QRect line = option.rect.adjusted(slideCellMargin, 0, -slideCellMargin, 0);
        // A marker line across the row, the cue's name over it.
        const int middle = option.rect.center().y();
        painter->setPen(QPen(accent, 1));
        painter->drawLine(line.left(), middle, line.right(), middle);
        QFont font = option.font;
        font.setBold(true);
        painter->setFont(font);
        const QString name = qt(state.name);
        const int width = QFontMetrics(font).horizontalAdvance(name) + 2 * slideCellMargin;
        const QRect label(line.left() + 2 * slideCellMargin, option.rect.top() + 3, width,
                          option.rect.height() - 6);
        painter->fillRect(label, accent);
        painter->setPen(option.palette.color(QPalette::HighlightedText));
        painter->drawText(label, Qt::AlignCenter, name);
        painter->restore();
        return;
    }

    // The picture box, shaped like the previewed canvas: black, the picture (else the symbol), the
    // border.
    const QRect box = slidePictureBox(option.rect, state.aspect);
    painter->fillRect(box, Qt::black);
    // The live picture was rendered for this box, the screen's fill mode already applied.
    const auto* slide = dynamic_cast<const Slide*>(item.get());
    const QImage live = slide ? thumbnails_.image(*slide) : QImage();
    const QImage picture = state.baseLayer ? thumbnails_.image(*state.baseLayer) : QImage();
    if (!live.isNull()) {
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(box, live);
        painter->restore();
    } else if (!picture.isNull()) {
        painter->save();
        painter->setClipRect(box);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(placedPicture(picture.size(), box, state.fill), picture);
        painter->restore();
    } else if (!state.kindSymbol.empty()) {
        const int side = box.height() - 12;
        const QRect symbol(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        painter->drawPixmap(symbol, symbolPixmap(state.kindSymbol, symbol.size(), Qt::darkGray, ratio));
    }
    QPen border(state.playing ? accent : option.palette.color(QPalette::PlaceholderText),
                state.borderWidth());
    border.setJoinStyle(Qt::MiterJoin);
    painter->setPen(border);
    painter->setBrush(Qt::NoBrush);
    const qreal inset = state.borderWidth() / 2;
    painter->drawRoundedRect(QRectF(box).adjusted(inset, inset, -inset, -inset), 2, 2);
    if (index.data(SlideListModel::loadFailureRole).isValid())
        drawFailureSign(*painter, box);

    if (state.playing) {
        const QRect indicator(option.rect.right() - slideCellMargin - playingSide,
                              option.rect.center().y() - playingSide / 2, playingSide, playingSide);
        painter->drawPixmap(indicator, symbolPixmap("play.fill", indicator.size(), text, ratio));
    }
    const QRect name = slideNameBetween(option.rect, state.aspect, state.playing);
    painter->setPen(text);
    painter->setFont(option.font);
    painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(qt(state.name), Qt::ElideRight, name.width()));
    painter->restore();
}

} // namespace tandrel

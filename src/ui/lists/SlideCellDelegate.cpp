/*
 * Paints slide-list rows from slideCellState. A cue mark becomes a bold accent label on a
 * horizontal accent line. A slide becomes a picture box shaped like the canvas, followed by its
 * name and, while it plays, an icon at the right edge. The file-local geometry helpers share the
 * same margins, so paint, nameRect and failureRect agree on where the box and name sit. The box
 * shows RowThumbnails' live slide picture first, then the base layer's still placed by the
 * player's fill mode, then the kind symbol.
 */
#include "ui/lists/SlideCellDelegate.h"

#include "model/Item.h"
#include "model/Slide.h"
#include "ui/controls/QtText.h"
#include "ui/lists/FailureSign.h"
#include "ui/lists/RowThumbnails.h"
#include "ui/lists/SlideCellState.h"
#include "ui/lists/SlideListModel.h"

#include <QPainter>

#include <algorithm>

namespace tandrel {

namespace {

// The gap around the picture box and between the box, the name and the playing icon.
constexpr int slideCellMargin = 4;
constexpr int playingSide = 14;

// The box is inset by the margin from the row's top-left corner, and its width follows the aspect.
QRect slidePictureBox(const QRect& row, double aspect) {
    return {row.topLeft() + QPoint(slideCellMargin, slideCellMargin), SlideCellDelegate::pictureSize(aspect)};
}

// The name takes what the picture box and the playing indicator leave of the row.
QRect slideNameBetween(const QRect& row, double aspect, bool playing) {
    QRect name = row.adjusted(slideCellMargin, 0, -slideCellMargin, 0);
    // Example: row at x 0 with aspect 16/9 gives a box 85 by 48 from x 4 to right() 88, so the
    // name starts at 96.
    name.setLeft(slidePictureBox(row, aspect).right() + 2 * slideCellMargin);
    if (playing)
        name.setRight(name.right() - playingSide - slideCellMargin);
    return name;
}

} // namespace

SlideCellDelegate::SlideCellDelegate(const SlideListModel& model, const SlideListController& controller,
                                     RowThumbnails& thumbnails, QObject* parent)
    : PictureCellDelegate(SlideListModel::loadFailureRole, parent), model_(model), controller_(controller),
      thumbnails_(thumbnails) {}

QSize SlideCellDelegate::pictureSize(double aspect) {
    const int height = slideRowHeight - 2 * slideCellMargin;
    // The height is the row height less two margins (56 - 8 = 48); max(1, …) keeps a tiny aspect
    // such as 0.01 (int 0.48 = 0) from giving a zero-width box.
    return {std::max(1, int(height * aspect)), height};
}

QRect SlideCellDelegate::failureRect(const QRect& row, double aspect) {
    return failureSignRect(slidePictureBox(row, aspect));
}

QRect SlideCellDelegate::failureSignAt(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    auto item = model_.item(index);
    // A missing item gets an empty rect, which means no failure sign.
    return item ? failureRect(option.rect, slideCellState(*item, controller_).aspect) : QRect();
}

QSize SlideCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    auto item = model_.item(index);
    // Missing items and cue marks both get the short cue row height.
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
    // Each save is paired with a restore, including in the cue branch before its early return.
    painter->save();
    drawBackground(*painter, option, index);
    const SlideCellState state = slideCellState(*item, controller_);
    const QColor accent = option.palette.color(QPalette::Highlight);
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
        // The label's width is the text plus a margin on each side, and it is inset 3 pixels from
        // the row's top and bottom.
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
    // The black fill shows wherever a fitted still leaves part of the box uncovered.
    painter->fillRect(box, Qt::black);
    // The live picture was rendered for this box, the screen's fill mode already applied.
    const auto* slide = dynamic_cast<const Slide*>(item.get());
    // Only a Slide item can have a live picture; any other item falls through to the still or the
    // symbol.
    const QImage live = slide ? thumbnails_.image(*slide) : QImage();
    const QImage picture = state.baseLayer ? thumbnails_.image(*state.baseLayer) : QImage();
    if (!live.isNull()) {
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(box, live);
        painter->restore();
    } else if (!picture.isNull()) {
        painter->save();
        // Clipping is needed because aspect fill can place the still beyond the box.
        painter->setClipRect(box);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(placedPicture(picture.size(), box, state.fill), picture);
        painter->restore();
    } else {
        drawKindSymbol(*painter, box, state.kindSymbol, 12);
    }
    // The border is 3 wide for the playing slide and 1 otherwise, and inset by half its width.
    drawFrame(*painter, box, state.playing ? accent : option.palette.color(QPalette::PlaceholderText),
              state.borderWidth(), state.borderWidth() / 2, index);

    const QColor text = textColour(option);
    if (state.playing)
        drawPlaying(*painter,
                    QRect(option.rect.right() - slideCellMargin - playingSide,
                          option.rect.center().y() - playingSide / 2, playingSide, playingSide),
                    "play.fill", text);
    // Uses the same helper as nameRect, so the reported name area matches what is drawn.
    drawName(*painter, option, slideNameBetween(option.rect, state.aspect, state.playing), state.name, text);
    painter->restore();
}

} // namespace tandrel

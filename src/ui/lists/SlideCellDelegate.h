#pragma once
// Draws the slide list's rows from their cell state: a slide's picture box (the whole slide live
// as the screen plays it, overlays included, once a picture was rendered; until then its base
// layer's still thumbnail, else the kind's symbol) shaped like the previewed canvas, its border (the accent
// colour, wider, for the slide the preview is on), the failure sign when a base layer's media cannot
// be shown (its reason as the sign's tooltip), the playing indicator and the name; a cue mark's
// name on a marker line.
#include "ui/lists/PictureCellDelegate.h"

namespace tandrel {

class RowThumbnails;
class SlideListController;
class SlideListModel;

class SlideCellDelegate final : public PictureCellDelegate {
public:
    static constexpr int slideRowHeight = 56;
    static constexpr int cueRowHeight = 26;

    // The picture box of a slide row on a canvas of that width over height, in logical pixels.
    static QSize pictureSize(double aspect);
    // Where a slide row on a canvas of that aspect draws its failure sign, when it has one.
    static QRect failureRect(const QRect& row, double aspect);

    SlideCellDelegate(const SlideListModel& model, const SlideListController& controller,
                      RowThumbnails& thumbnails, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where a slide row (at `option.rect`) draws its name; empty for a cue mark.
    QRect nameRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QRect failureSignAt(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    const SlideListModel& model_;
    const SlideListController& controller_;
    RowThumbnails& thumbnails_;
};

} // namespace tandrel

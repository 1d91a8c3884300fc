#pragma once
// Draws the layer list's rows: section rows as small titles, layer rows as a framed thumbnail box
// (the live or still picture, else the symbol of the layer's kind), the name, the playing indicator
// of a video file that plays and the visibility toggle; a click on the toggle switches it. A layer
// whose media cannot be shown gets the failure sign on its box, its reason as the sign's tooltip.
// What a row shows comes from layerCellState and the model's load failure. Main thread only.
#include "ui/lists/PictureCellDelegate.h"

namespace tandrel {

class LayerListController;
class LayerListModel;
class RowThumbnails;

class LayerCellDelegate final : public PictureCellDelegate {
public:
    static constexpr int rowHeight = 44;
    static constexpr int sectionHeight = 22;

    LayerCellDelegate(const LayerListModel& model, LayerListController& controller, RowThumbnails& thumbnails,
                      QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where a row draws its toggle.
    static QRect toggleRect(const QRect& row);
    // Where a row draws its failure sign, when it has one.
    static QRect failureRect(const QRect& row);
    // Where a layer row (at `option.rect`) draws its name; empty for a section row.
    QRect nameRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    QRect failureSignAt(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paintSection(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    const LayerListModel& model_;
    LayerListController& controller_;
    RowThumbnails& thumbnails_;
};

} // namespace tandrel

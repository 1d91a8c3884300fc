#pragma once
// What the layer and slide lists' cells share: a row with a framed picture box (the picture, else
// the symbol of its kind), the failure sign on the box when the row's media cannot be shown (its
// reason as the sign's tooltip), a playing indicator and an elided name. Each list says where its
// box is and what a row shows. Main thread only.
#include <QStyledItemDelegate>

#include <string>

namespace tandrel {

class PictureCellDelegate : public QStyledItemDelegate {
public:
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    // `loadFailureRole`: the model's role carrying why a row's media cannot be shown.
    PictureCellDelegate(int loadFailureRole, QObject* parent);

    // The row's selection background, without text.
    void drawBackground(QPainter& painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const;
    // The kind's symbol, centred in the box `margin` inside its height.
    static void drawKindSymbol(QPainter& painter, const QRect& box, const std::string& symbol, int margin);
    // The box's frame, `inset` inside its edge, and the failure sign when the row has a failure.
    void drawFrame(QPainter& painter, const QRect& box, const QColor& colour, double width, double inset,
                   const QModelIndex& index) const;
    static void drawPlaying(QPainter& painter, const QRect& indicator, const std::string& symbol,
                            const QColor& colour);
    static void drawName(QPainter& painter, const QStyleOptionViewItem& option, const QRect& rect,
                         const std::string& name, const QColor& colour);
    // The text colour of the row: the highlighted one on a selected row.
    static QColor textColour(const QStyleOptionViewItem& option);

private:
    // Where the row at `option.rect` draws its failure sign; empty for rows without a picture box.
    virtual QRect failureSignAt(const QStyleOptionViewItem& option, const QModelIndex& index) const = 0;

    int loadFailureRole_;
};

} // namespace tandrel

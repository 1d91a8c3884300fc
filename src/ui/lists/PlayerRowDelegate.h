#pragma once
// Draws a row of the player list from its row state and turns clicks on the row's buttons into
// the item's commands: play/pause, rewind, and the failure details. Which buttons show depends on
// the row's width.
#include "ui/lists/PlayerRowState.h"

#include <QRect>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

namespace tandrel {

class PlayerItem;

// Where the parts of a row go.
struct PlayerRowLayout {
    QRect icon, contentImage, name, detail;
    QRect playPause, track, rewind, failure, loading, battery, thermal; // empty: not shown
};
PlayerRowLayout playerRowLayout(const QRect& row, const PlayerRowState& state);

class PlayerRowDelegate final : public QStyledItemDelegate {
public:
    using ItemAt = std::function<std::shared_ptr<PlayerItem>(const QModelIndex&)>;

    // Shows the failure details of an item (at a point on the screen); without one a tooltip does.
    using ShowFailure = std::function<void(const std::shared_ptr<PlayerItem>& item, QPoint globalPosition)>;

    PlayerRowDelegate(ItemAt itemAt, QObject* parent = nullptr);
    void setShowFailure(ShowFailure showFailure) { showFailure_ = std::move(showFailure); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    ItemAt itemAt_;
    ShowFailure showFailure_;
};

} // namespace tandrel

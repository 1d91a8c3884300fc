#pragma once
// Draws a row of the player list from its row state and turns clicks on the row's buttons into
// the item's commands: play/pause, rewind, and the failure details. Which buttons show depends on
// the row's width.
#include "ui/lists/PlayerRowState.h"

#include <QColor>
#include <QRect>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

class QAbstractItemView;
class QHelpEvent;
class QPainter;

namespace tandrel {

class PlayerItem;

// Where the parts of a row go.
struct PlayerRowLayout {
    QRect icon, contentImage, name, detail;
    QRect playPause, track, rewind, failure, loading, battery, thermal; // empty: not shown
};
PlayerRowLayout playerRowLayout(const QRect& row, const PlayerRowState& state);

// A tool tip showing `text` as it is: tool tips take markup when the text looks like it, and
// peers' texts must not.
QString plainToolTip(const std::string& text);
// A delegate's answer to a tool-tip event: shows `tip` over `view`, or hides the tool tip shown
// when it is empty.
bool showRowToolTip(const QHelpEvent& event, QAbstractItemView* view, const std::string& tip);
// The thermometer's colour for a thermal indicator's picture.
QColor thermalIndicatorColour(const std::string& image);
// A row's symbol in `rect`; nothing for an empty rectangle or name.
void drawRowSymbol(QPainter& painter, const QRect& rect, const std::string& name, const QColor& tint);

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
